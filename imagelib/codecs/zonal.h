// The zonal transform coding that the ZON and ZON2 codecs share: the forward block transform
// named by a choice byte, the frequency of each coefficient position that decides which ones a
// zone keeps, the coefficients of one block in and out of a stream, and the inverse transform
// back to an 8-bit picture.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/image.h"
#include "core/byteorder.h"
#include "codecs/codec_stream.h"
#include "core/messages.h"

namespace daxo::zonal {

// The transform named by a stream's choice byte.
enum Choice : int { kFourier = 1, kCosine = 2, kWalsh = 3, kHadamard = 4 };
inline bool validChoice(int choice) { return choice >= kFourier && choice <= kHadamard; }

// Block sizes 2^1 to 2^6; a stream stores the exponent.
constexpr int kMinLog2Block = 1, kMaxLog2Block = 6;
inline bool validBlockSize(int B) { return B >= 2 && B <= 64 && (B & (B - 1)) == 0; }
inline int log2Of(int B) {
  int n = 0;
  while ((1 << n) < B) ++n;
  return n;
}

// frequency[i] for i below B: the index itself for the cosine and Walsh transforms, the sequency
// of the natural-order index for Hadamard, the distance from B/2 (where the zero frequency sits)
// for Fourier. A zone z keeps position (u, v) when frequency[u] + frequency[v] < z.
void frequencies(int choice, int B, int* frequency);
// The largest zone that still matters: 1 + the largest frequency sum.
int fullZone(int choice, int B);

// The transform of an 8-bit picture padded to whole blocks: a new DAXO_FLOAT image (COMPLEX for
// Fourier); the picture stays the caller's. Null after a message under who.
Image* forward(const Image* picture, int choice, int B, const char* who);

// An all-zero coefficient image of the picture padded to whole blocks; null after a message.
Image* coefficientImage(const CodecPicture& picture, int choice, int B, const char* who);

// The inverse transform of the coefficients (consumed), cut to the picture's size and rounded to
// bytes, with the codec's format number; null after a message under who.
Image* inverseToBytes(Image* coefficients, int choice, int B, const CodecPicture& picture, int format, const char* who);

// Coefficients are stored as signed 16-bit multiples of one step per stream.
float stepFor(double largestMagnitude);
inline bool validStep(float step) { return step > 0 && step <= 3.0e38f; }

// Largest magnitude of a real or imaginary part of any coefficient of the image.
double largestMagnitude(const Image* coefficients);

// The kept coefficients of the block at (r0, c0) of band, in raster order (real, then imaginary
// part for COMPLEX bands).
void writeBlock(StreamWriter& out, const Matrix* band, uint32_t r0, uint32_t c0, int B, const int* frequency, int zone,
                float step);
// Reads them back into the block; false when the stream ended.
bool readBlock(StreamReader& in, Matrix* band, uint32_t r0, uint32_t c0, int B, const int* frequency, int zone,
               float step);
// Number of coefficient positions a zone keeps.
int keptCount(int B, const int* frequency, int zone);

// Calls visit(band, k, r0, c0) for the block at (r0, c0) of every band k, band after band and
// block after block in raster order, while visit returns true; false when one returned false.
template <typename Visit>
bool forEachBlock(const Image* coefficients, int B, const Visit& visit) {
  const Matrix* band0 = coefficients->image_ptr[0];
  for (uint32_t k = 0; k < coefficients->bands; ++k)
    for (uint32_t r0 = 0; r0 < band0->rows; r0 += B)
      for (uint32_t c0 = 0; c0 < band0->cols; c0 += B)
        if (!visit(coefficients->image_ptr[k], k, r0, c0)) return false;
  return true;
}

// The quantiser step as a stream stores it: its 32 bits.
void writeStep(StreamWriter& out, float step);

// The header checks both zonal decoders make. The block side from its exponent: false after a
// message when the exponent is outside 1 to 6.
bool blockFromExponent(const char* who, int log2Block, int* B);
// The quantiser step from its 32 stored bits: false after a message when it is not a finite
// number above 0.
bool stepFromBits(const char* who, uint32_t bits, float* step);
// Blocks of side B over the whole padded picture, all bands.
uint64_t blockCount(const CodecPicture& picture, int B);

// Refuses a transform choice or a block size that a stream can not hold: true when both are
// valid, false after a message under who.
bool validTransform(const char* who, int choice, int B);

// The encoder of both zonal codecs: transforms the picture (the caller's, left as it is) and
// writes the stream to path: magic, picture, choice, block exponent, what writeHeader(out) adds,
// the step, and every block through writeBlock(out, band, r0, c0, frequency, step). Returns 0,
// or -1 after a message under who.
template <typename WriteHeader, typename WriteBlock>
int encodeStream(const Image* image, const char* path, const char* who, const char (&magic)[4], int choice, int B,
                 WriteHeader writeHeader, WriteBlock writeBlock) {
  Image* coefficients = forward(image, choice, B, who);
  if (coefficients == nullptr) return -1;
  int frequency[64];
  frequencies(choice, B, frequency);
  const float step = stepFor(largestMagnitude(coefficients));
  FILE* file = createCodecFile(who, path);
  if (file == nullptr) {
    delete_Image(coefficients);
    return -1;
  }
  StreamWriter out(file);
  out.bytes(magic, sizeof magic);
  writeCodecPicture(out, codecPictureOf(image));
  out.u8(static_cast<uint8_t>(choice));
  out.u8(static_cast<uint8_t>(log2Of(B)));
  writeHeader(out);
  writeStep(out, step);
  forEachBlock(coefficients, B, [&](const Matrix* band, uint32_t, uint32_t r0, uint32_t c0) {
    writeBlock(out, band, r0, c0, frequency, step);
    return out.ok();
  });
  delete_Image(coefficients);
  return closeCodecFile(who, path, file, out.ok()) ? 0 : -1;
}

// What the header of a zonal stream tells, checked.
struct StreamHeader {
  CodecPicture picture;
  int choice = 0;
  int B = 0;
  float step = 0;
  size_t components = 1;  // 2 for Fourier: real and imaginary parts
  int frequency[64] = {};
  uint64_t blocks = 0;
};

// Reads and checks the header of a zonal stream: magic, picture, choice, block exponent, the
// codec's own bytes through readExtra(in), the step; valid(choice, B) makes the codec's checks
// after the block size is known. Returns true, or false after a message under who.
template <typename ReadExtra, typename Valid>
bool readStreamHeader(StreamReader& in, const char* who, const char (&magic)[4], StreamHeader* h, ReadExtra readExtra,
                      Valid valid) {
  if (!readCodecMagic(in, who, magic, sizeof magic) || !readCodecPicture(in, who, &h->picture)) return false;
  h->choice = in.u8();
  const int log2Block = in.u8();
  readExtra(in);
  const uint32_t stepBits = in.be32();
  if (!in.ok()) {
    reportError_DAXO(who, "the stream ends inside its header\n");
    return false;
  }
  if (!blockFromExponent(who, log2Block, &h->B) || !valid(h->choice, h->B) || !stepFromBits(who, stepBits, &h->step))
    return false;
  h->components = h->choice == kFourier ? 2 : 1;
  if (!checkPaddedRaster(who, h->picture, static_cast<uint32_t>(h->B), 4 * h->components)) return false;
  frequencies(h->choice, h->B, h->frequency);
  h->blocks = blockCount(h->picture, h->B);
  return true;
}

// Reads every block through readBlock(band, k, r0, c0) (false after its message stops) and
// returns the decoded picture with the codec's format number, or null after a message.
template <typename ReadBlock>
Image* decodeBlocks(const StreamHeader& h, const char* who, int format, ReadBlock readBlock) {
  Image* coefficients = coefficientImage(h.picture, h.choice, h.B, who);
  if (coefficients == nullptr) return nullptr;
  if (!forEachBlock(coefficients, h.B, readBlock)) {
    delete_Image(coefficients);
    return nullptr;
  }
  return inverseToBytes(coefficients, h.choice, h.B, h.picture, format, who);
}

}  // namespace daxo::zonal
