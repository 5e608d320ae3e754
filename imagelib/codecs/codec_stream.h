// What the codec streams of our own (ZON, ZON2, FRA, VQ) share: the picture header that follows
// each codec's magic, the checks a decoder makes on it before allocating, the check an encoder
// makes on its input, and the picture padded to whole blocks.
//
// Picture header, every number a big-endian 32-bit unsigned integer:
//   colour space (0..9), bands (1..30), rows (>= 1), cols (>= 1)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/image.h"
#include "core/byteorder.h"
#include "core/elements.h"

namespace daxo {

constexpr uint32_t kCodecMaxBands = 30;

struct CodecPicture {
  uint32_t colorSpace;
  uint32_t bands;
  uint32_t rows;
  uint32_t cols;
};

// The header of an image about to be encoded.
CodecPicture codecPictureOf(const Image* image);
void writeCodecPicture(StreamWriter& out, const CodecPicture& picture);

// Reads the magic (count bytes); false after "Wrong image format" under who when it differs or
// the stream ends.
bool readCodecMagic(StreamReader& in, const char* who, const char* magic, size_t count);

// Reads the picture header and checks it: a colour space and band count the library knows and
// dimensions of at least 1. False after a message under who.
bool readCodecPicture(StreamReader& in, const char* who, CodecPicture* picture);
// Checks that the picture padded up to whole blocks of side B, in samples of elementSize bytes,
// stays within the pixel limit. False after a message under who.
bool checkPaddedRaster(const char* who, const CodecPicture& picture, uint32_t B, size_t elementSize);

// The encoders take 8-bit images: DAXO_BYTE, REAL, 1 to 30 bands. False after a message under who.
bool encodableBytes(const Image* image, const char* who);

// n rounded up to a whole number of blocks of side B.
inline size_t wholeBlocks(size_t n, size_t B) { return (n + B - 1) / B * B; }

// Band k of image as doubles in a paddedRows x paddedCols plane: the last row and column are
// repeated into the margin, so that the blocks there hold no artificial edge.
template <typename T>
void fillPaddedBand(const Image* image, uint32_t k, size_t paddedRows, size_t paddedCols, T* plane) {
  const Matrix* band = image->image_ptr[k];
  for (size_t r = 0; r < paddedRows; ++r) {
    const size_t sourceRow = r < band->rows ? r : band->rows - 1;
    for (size_t c = 0; c < paddedCols; ++c) {
      const size_t sourceCol = c < band->cols ? c : band->cols - 1;
      plane[r * paddedCols + c] = static_cast<T>(loadElement(band, 0, sourceRow * band->cols + sourceCol));
    }
  }
}

// Creates path for writing; null after "cannot open file to write" under who.
FILE* createCodecFile(const char* who, const char* path);
// Closes a codec file; false (after a message under who) when a write failed.
bool closeCodecFile(const char* who, const char* path, FILE* file, bool written);

// The compress entry points consume their picture, whether the encoder succeeded or not: frees
// image (when there is one) after the encoder's result was taken. Returns that result.
int consumed(Image* image, int result);

}  // namespace daxo
