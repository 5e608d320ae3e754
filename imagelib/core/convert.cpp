// The library's one element-conversion rule and the copies of matrices and bands that use it.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/image.h"
#include "core/image_parts.h"
#include "core/messages.h"

using namespace daxo::records;

namespace {

// Converts count elements from S to D. Integer destinations round half away from zero; narrowing
// limits to the destination's range first.
template <typename D> D convertElement(double v, int sourceType, int destinationType) {
  // The type codes rise from byte through short, integer and float to double, so a lower
  // destination code means the value may not fit and needs the limits below.
  if (destinationType < sourceType) {
    // A float destination is limited to the finite range, so a double of 1e300 or infinity becomes
    // the largest float. The double branch exists only so the template compiles, as no code lies
    // above double.
    constexpr double lo = std::is_floating_point_v<D> ? -static_cast<double>(std::numeric_limits<float>::max())
                                                      : static_cast<double>(std::numeric_limits<D>::lowest());
    constexpr double hi = std::is_floating_point_v<D> ? static_cast<double>(std::numeric_limits<float>::max())
                                                      : static_cast<double>(std::numeric_limits<D>::max());
    if constexpr (std::is_integral_v<D>) {
      // NaN has to go first: it fails both limit comparisons, and casting it to an integer is
      // undefined.
      if (std::isnan(v)) return 0;
      // Rounding comes before limiting, so for bytes 254.5 gives 255, while 255.5 gives 256 and is
      // then cut to 255. A value of -2.5 becomes -3 for a short.
      v = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    }
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return static_cast<D>(v);
  }
  if constexpr (std::is_integral_v<D>) {
    // Only an integer source can reach an integer destination without narrowing, so v is already
    // whole and the added half is cut off again by the cast: -7 becomes -7.5, then -7.
    return static_cast<D>(v >= 0 ? v + 0.5 : v - 0.5);
  } else {
    return static_cast<D>(v);
  }
}

// Elements pass through double, which holds each byte, short, int32 and float value exactly, so
// the only loss comes from the final step to D.
template <typename S, typename D>
void convertVector(const S* source, D* destination, size_t count, int sourceType, int destinationType) {
  for (size_t i = 0; i < count; ++i)
    destination[i] = convertElement<D>(static_cast<double>(source[i]), sourceType, destinationType);
}

template <typename S>
void convertFrom(const S* source, void* destination, size_t count, int sourceType, int destinationType) {
  // castVector has already fixed the source type; this second switch fixes the destination type,
  // so each pair of types gets its own loop.
  switch (destinationType) {
    case DAXO_BYTE: convertVector(source, static_cast<uint8_t*>(destination), count, sourceType, destinationType); break;
    case DAXO_SHORT: convertVector(source, static_cast<int16_t*>(destination), count, sourceType, destinationType); break;
    case DAXO_INTEGER: convertVector(source, static_cast<int32_t*>(destination), count, sourceType, destinationType); break;
    case DAXO_FLOAT: convertVector(source, static_cast<float*>(destination), count, sourceType, destinationType); break;
    case DAXO_DOUBLE: convertVector(source, static_cast<double*>(destination), count, sourceType, destinationType); break;
    default: break;
  }
}

}  // namespace

int copy_Matrix(const Matrix* source, Matrix* destination) {
  if (source->rows != destination->rows || source->cols != destination->cols) {
    reportError_DAXO("copy_Matrix", "matrix dimensions do not agree");
    return 0;
  }
  size_t count = elementsOf(source);
  // The imaginary plane follows the real one in the same block, so a 4x3 complex pair is one run
  // of 24 elements. If only one side is complex, just the real plane is copied, and a complex
  // destination keeps the imaginary values it had.
  if (source->data_format == COMPLEX && destination->data_format == COMPLEX) count *= 2;
  castVector(source->real_rows[0], destination->real_rows[0], count, source->data_type, destination->data_type);
  return 1;
}

int fastCopy_Matrix(const Matrix* source, Matrix* destination) {
  if (source->rows != destination->rows || source->cols != destination->cols) {
    reportError_DAXO("fastCopy_Matrix", "B and A sizes must agree\n");
    reportError_DAXO("fastCopy_Matrix", "A is %dx%d and B is %dx%d\n", static_cast<int>(source->rows),
                     static_cast<int>(source->cols), static_cast<int>(destination->rows),
                     static_cast<int>(destination->cols));
    return 0;
  }
  // A raw byte copy is right only when element size and plane count match on both sides; otherwise
  // it would misread elements or run past the smaller block.
  if (source->data_format != destination->data_format || source->data_type != destination->data_type) {
    reportError_DAXO("fastCopy_Matrix", "Data format and data type of both matrices must agree.\n");
    return 0;
  }
  std::memcpy(destination->real_rows[0], source->real_rows[0],
              elementsOf(source) * planesOf(source) * kElementSizes[source->data_type]);
  return 1;
}

void copyBands(Matrix* const* source, Matrix* const* destination, uint32_t count) {
  if (count == 0) return;  // no band 0 to compare
  // Band 0 decides for the whole set, which relies on the bands of one image sharing a type, as
  // new_Image makes them.
  bool sameType = destination[0]->data_type == source[0]->data_type;
  for (uint32_t i = 0; i < count; ++i) {
    if (sameType)
      fastCopy_Matrix(source[i], destination[i]);
    else
      copy_Matrix(source[i], destination[i]);
  }
}

void castVector(const void* source, void* destination, size_t count, int source_type, int destination_type) {
  // The codes index kElementSizes below, so they are checked first; an unknown code leaves the
  // destination untouched.
  if (!validType(source_type) || !validType(destination_type)) return;
  // Equal types skip the arithmetic and keep exact bits. The two buffers must not overlap, because
  // memcpy does not allow it.
  if (source_type == destination_type) {
    std::memcpy(destination, source, count * kElementSizes[source_type]);
    return;
  }
  switch (source_type) {
    case DAXO_BYTE: convertFrom(static_cast<const uint8_t*>(source), destination, count, source_type, destination_type); break;
    case DAXO_SHORT: convertFrom(static_cast<const int16_t*>(source), destination, count, source_type, destination_type); break;
    case DAXO_INTEGER: convertFrom(static_cast<const int32_t*>(source), destination, count, source_type, destination_type); break;
    case DAXO_FLOAT: convertFrom(static_cast<const float*>(source), destination, count, source_type, destination_type); break;
    case DAXO_DOUBLE: convertFrom(static_cast<const double*>(source), destination, count, source_type, destination_type); break;
    default: break;
  }
}

