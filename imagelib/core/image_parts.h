// What the record layer's files share: element sizes, the geometry of a matrix's block and its
// row pointers, and elements of any type read and written as doubles. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image.h"

namespace daxo::records {

inline constexpr size_t kElementSizes[] = {1, 2, 4, 4, 8};

inline bool validType(int type) { return type >= DAXO_BYTE && type <= DAXO_DOUBLE; }

inline size_t planesOf(const Matrix* m) { return 1 + static_cast<size_t>(m->data_format); }
inline size_t elementsOf(const Matrix* m) { return static_cast<size_t>(m->rows) * m->cols; }

// rows * cols * planes * size, or 0 when the product does not fit in size_t.
inline size_t blockBytes(uint32_t rows, uint32_t cols, size_t planes, size_t size) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(rows), static_cast<size_t>(cols), &bytes) ||
      __builtin_mul_overflow(bytes, planes, &bytes) || __builtin_mul_overflow(bytes, size, &bytes))
    return 0;
  return bytes;
}

inline void pointRows(Matrix* m) {
  size_t rowBytes = static_cast<size_t>(m->cols) * kElementSizes[m->data_type];
  size_t entries = m->rows * planesOf(m);
  unsigned char* block = m->real_rows[0];
  for (size_t i = 0; i < entries; ++i) m->real_rows[i] = block + i * rowBytes;
  m->imag_rows = m->data_format == COMPLEX ? m->real_rows + m->rows : nullptr;
}

// Element i of a vector of the given type, as a double.
inline double elementAt(const void* vector, size_t i, int type) {
  switch (type) {
    case DAXO_BYTE: return static_cast<const uint8_t*>(vector)[i];
    case DAXO_SHORT: return static_cast<const int16_t*>(vector)[i];
    case DAXO_INTEGER: return static_cast<const int32_t*>(vector)[i];
    case DAXO_FLOAT: return static_cast<const float*>(vector)[i];
    case DAXO_DOUBLE: return static_cast<const double*>(vector)[i];
    default: return 0;
  }
}

inline void storeElement(void* vector, size_t i, int type, double v) {
  switch (type) {
    case DAXO_FLOAT: static_cast<float*>(vector)[i] = static_cast<float>(v); break;
    case DAXO_DOUBLE: static_cast<double*>(vector)[i] = v; break;
    default: break;
  }
}

}  // namespace daxo::records
