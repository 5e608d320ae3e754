// Differential pulse-code modulation (image format DPC, "ZUM/DPC"): every line of a band is its
// first pixel and, for every further pixel, the difference between a first-order prediction and
// the pixel, in a fixed number of bits.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes the image into a new DPCM stream at path and prints the compression report. rho is
// the correlation factor (0 to 1); bits the bits per code (1 to 8, 2 to 8 without clipping, 1 to
// 7 for method 3); clip 1 limits every difference to one code, 0 splits large ones over several;
// vertical 1 codes the columns instead of the rows; method 1 predicts from the original pixels,
// 2 from the reconstructed ones, 3 from the reconstructed ones with the quantiser for standard
// deviation sigma (above 0, at most 1000; method 3 always clips). The image is consumed, on
// success and on failure. Returns 0, or -1 after a message.
int compressDPC(Image* image, const char* path, double rho, int bits, int clip, int vertical, int method, double sigma);

// Decodes the DPCM file at path: a new image the caller frees with delete_Image,
// or null after a message.
Image* decompressFileDPC(const char* path);

// Decodes a DPCM stream from the stream's position (its magic first): a new DAXO_BYTE image (PGM
// GRAY_SCALE for one band, PPM RGB otherwise) with image_format DPC, or null after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressDPC(FILE* stream);

DAXO_END_DECLS
