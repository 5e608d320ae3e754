// Zonal transform coding shared by the ZON and ZON2 codecs.
#include "codecs/zonal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/elements.h"
#include "transforms/transforms.h"

namespace daxo::zonal {

// B must already be a checked block size of at most 64: the callers' arrays and the order table
// below hold 64 entries, and no bound is tested here.
void frequencies(int choice, int B, int* frequency) {
  if (choice == kFourier) {
    // For B = 8 this gives 4 3 2 1 0 1 2 3: index 0 alone reaches B/2.
    for (int i = 0; i < B; ++i) frequency[i] = std::abs(i - B / 2);
    return;
  }
  for (int i = 0; i < B; ++i) frequency[i] = i;
  if (choice != kHadamard) return;
  // The Walsh transform's sequency order lists natural indices: order[m] is the natural index
  // of sequency m, so natural index order[m] has frequency m.
  int order[64] = {0};
  int n = 1;
  // Each pass doubles the list by appending its mirror image plus s. For B = 4: {0}, then {0, 2},
  // then {0, 2, 3, 1}.
  for (int s = B / 2; s >= 1; s /= 2, n *= 2)
    for (int k = 0; k < n; ++k) order[n + k] = s + order[n - 1 - k];
  // Inverts the list, a permutation of 0 .. B - 1, so every entry set above is replaced. For B =
  // 4, frequency becomes {0, 3, 1, 2}.
  for (int m = 0; m < B; ++m) frequency[order[m]] = m;
}

// One index reaches B/2 for Fourier and B - 1 otherwise, and a zone must exceed the sum of two. B
// = 8 gives 9 and 15.
int fullZone(int choice, int B) { return choice == kFourier ? B + 1 : 2 * B - 1; }

// Zone 0 keeps nothing. For B = 8 with plain index frequencies, zone 4 keeps 4 + 3 + 2 + 1 = 10
// positions.
int keptCount(int B, const int* frequency, int zone) {
  int count = 0;
  for (int u = 0; u < B; ++u)
    for (int v = 0; v < B; ++v) count += frequency[u] + frequency[v] < zone;
  return count;
}

Image* forward(const Image* picture, int choice, int B, const char* who) {
  const Matrix* band0 = picture->image_ptr[0];
  const size_t rows = wholeBlocks(band0->rows, B), cols = wholeBlocks(band0->cols, B);
  const CodecPicture header = codecPictureOf(picture);
  // The size check has to precede the narrowing to 32 bits and the allocation. A padded pixel
  // counts 8 bytes for Fourier, two floats, and 4 otherwise.
  if (!checkPaddedRaster(who, header, static_cast<uint32_t>(B), choice == kFourier ? 8 : 4)) return nullptr;
  Image* plane = new_Image(picture->image_format, picture->color_space, static_cast<int>(picture->bands),
                           static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), DAXO_FLOAT, REAL);
  if (plane == nullptr) {
    reportError_DAXO(who, "not enough memory for the transform of the picture\n");
    return nullptr;
  }
  // Each band is filled through the pointer to its row 0, which relies on its rows lying one after
  // another without gaps.
  for (uint32_t k = 0; k < picture->bands; ++k)
    fillPaddedBand(picture, k, rows, cols, elementRow<float>(plane->image_ptr[k], 0));
  Image* transformed = nullptr;
  // After a success plane is no longer ours to free. The choice is not checked again: whatever is
  // not 1 to 3 runs as Hadamard.
  switch (choice) {
    case kFourier:
      transformed = fft_transform(plane, B);
      break;
    case kCosine:
      transformed = dct_transform(plane, B);
      break;
    case kWalsh:
      transformed = walshHadamard_Image(plane, WHT_FORWARD_WALSH, B);
      break;
    default:
      transformed = walshHadamard_Image(plane, WHT_FORWARD_HADAMARD, B);
      break;
  }
  if (transformed == nullptr) {
    delete_Image(plane);  // a refused transform leaves its input to us
    reportError_DAXO(who, "the block transform failed\n");
  }
  return transformed;
}

Image* coefficientImage(const CodecPicture& picture, int choice, int B, const char* who) {
  Image* image =
      new_Image(PGM, static_cast<int>(picture.colorSpace), static_cast<int>(picture.bands),
                static_cast<uint32_t>(wholeBlocks(picture.rows, B)),
                static_cast<uint32_t>(wholeBlocks(picture.cols, B)), DAXO_FLOAT, choice == kFourier ? COMPLEX : REAL);
  if (image == nullptr) reportError_DAXO(who, "not enough memory for the coefficients of the picture\n");
  return image;
}

// The coefficients are freed on every path, so the caller must not touch them after the call.
Image* inverseToBytes(Image* coefficients, int choice, int B, const CodecPicture& picture, int format,
                      const char* who) {
  Image* done = nullptr;
  switch (choice) {
    case kFourier:
      done = inverse_fft(coefficients, B);
      break;
    case kCosine:
      done = idct_transform(coefficients, B);
      break;
    case kWalsh:
      done = walshHadamard_Image(coefficients, WHT_INVERSE_WALSH, B);
      break;
    default:
      done = walshHadamard_Image(coefficients, WHT_INVERSE_HADAMARD, B);
      break;
  }
  // done only signals success. The values are read through coefficients below, which relies on the
  // inverse working in place.
  if (done == nullptr) {
    delete_Image(coefficients);
    reportError_DAXO(who, "the inverse block transform failed\n");
    return nullptr;
  }
  Image* image = new_Image(format, static_cast<int>(picture.colorSpace), static_cast<int>(picture.bands), picture.rows,
                           picture.cols, DAXO_BYTE, REAL);
  if (image == nullptr) {
    delete_Image(coefficients);
    reportError_DAXO(who, "not enough memory for the decoded picture\n");
    return nullptr;
  }
  // Only the picture's own rows and columns are copied, which drops the padding: a 5 x 5 picture
  // in 4 x 4 blocks uses 5 x 5 of its 8 x 8 values.
  for (uint32_t k = 0; k < picture.bands; ++k)
    for (uint32_t r = 0; r < picture.rows; ++r)
      castVector(elementRow<float>(coefficients->image_ptr[k], r), elementRow<uint8_t>(image->image_ptr[k], r),
                 picture.cols, DAXO_FLOAT, DAXO_BYTE);
  delete_Image(coefficients);
  return image;
}

float stepFor(double largestMagnitude) {
  // An all-zero picture would give step 0, which quantise would divide by and validStep refuses.
  if (!(largestMagnitude > 0)) return 1.0f;
  // A little headroom, so that rounding the step down can not push a coefficient past 32767.
  return static_cast<float>(largestMagnitude / 32000.0);
}

double largestMagnitude(const Image* coefficients) {
  double largest = 0;
  for (uint32_t k = 0; k < coefficients->bands; ++k) {
    const Matrix* band = coefficients->image_ptr[k];
    // Counts the imaginary floats too, relying on REAL being 0, COMPLEX being 1 and both parts
    // sharing one run of memory.
    const size_t count = static_cast<size_t>(band->rows) * band->cols * (1 + band->data_format);
    const float* values = elementRow<float>(band, 0);
    for (size_t i = 0; i < count; ++i) largest = std::fmax(largest, std::fabs(static_cast<double>(values[i])));
  }
  return largest;
}

namespace {

int16_t quantise(float value, float step) {
  // In the default rounding mode ties go to the even number: 1.25 at step 0.5 is 2.5, stored as 2
  // and read back as 1.0.
  const double q = std::nearbyint(static_cast<double>(value) / step);
  // Clamped before the cast, since converting a double outside the 16-bit range is undefined.
  return static_cast<int16_t>(q > 32767 ? 32767 : q < -32767 ? -32767 : q);
}

}  // namespace

void writeBlock(StreamWriter& out, const Matrix* band, uint32_t r0, uint32_t c0, int B, const int* frequency, int zone,
                float step) {
  for (int u = 0; u < B; ++u)
    for (int v = 0; v < B; ++v) {
      // Skipped positions leave no trace in the stream, so readBlock must walk in the same order
      // with the same frequencies and zone.
      if (frequency[u] + frequency[v] >= zone) continue;
      out.be16(static_cast<uint16_t>(quantise(elementRow<float>(band, r0 + u)[c0 + v], step)));
      if (band->data_format == COMPLEX)
        out.be16(static_cast<uint16_t>(quantise(imagRow<float>(band, r0 + u)[c0 + v], step)));
    }
}

bool readBlock(StreamReader& in, Matrix* band, uint32_t r0, uint32_t c0, int B, const int* frequency, int zone,
               float step) {
  for (int u = 0; u < B; ++u)
    for (int v = 0; v < B; ++v) {
      if (frequency[u] + frequency[v] >= zone) continue;
      // The cast to int16_t restores the sign: -3 travels as 65533. Positions outside the zone
      // keep the zero they were created with.
      elementRow<float>(band, r0 + u)[c0 + v] = static_cast<int16_t>(in.be16()) * step;
      if (band->data_format == COMPLEX) imagRow<float>(band, r0 + u)[c0 + v] = static_cast<int16_t>(in.be16()) * step;
    }
  // Tested once after the whole block, so a short stream may leave meaningless values in it;
  // decodeBlocks then discards the image.
  return in.ok();
}

bool blockFromExponent(const char* who, int log2Block, int* B) {
  // The range test must come before the shift, because a stream byte can be up to 255 and shifting
  // an int that far is undefined. B is untouched on failure.
  if (log2Block < kMinLog2Block || log2Block > kMaxLog2Block) {
    reportError_DAXO(who, "block size exponent %d is not between 1 and 6\n", log2Block);
    return false;
  }
  *B = 1 << log2Block;
  return true;
}

void writeStep(StreamWriter& out, float step) {
  uint32_t bits;
  std::memcpy(&bits, &step, sizeof bits);
  out.be32(bits);
}

bool stepFromBits(const char* who, uint32_t bits, float* step) {
  std::memcpy(step, &bits, sizeof *step);
  // NaN fails the first comparison of validStep and infinity the second. A refused value has still
  // been written to step.
  if (validStep(*step)) return true;
  reportError_DAXO(who, "the quantiser step is not a finite number above 0\n");
  return false;
}

uint64_t blockCount(const CodecPicture& picture, int B) {
  // The padded sizes divide by B without remainder. For 10 x 17 pixels, 3 bands and B = 8: 2 * 3 *
  // 3 = 18.
  return daxo::wholeBlocks(picture.rows, B) / B * (daxo::wholeBlocks(picture.cols, B) / B) * picture.bands;
}

bool validTransform(const char* who, int choice, int B) {
  if (!validChoice(choice)) {
    reportError_DAXO(who, "transform %d is not 1 (Fourier), 2 (cosine), 3 (Walsh) or 4 (Hadamard)\n", choice);
    return false;
  }
  // Only the encoders can fail here: a decoder's B comes from blockFromExponent and is already a
  // power of two in range.
  if (!validBlockSize(B)) {
    reportError_DAXO(who, "block size %d is not a power of two from 2 to 64\n", B);
    return false;
  }
  return true;
}

}  // namespace daxo::zonal
