// The record layer's operations that work band by band on the flat element vectors: copies and
// crops of images, extremes and ranges, absolute values, printing, polar form, pasting.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/history.h"
#include "core/image.h"
#include "core/image_parts.h"
#include "core/messages.h"

using namespace daxo::records;

namespace {

// Minimum and maximum of count elements of one plane.
void planeRange(const void* plane, size_t count, int type, double* lo, double* hi) {
  // An empty plane leaves the infinities in place, so the minimum comes back as +infinity and the
  // maximum as -infinity. A NaN element fails both comparisons and so never affects the result.
  double mn = std::numeric_limits<double>::infinity(), mx = -mn;
  for (size_t i = 0; i < count; ++i) {
    double v = elementAt(plane, i, type);
    if (v < mn) mn = v;
    if (v > mx) mx = v;
  }
  *lo = mn;
  *hi = mx;
}

}  // namespace

void print_Matrix(const Matrix* m) {
  bool complex = m->data_format == COMPLEX;
  bool floating = m->data_type == DAXO_FLOAT || m->data_type == DAXO_DOUBLE;
  // Elements per output line: 5 floating or 10 integer values, one fewer when each also carries an
  // imaginary part. With 4 per line, columns 4, 8 and so on start an indented continuation line.
  uint32_t perLine = (floating ? 5 : 10) - (complex ? 1 : 0);
  for (uint32_t r = 0; r < m->rows; ++r) {
    for (uint32_t c = 0; c < m->cols; ++c) {
      if (c == 0)
        fprintf(stderr, "\nRow%3d:", static_cast<int>(r));
      else if (c % perLine == 0)
        fprintf(stderr, "\n       ");
      switch (m->data_type) {
        case DAXO_FLOAT:
          fprintf(stderr, "%14.5g", static_cast<double>(elementRow<float>(m, r)[c]));
          if (complex) fprintf(stderr, " + %g I", static_cast<double>(imagRow<float>(m, r)[c]));
          break;
        case DAXO_DOUBLE:
          fprintf(stderr, "%14.5lg", elementRow<double>(m, r)[c]);
          if (complex) fprintf(stderr, " + %lg I", imagRow<double>(m, r)[c]);
          break;
        default: {
          // Integer types are read through a flat index from the start of row 0, which relies on
          // the rows lying back to back in one block; row 2, column 3 of a 10-column matrix is
          // element 23.
          size_t i = static_cast<size_t>(r) * m->cols + c;
          fprintf(stderr, "%7d", static_cast<int>(elementAt(m->real_rows[0], i, m->data_type)));
          if (complex) fprintf(stderr, " + %d I", static_cast<int>(elementAt(m->imag_rows[0], i, m->data_type)));
        }
      }
    }
  }
  fprintf(stderr, "\n");
}

// Copies band by band into an image that already has its matrices. Destination bands beyond the
// source's count are left alone. If one band fails, the bands before it stay copied and the
// history is not touched.
int copy_Image(const Image* source, Image* destination) {
  if (destination->bands < source->bands) {
    reportError_DAXO("copy_Image", "bands in destination image must be >= that of source");
    return 0;
  }
  for (uint32_t k = 0; k < source->bands; ++k)
    if (!copy_Matrix(source->image_ptr[k], destination->image_ptr[k])) return 0;
  history_copy(source, destination);
  return 1;
}

// Removes the last n bands and returns the band count from before the crop, or 0 when n is too
// large.
int cropBands_Image(Image* image, uint32_t n) {
  if (n > image->bands) {
    reportError_DAXO("cropBands_Image", "Can not crop %d bands from an image with %d bands\n", static_cast<int>(n),
                     static_cast<int>(image->bands));
    return 0;
  }
  uint32_t old = image->bands;
  // The test compares k before decrementing it, so the unsigned counter also stops correctly when
  // all bands go. With 5 bands and n = 2 it deletes bands 4 and 3.
  for (uint32_t k = old; k-- > old - n;) {
    delete_Matrix(image->image_ptr[k]);
    image->image_ptr[k] = nullptr;
  }
  image->bands = old - n;
  if (image->bands == 1) {
    image->image_format = PGM;
    image->color_space = GRAY_SCALE;
  }
  return static_cast<int>(old);
}

namespace {

// Writes one value per band, so values must have room for image->bands doubles. Only the real
// plane is examined, even for complex bands.
int findExtreme(const Image* image, double* values, bool wantMax, const char* name) {
  auto* range = static_cast<double*>(std::malloc(2 * sizeof(double)));
  if (range == nullptr) {
    reportError_DAXO(name, "Unable to allocate memory.\n");
    return 0;
  }
  for (uint32_t k = 0; k < image->bands; ++k) {
    const Matrix* m = image->image_ptr[k];
    planeRange(m->real_rows[0], elementsOf(m), m->data_type, &range[0], &range[1]);
    values[k] = wantMax ? range[1] : range[0];
  }
  std::free(range);
  return 1;
}

}  // namespace

int findMinVal_Image(const Image* image, double* values) { return findExtreme(image, values, false, "findMinVal_Image"); }
int findMaxVal_Image(const Image* image, double* values) { return findExtreme(image, values, true, "findMaxVal_Image"); }

// Returns a malloc'ed array that the caller must free, or null. Each band stores its minimum and
// maximum, followed by those of the imaginary plane if complex; the last two floats hold the
// extremes over everything. Three real bands give 8 floats, with the overall range at indices 6
// and 7.
float* getDataRange_Image(const Image* image) {
  const Matrix* band0 = image->image_ptr[0];
  // Band 0 decides the layout for the whole image, so all bands must share its data format: the
  // imaginary plane of every band is read when band 0 is complex.
  size_t perBand = band0->data_format == COMPLEX ? 4 : 2;
  auto* range = static_cast<float*>(std::malloc((perBand * image->bands + 2) * sizeof(float)));
  if (range == nullptr) {
    reportError_DAXO("getDataRange_Image", "Unable to allocate memory.\n");
    return nullptr;
  }
  double overallLo = std::numeric_limits<double>::infinity(), overallHi = -overallLo;
  for (uint32_t k = 0; k < image->bands; ++k) {
    const Matrix* m = image->image_ptr[k];
    for (size_t plane = 0; plane < perBand / 2; ++plane) {
      double lo, hi;
      planeRange(plane == 0 ? m->real_rows[0] : m->imag_rows[0], elementsOf(m), m->data_type, &lo, &hi);
      range[k * perBand + 2 * plane] = static_cast<float>(lo);
      range[k * perBand + 2 * plane + 1] = static_cast<float>(hi);
      if (lo < overallLo) overallLo = lo;
      if (hi > overallHi) overallHi = hi;
    }
  }
  range[perBand * image->bands] = static_cast<float>(overallLo);
  range[perBand * image->bands + 1] = static_cast<float>(overallHi);
  return range;
}

int makeComplex_Image(Image* image) {
  for (uint32_t k = 0; k < image->bands; ++k) makeComplex_Matrix(image->image_ptr[k], 0);
  return static_cast<int>(image->bands);
}

int makeReal_Image(Image* image) {
  for (uint32_t k = 0; k < image->bands; ++k) makeReal_Matrix(image->image_ptr[k], 0);
  return static_cast<int>(image->bands);
}

int absVector(void* vector, size_t count, int data_type) {
  switch (data_type) {
    case DAXO_BYTE: return 1;  // unsigned: already non-negative
    case DAXO_SHORT: {
      auto* v = static_cast<int16_t*>(vector);
      for (size_t i = 0; i < count; ++i) v[i] = static_cast<int16_t>(v[i] < 0 ? -v[i] : v[i]);
      return 1;
    }
    case DAXO_INTEGER: {
      auto* v = static_cast<int32_t*>(vector);
      // The negation is done in unsigned arithmetic because negating the smallest int32_t directly
      // would overflow. That value has no positive counterpart and comes back unchanged.
      for (size_t i = 0; i < count; ++i) v[i] = v[i] < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v[i])) : v[i];
      return 1;
    }
    case DAXO_FLOAT:
    case DAXO_DOUBLE:
      for (size_t i = 0; i < count; ++i) storeElement(vector, i, data_type, std::fabs(elementAt(vector, i, data_type)));
      return 1;
    default:
      reportError_DAXO("absVector", "unknown data type!");
      return 0;
  }
}

// Handles all planes as one run of elements, so the imaginary plane must follow the real one
// directly. Complex values get the absolute value of each part, not their magnitude.
int abs_Matrix(Matrix* m) { return absVector(m->real_rows[0], elementsOf(m) * planesOf(m), m->data_type); }

int abs_Image(Image* image) {
  for (uint32_t k = 0; k < image->bands; ++k)
    if (!abs_Matrix(image->image_ptr[k])) return 0;
  return 1;
}

int printVector(FILE* stream, const void* vector, size_t count, int data_type) {
  if (!validType(data_type)) {
    reportError_DAXO("absVector", "unknown data type!");
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    int index = static_cast<int>(i);
    switch (data_type) {
      case DAXO_SHORT: fprintf(stream, "vec[%d] = %hd\n", index, static_cast<const int16_t*>(vector)[i]); break;
      case DAXO_BYTE:
      case DAXO_INTEGER: fprintf(stream, "vec[%d] = %d\n", index, static_cast<int>(elementAt(vector, i, data_type))); break;
      default: fprintf(stream, "vec[%d] = %f\n", index, elementAt(vector, i, data_type));
    }
  }
  return 1;
}

// Direction 1 turns real and imaginary parts into magnitude and angle in radians; any other value
// converts back. Floating matrices are changed in place, while integer ones are replaced by a new
// float matrix and deleted. Callers must therefore continue with the returned pointer; a matrix
// that is not complex is deleted too.
Matrix* rect2pol_Matrix(Matrix* m, int direction) {
  const char* name = "rect2pol_Matrix";
  if (m->data_format != COMPLEX) {
    reportError_DAXO(name, "Matrix structure must be complex.\n");
    reportError_DAXO(name, "Try calling makeComplex_Matrix() first.\n");
    delete_Matrix(m);
    return nullptr;
  }
  Matrix* result = m;
  // Relies on the integer type constants being smaller than DAXO_FLOAT.
  if (m->data_type < DAXO_FLOAT) {
    reportMsg_DAXO(name, "Casting resultant Matrix to floating pt. complex.\n");
    result = dupType_Matrix(m, DAXO_FLOAT);
    if (result == nullptr) return nullptr;
    copy_Matrix(m, result);
  }
  size_t count = elementsOf(result);
  unsigned char* re = result->real_rows[0];
  unsigned char* im = result->imag_rows[0];
  for (size_t i = 0; i < count; ++i) {
    // Both parts are read before either is stored, since the results overwrite them.
    double a = elementAt(re, i, result->data_type), b = elementAt(im, i, result->data_type);
    double first, second;
    if (direction == 1) {
      first = std::sqrt(a * a + b * b);
      // 3 + 4i becomes magnitude 5 and angle about 0.927. Zero is handled apart because atan2 can
      // return pi for signed zeros; here its angle is always 0.
      second = (a == 0 && b == 0) ? 0 : std::atan2(b, a);
    } else {
      first = a * std::cos(b);
      second = a * std::sin(b);
    }
    storeElement(re, i, result->data_type, first);
    storeElement(im, i, result->data_type, second);
  }
  if (result != m) delete_Matrix(m);
  return result;
}

int paste_Matrix(const Matrix* source, const Matrix* destination, uint32_t row_offset, uint32_t col_offset) {
  if (destination->rows < source->rows || destination->cols < source->cols) {
    reportError_DAXO("paste_Matrix", "Can't paste into a smaller matrix.\n");
    return 0;
  }
  // The size test above keeps these unsigned subtractions from wrapping. Pasting 4 rows into 10
  // allows row offsets 0 to 6.
  if (row_offset > destination->rows - source->rows || col_offset > destination->cols - source->cols) {
    reportError_DAXO("paste_Matrix", "Given offset is too big\n");
    return 0;
  }
  return 1;
}

