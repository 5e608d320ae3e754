// The cosine block transform and its inverse: the one-dimensional transform on each row of a
// block and then on each column of the result, block by block, band by band, with a table of
// the B x B cosines computed once per call.
//
//   forward  X[k] = (2 / B) c(k) sum_n x[n] cos((2n + 1) k pi / (2B))
//   inverse  x[n] = sum_k c(k) X[k] cos((2n + 1) k pi / (2B)),   c(0) = 1/sqrt(2), c(k > 0) = 1
#include <cmath>
#include <cstdio>

#include "core/messages.h"
#include "core/elements.h"
#include "transforms/transforms.h"

namespace {

using daxo::Scratch;

enum class Direction { Forward, Inverse };

// One row or column of B values: in -> out through the table cosines[k * B + n].
void transformLine(const double* in, double* out, int B, const double* cosines, Direction direction) {
  const double c0 = 1.0 / std::sqrt(2.0);
  if (direction == Direction::Forward) {
    for (int k = 0; k < B; ++k) {
      double sum = 0;
      for (int n = 0; n < B; ++n) sum += in[n] * cosines[k * B + n];
      out[k] = 2.0 / B * (k == 0 ? c0 : 1.0) * sum;
    }
  } else {
    for (int n = 0; n < B; ++n) {
      double sum = 0;
      for (int k = 0; k < B; ++k) sum += (k == 0 ? c0 : 1.0) * in[k] * cosines[k * B + n];
      out[n] = sum;
    }
  }
}

Image* cosineTransform(Image* image, int B, Direction direction, const char* name) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr) {
    reportError_DAXO(name, "NULL pointer passed.\n");
    return nullptr;
  }
  if (B == 1) {
    std::printf("\nError: n must be larger than 1.\n");
    exit_DAXO(0);
  }
  if (B < 1) {
    reportError_DAXO(name, "block size %d is below 2; image unchanged\n", B);
    return nullptr;
  }
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows, cols = band0->cols;
  if (rows % static_cast<uint32_t>(B) != 0 || cols % static_cast<uint32_t>(B) != 0) {
    reportError_DAXO(name, "%u x %u image is not a whole number of %d x %d blocks; image unchanged\n", rows, cols, B,
                     B);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(B);
  Scratch<double> cosines(size * size), block(size * size), in(size), out(size);
  if (!cosines.ok() || !block.ok() || !in.ok() || !out.ok()) {
    reportError_DAXO(name, "not enough memory for %d x %d blocks; image unchanged\n", B, B);
    return nullptr;
  }
  if (band0->data_type < DAXO_FLOAT && cast_Image(image, DAXO_FLOAT) == 0) {
    reportError_DAXO(name, "not enough memory to convert the bands to DAXO_FLOAT; image unchanged\n");
    return nullptr;
  }
  const double pi = std::acos(-1.0);
  for (size_t k = 0; k < size; ++k)
    for (size_t n = 0; n < size; ++n)
      cosines[k * size + n] = std::cos(static_cast<double>(2 * n + 1) * k * pi / (2.0 * B));

  for (uint32_t b = 0; b < image->bands; ++b) {
    Matrix* band = image->image_ptr[b];
    for (uint32_t r0 = 0; r0 < rows; r0 += static_cast<uint32_t>(B))
      for (uint32_t c0 = 0; c0 < cols; c0 += static_cast<uint32_t>(B)) {
        for (size_t y = 0; y < size; ++y)
          for (size_t x = 0; x < size; ++x) block[y * size + x] = daxo::loadElement(band, 0, (r0 + y) * cols + c0 + x);
        for (size_t y = 0; y < size; ++y) {
          transformLine(&block[y * size], out.get(), B, cosines.get(), direction);
          for (size_t x = 0; x < size; ++x) block[y * size + x] = out[x];
        }
        for (size_t x = 0; x < size; ++x) {
          for (size_t y = 0; y < size; ++y) in[y] = block[y * size + x];
          transformLine(in.get(), out.get(), B, cosines.get(), direction);
          for (size_t y = 0; y < size; ++y) daxo::storeElement(band, 0, (r0 + y) * cols + c0 + x, out[y]);
        }
      }
  }
  return image;
}

}  // namespace

Image* dct_transform(Image* image, int B) { return cosineTransform(image, B, Direction::Forward, "dct_transform"); }

Image* idct_transform(Image* image, int B) { return cosineTransform(image, B, Direction::Inverse, "idct_transform"); }
