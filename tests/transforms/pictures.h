// Small pictures for the transform tests: images filled from a function of (band, row, col),
// element access as doubles, and captured output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "daxo_internal.h"

namespace transforms_test {

using Fill = std::function<double(uint32_t band, uint32_t row, uint32_t col)>;

// Reads one element as a double whatever the stored type, with anything not listed read as double.
// Indices are not checked.
inline double at(const Matrix* m, uint32_t r, uint32_t c, int plane = 0) {
  // The imaginary plane lies below the real one in the same row table: in a 4 x 4 complex matrix,
  // row 2 of plane 1 is row 6.
  const uint32_t row = plane == 0 ? r : r + m->rows;
  switch (m->data_type) {
    case DAXO_BYTE:
      return elementRow<uint8_t>(m, row)[c];
    case DAXO_SHORT:
      return elementRow<int16_t>(m, row)[c];
    case DAXO_INTEGER:
      return elementRow<int32_t>(m, row)[c];
    case DAXO_FLOAT:
      return elementRow<float>(m, row)[c];
    default:
      return elementRow<double>(m, row)[c];
  }
}

// The counterpart of at(). The casts cut off fractions, so v must fit the element type, as 0 to
// 255 does for bytes.
inline void put(Matrix* m, uint32_t r, uint32_t c, double v, int plane = 0) {
  const uint32_t row = plane == 0 ? r : r + m->rows;
  switch (m->data_type) {
    case DAXO_BYTE:
      elementRow<uint8_t>(m, row)[c] = static_cast<uint8_t>(v);
      break;
    case DAXO_SHORT:
      elementRow<int16_t>(m, row)[c] = static_cast<int16_t>(v);
      break;
    case DAXO_INTEGER:
      elementRow<int32_t>(m, row)[c] = static_cast<int32_t>(v);
      break;
    case DAXO_FLOAT:
      elementRow<float>(m, row)[c] = static_cast<float>(v);
      break;
    default:
      elementRow<double>(m, row)[c] = v;
  }
}

inline Image* picture(uint32_t bands, uint32_t rows, uint32_t cols, int type, const Fill& fill, int format = REAL) {
  // Three bands make a colour picture; other counts are marked grey. The fill reaches the real
  // plane, so a complex picture needs put() with plane 1 afterwards.
  Image* image = new_Image(bands == 3 ? PPM : PGM, bands == 3 ? RGB : GRAY_SCALE, static_cast<int>(bands), rows, cols,
                           type, format);
  for (uint32_t b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) put(image->image_ptr[b], r, c, fill(b, r, c));
  return image;
}

// A picture without structure: every value differs from its neighbours.
inline double busy(uint32_t b, uint32_t r, uint32_t c) {
  // The remainder keeps values whole and within 0 to 255, exact in each element type: (1, 2, 3)
  // gives 74 + 33 + 71 + 6 = 184.
  return static_cast<double>((r * 37 + c * 11 + b * 71 + r * c) % 256);
}

// Largest difference between the real planes of two images of the same size.
inline double largestDifference(const Image* a, const Image* b) {
  // The size comes from a, so b must be at least as large; the types may differ.
  double worst = 0;
  for (uint32_t k = 0; k < a->bands; ++k)
    for (uint32_t r = 0; r < a->image_ptr[0]->rows; ++r)
      for (uint32_t c = 0; c < a->image_ptr[0]->cols; ++c) {
        double d = at(a->image_ptr[k], r, c) - at(b->image_ptr[k], r, c);
        if (d < 0) d = -d;
        if (d > worst) worst = d;
      }
  return worst;
}

struct Output {
  std::string out, err;
};

inline Output capture(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // A failed ASSERT in body leaves body alone, so both streams are still collected. Captures can
  // not be nested.
  body();
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

}  // namespace transforms_test
