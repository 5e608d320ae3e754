// Block transforms of images: Walsh and Hadamard, cosine and Fourier, each with its inverse. An
// image is cut into square blocks of B x B pixels and every block of every band is transformed
// on its own; results are 32-bit floats (DAXO_DOUBLE bands, which can not be promoted to
// DAXO_FLOAT, are transformed as doubles and stay DAXO_DOUBLE).
//
// Refusals leave the image as it was and the caller still owns it: the transform reports what
// was wrong and returns null. A block size of 1 given to the cosine transforms ends the program.
#pragma once

#include "core/image.h"

// Kinds of walshHadamard_Image.
enum WalshHadamardKind : int {
  WHT_INVERSE_WALSH = 0,
  WHT_FORWARD_WALSH = 1,
  WHT_INVERSE_HADAMARD = 2,
  WHT_FORWARD_HADAMARD = 3
};

// Walsh (sequency order) or Hadamard (natural order) transform of every B x B block, in place;
// the forward kinds divide by B * B. Bands become DAXO_FLOAT first; a history entry records the
// kind and B. Returns the image, or null (image unchanged) when B is not a power of two, the
// kind is unknown, the size is not a whole number of blocks or memory runs out.
Image* walshHadamard_Image(Image* image, int kind, int B);

// Forward cosine transform of every block, in place, after promoting the bands to DAXO_FLOAT.
// Returns the image, or null (image unchanged) when B is below 1, the size is not a whole number
// of blocks or memory runs out; B = 1 ends the program with status 0.
Image* dct_transform(Image* image, int B);

// Inverse cosine transform of every block, in place (bands of a narrower type are promoted to
// DAXO_FLOAT first). Returns and refuses as dct_transform.
Image* idct_transform(Image* image, int B);

// Fourier transform of every block (no scaling, the zero frequency moved to the middle of each
// block). The image is first padded with zeros to whole blocks. Returns a new COMPLEX DAXO_FLOAT
// image with the input's history and frees the input; returns null, leaving the input to the
// caller unchanged, when B is not a power of two or the result can not be allocated.
Image* fft_transform(Image* image, int B);

// Inverse Fourier transform of every block, in place; the result is REAL DAXO_FLOAT. Returns the
// image, or null (image unchanged) when the image is smaller than a block, is not a whole number
// of blocks, B is not a power of two or memory runs out. A band that can not be extended to
// complex form ends the program with status 1.
Image* inverse_fft(Image* image, int B);
