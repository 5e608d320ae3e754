// The range of sample values of a picture as its reader found it in the file. The readers keep
// the file's values (a graymap of maxval 15 yields 0 to 15, a bilevel TIFF 0 and 1); a caller
// that shows or converts the picture asks here which value stands for white.
#pragma once

#include "core/api.h"

#include "core/image.h"

DAXO_BEGIN_DECLS

// The largest value the samples of image can take as its reader read them (a PNM maxval, 2^bits
// - 1 of a TIFF), when image is the picture a reader returned last and that reader recorded its
// range. Returns 0 when the range is not known: the caller then takes the data type's own range.
int sampleMax_DAXO(const Image* image);

// Records maxval as the range of image's samples; a reader calls it for the picture it returns.
// Replaces what was recorded before; a maxval of 0 or less, or an image without a band, only
// forgets it. Returns nothing; nothing of image is kept but its address and size.
void noteSampleMax_DAXO(const Image* image, int maxval);

DAXO_END_DECLS
