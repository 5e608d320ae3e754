// Colour-model changes: RGB to luminance, halftoning to a binary image, band assembly.
#pragma once

#include "core/api.h"

#include "core/image.h"

DAXO_BEGIN_DECLS

// One gray band from a three-band image; consumes image (also when refusing it). Returns the
// gray image, owned by the caller (delete_Image), or null after a message.
Image* DAXOluminance(Image* image);
// A binary image (0 black, 1 white) from band 0 by method 1 to 6; frees image unless retain,
// also on failure (a null image is kept). Returns a new image the caller frees with
// delete_Image, or null after a message.
Image* DAXOhalftone(Image* image, int method, long maxval, float fraction, int retain, int verbose);
// One image whose band i is a copy of band 0 of images[i]; the inputs stay untouched. Returns a
// new image the caller frees with delete_Image, or null after a message.
Image* assemble_bands(Image* const* images, int count);

DAXO_END_DECLS
