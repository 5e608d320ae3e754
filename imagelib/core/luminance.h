// Colour-model changes: RGB to luminance, halftoning to a binary image, band assembly.
#pragma once

#include "core/api.h"

#include "core/image.h"

DAXO_BEGIN_DECLS

// One gray band from a three-band image; consumes image (also when refusing it). Null on failure.
Image* DAXOluminance(Image* image);
// A binary image (0 black, 1 white) from band 0 by method 1 to 6; frees image unless retain.
Image* DAXOhalftone(Image* image, int method, long maxval, float fraction, int retain, int verbose);
// One image whose band i is band 0 of images[i]; the inputs stay untouched. Null on failure.
Image* assemble_bands(Image* const* images, int count);

DAXO_END_DECLS
