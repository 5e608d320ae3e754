// daxoconv's samples as the output should show them: the input's value range stretched to 0-255
// for writers that take 255 as white, bands that the output can not hold dropped, and gray
// written to TIFF in 8 bits.
#pragma once

#include "conversion.h"
#include "daxo.h"

namespace daxoconv {

// Fits image (changed in place) for the output format: a picture of two bands (gray and alpha)
// keeps its gray, one of four or more bands its colour; then, unless keepValues, samples of the
// range 0 to maxval (the reader's; 0: unknown) become 0 to 255, rounded, and a bilevel
// picture's non-zero samples 255. Notices on the error stream unless quiet.
void showSamplesAsRead(Image* image, int maxval, int format, const Options& options);

// The single band of image as the three equal bands of an RGB picture of the same format.
// Consumes image; returns the new one, or null.
Image* asThreeEqualBands(Image* image);

// A gray picture for the TIFF writer as three equal bands, which it writes as 8-bit gray with
// the values as they are (it stretches a gray band to the fewest bits its largest value needs).
// Consumes image; returns the new one, or null after a message.
Image* grayForTiff(Image* image);

}  // namespace daxoconv
