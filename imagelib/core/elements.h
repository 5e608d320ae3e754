// Working memory and element access for code that computes on bands of any data type (the
// transforms and the codecs): a zeroed scratch buffer that reports a failed allocation instead of
// throwing, and loads and stores of one element as a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/image.h"

namespace daxo {

// count zeroed elements of T, freed when the buffer goes out of scope (or on reset()). Check
// ok() after construction: a failed allocation leaves the buffer empty.
template <typename T>
class Scratch {
 public:
  explicit Scratch(size_t count)
      : data_(count == 0 ? nullptr : static_cast<T*>(std::calloc(count, sizeof(T)))), count_(count) {}
  ~Scratch() { reset(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool ok() const { return count_ == 0 || data_ != nullptr; }
  T* get() const { return data_; }
  T& operator[](size_t i) const { return data_[i]; }
  size_t size() const { return count_; }
  void reset() {
    std::free(data_);
    data_ = nullptr;
    count_ = 0;
  }

 private:
  T* data_;
  size_t count_;
};

// Element index of the flat plane (0 real, 1 imaginary) of a matrix, read as a double.
inline double loadElement(const Matrix* m, size_t plane, size_t index) {
  const size_t at = plane * static_cast<size_t>(m->rows) * m->cols + index;
  const unsigned char* block = m->real_rows[0];
  switch (m->data_type) {
    case DAXO_BYTE:
      return block[at];
    case DAXO_SHORT:
      return reinterpret_cast<const int16_t*>(block)[at];
    case DAXO_INTEGER:
      return reinterpret_cast<const int32_t*>(block)[at];
    case DAXO_FLOAT:
      return reinterpret_cast<const float*>(block)[at];
    case DAXO_DOUBLE:
      return reinterpret_cast<const double*>(block)[at];
  }
  return 0;
}

// Stores value into a floating-point band (DAXO_FLOAT or DAXO_DOUBLE); integer bands take it
// through the library's conversion rule (rounded, limited to the type's range).
inline void storeElement(Matrix* m, size_t plane, size_t index, double value) {
  const size_t at = plane * static_cast<size_t>(m->rows) * m->cols + index;
  unsigned char* block = m->real_rows[0];
  switch (m->data_type) {
    case DAXO_FLOAT:
      reinterpret_cast<float*>(block)[at] = static_cast<float>(value);
      return;
    case DAXO_DOUBLE:
      reinterpret_cast<double*>(block)[at] = value;
      return;
    default:
      castVector(&value, block + at * dataTypeSize(m->data_type), 1, DAXO_DOUBLE, m->data_type);
  }
}

inline bool isPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace daxo
