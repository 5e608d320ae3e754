// The Image and Matrix records: creation, release, copies, type and format changes, and the
// record-layer operations that work band by band on the flat element vectors.
#include "core/image.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/history.h"
#include "core/messages.h"
#include "core/limits.h"

const char* const kCompressedExtensions[14] = {"btc", "btc2", "btc3", "dpc", "zvl", "glr", "brc",
                                               "huf", "zon", "zon2", "jpg", "wvq", "fra", "vq"};

namespace {

constexpr const char* kDataTypeNames[] = {"DAXO_BYTE", "DAXO_SHORT", "DAXO_INTEGER", "DAXO_FLOAT", "DAXO_DOUBLE"};
constexpr const char* kMatrixTypeWords[] = {"byte", "short", "int", "float", "double"};
constexpr const char* kColorSpaceNames[] = {"BINARY", "GRAY_SCALE", "RGB", "HSL", "HSV",
                                            "SCT",    "CCT",        "LUV", "LAB", "XYZ"};
constexpr size_t kElementSizes[] = {1, 2, 4, 4, 8};

bool validType(int type) { return type >= DAXO_BYTE && type <= DAXO_DOUBLE; }

size_t planesOf(const Matrix* m) { return 1 + static_cast<size_t>(m->data_format); }
size_t elementsOf(const Matrix* m) { return static_cast<size_t>(m->rows) * m->cols; }

// rows * cols * planes * size, or 0 when the product does not fit in size_t.
size_t blockBytes(uint32_t rows, uint32_t cols, size_t planes, size_t size) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(rows), static_cast<size_t>(cols), &bytes) ||
      __builtin_mul_overflow(bytes, planes, &bytes) || __builtin_mul_overflow(bytes, size, &bytes))
    return 0;
  return bytes;
}

void pointRows(Matrix* m) {
  size_t rowBytes = static_cast<size_t>(m->cols) * kElementSizes[m->data_type];
  size_t entries = m->rows * planesOf(m);
  unsigned char* block = m->real_rows[0];
  for (size_t i = 0; i < entries; ++i) m->real_rows[i] = block + i * rowBytes;
  m->imag_rows = m->data_format == COMPLEX ? m->real_rows + m->rows : nullptr;
}

// Converts count elements from S to D. Integer destinations round half away from zero; narrowing
// limits to the destination's range first.
template <typename D> D convertElement(double v, int sourceType, int destinationType) {
  if (destinationType < sourceType) {
    constexpr double lo = std::is_floating_point_v<D> ? -static_cast<double>(std::numeric_limits<float>::max())
                                                      : static_cast<double>(std::numeric_limits<D>::lowest());
    constexpr double hi = std::is_floating_point_v<D> ? static_cast<double>(std::numeric_limits<float>::max())
                                                      : static_cast<double>(std::numeric_limits<D>::max());
    if constexpr (std::is_integral_v<D>) {
      if (std::isnan(v)) return 0;
      v = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    }
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return static_cast<D>(v);
  }
  if constexpr (std::is_integral_v<D>) {
    return static_cast<D>(v >= 0 ? v + 0.5 : v - 0.5);
  } else {
    return static_cast<D>(v);
  }
}

template <typename S, typename D>
void convertVector(const S* source, D* destination, size_t count, int sourceType, int destinationType) {
  for (size_t i = 0; i < count; ++i)
    destination[i] = convertElement<D>(static_cast<double>(source[i]), sourceType, destinationType);
}

template <typename S>
void convertFrom(const S* source, void* destination, size_t count, int sourceType, int destinationType) {
  switch (destinationType) {
    case DAXO_BYTE: convertVector(source, static_cast<uint8_t*>(destination), count, sourceType, destinationType); break;
    case DAXO_SHORT: convertVector(source, static_cast<int16_t*>(destination), count, sourceType, destinationType); break;
    case DAXO_INTEGER: convertVector(source, static_cast<int32_t*>(destination), count, sourceType, destinationType); break;
    case DAXO_FLOAT: convertVector(source, static_cast<float*>(destination), count, sourceType, destinationType); break;
    case DAXO_DOUBLE: convertVector(source, static_cast<double*>(destination), count, sourceType, destinationType); break;
    default: break;
  }
}

// Element i of a vector of the given type, as a double.
double elementAt(const void* vector, size_t i, int type) {
  switch (type) {
    case DAXO_BYTE: return static_cast<const uint8_t*>(vector)[i];
    case DAXO_SHORT: return static_cast<const int16_t*>(vector)[i];
    case DAXO_INTEGER: return static_cast<const int32_t*>(vector)[i];
    case DAXO_FLOAT: return static_cast<const float*>(vector)[i];
    case DAXO_DOUBLE: return static_cast<const double*>(vector)[i];
    default: return 0;
  }
}

void storeElement(void* vector, size_t i, int type, double v) {
  switch (type) {
    case DAXO_FLOAT: static_cast<float*>(vector)[i] = static_cast<float>(v); break;
    case DAXO_DOUBLE: static_cast<double*>(vector)[i] = v; break;
    default: break;
  }
}

// Minimum and maximum of count elements of one plane.
void planeRange(const void* plane, size_t count, int type, double* lo, double* hi) {
  double mn = std::numeric_limits<double>::infinity(), mx = -mn;
  for (size_t i = 0; i < count; ++i) {
    double v = elementAt(plane, i, type);
    if (v < mn) mn = v;
    if (v > mx) mx = v;
  }
  *lo = mn;
  *hi = mx;
}

// A matrix without elements keeps one pointer entry and a one-byte block, as new_Matrix makes
// it: a zero-size realloc would free them.
bool resizeMatrix(Matrix* m, size_t planes, const char* name) {
  if (!daxo::withinPixelLimit(name, m->rows, m->cols, planes)) return false;
  size_t entries = static_cast<size_t>(m->rows) * planes;
  auto** rows = static_cast<unsigned char**>(
      std::realloc(m->real_rows, (entries > 0 ? entries : 1) * sizeof(unsigned char*)));
  if (rows == nullptr) {
    reportError_DAXO(name, "Could not reallocate first level of indirection.\n");
    return false;
  }
  m->real_rows = rows;
  bool empty = m->rows == 0 || m->cols == 0;
  size_t bytes = empty ? 1 : blockBytes(m->rows, m->cols, planes, kElementSizes[m->data_type]);
  auto* block = bytes != 0 ? static_cast<unsigned char*>(std::realloc(m->real_rows[0], bytes)) : nullptr;
  if (block == nullptr) {
    reportError_DAXO(name, "Could not reallocate second level of indirection.\n");
    return false;
  }
  m->real_rows[0] = block;
  return true;
}

// Pictures of several megabytes are touched whole soon after they are made. Asking for huge pages
// for the block's aligned interior turns thousands of page faults into a few (the kernel may
// decline; the memory works the same either way).
void preferHugePages(void* block, size_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (bytes < 2 * kHugePage) return;
  const auto start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

const char* dataTypeName(int type) { return validType(type) ? kDataTypeNames[type] : "unknown"; }
const char* dataFormatName(int format) { return format == COMPLEX ? "COMPLEX" : format == REAL ? "REAL" : "unknown"; }
const char* colorSpaceName(int space) { return space >= BINARY && space <= XYZ ? kColorSpaceNames[space] : "unknown"; }
const char* colorSpaceShortName(int space) {
  static constexpr const char* names[] = {"BINARY", "GRAYSCALE", "RGB"};
  return space >= BINARY && space <= RGB ? names[space] : "unknown";
}
size_t dataTypeSize(int type) { return validType(type) ? kElementSizes[type] : 0; }

Matrix* new_Matrix(uint32_t rows, uint32_t cols, int data_type, int data_format) {
  auto* m = static_cast<Matrix*>(std::calloc(1, sizeof(Matrix)));
  if (m == nullptr) {
    reportError_DAXO("new_Matrix", "ERROR in matrix structure allocate\n");
    return nullptr;
  }
  if (!validType(data_type)) {
    reportError_DAXO("new_Matrix", "Unsupported data_type\n");
    std::free(m);
    return nullptr;
  }
  m->data_type = static_cast<DataType>(data_type);
  m->data_format = data_format == COMPLEX ? COMPLEX : REAL;
  m->rows = rows;
  m->cols = cols;
  size_t planes = planesOf(m);
  // Every picture the library makes, not only what readers make, stays within the pixel limit.
  if (!daxo::withinPixelLimit("new_Matrix", rows, cols, planes)) {
    std::free(m);
    return nullptr;
  }
  size_t bytes = blockBytes(rows, cols, planes, kElementSizes[data_type]);
  size_t entries = 0;
  bool sizeFits = !__builtin_mul_overflow(static_cast<size_t>(rows), planes, &entries) &&
                  entries <= std::numeric_limits<size_t>::max() / sizeof(unsigned char*);
  // A matrix with no element still gets one pointer entry and a one-byte block, so that
  // real_rows[0] always addresses the block.
  m->real_rows = sizeFits ? static_cast<unsigned char**>(std::calloc(entries > 0 ? entries : 1, sizeof(unsigned char*)))
                          : nullptr;
  unsigned char* block = nullptr;
  if (m->real_rows != nullptr && (bytes != 0 || rows == 0 || cols == 0))
    block = static_cast<unsigned char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
  if (block == nullptr) {
    reportError_DAXO("new_Matrix", "Error making pointers in %dx%d %s matrix\n", static_cast<int>(rows),
                     static_cast<int>(cols), kMatrixTypeWords[data_type]);
    std::free(m->real_rows);
    std::free(m);
    return nullptr;
  }
  preferHugePages(block, bytes);
  m->real_rows[0] = block;
  pointRows(m);
  return m;
}

void delete_Matrix(Matrix* m) {
  if (m == nullptr || (m->real_rows == nullptr && m->imag_rows == nullptr) || m->rows == 0 || m->cols == 0) {
    reportError_DAXO("delete_Matrix", "Invalid structure passed to delete_Matrix\n");
    return;
  }
  if (m->real_rows != nullptr) {
    std::free(m->real_rows[0]);
    std::free(m->real_rows);
  }
  std::free(m);
}

Image* new_Image(int image_format, int color_space, int bands, uint32_t rows, uint32_t cols, int data_type,
                 int data_format) {
  if (bands > 0 && validType(data_type) &&
      !daxo::withinPixelLimit("new_Image", rows, cols, static_cast<uint64_t>(bands) * (data_format == COMPLEX ? 2 : 1)))
    return nullptr;
  auto* image = static_cast<Image*>(std::calloc(1, sizeof(Image)));
  if (image == nullptr) {
    reportError_DAXO("new_Image", "Unable to allocate memory.\n");
    return nullptr;
  }
  image->image_format = static_cast<ImageFormat>(image_format);
  image->color_space = static_cast<ColorSpace>(color_space);
  image->bands = static_cast<uint32_t>(bands);
  image->history = nullptr;
  image->image_ptr = bands > 0 ? static_cast<Matrix**>(std::calloc(static_cast<size_t>(bands), sizeof(Matrix*))) : nullptr;
  if (image->image_ptr == nullptr) {
    reportError_DAXO("new_Image", "Unable to allocate memory.\n");
    std::free(image);
    return nullptr;
  }
  for (int k = 0; k < bands; ++k) {
    image->image_ptr[k] = new_Matrix(rows, cols, data_type, data_format);
    if (image->image_ptr[k] == nullptr) {
      reportError_DAXO("new_Image", "Error making frequency band #%d\n", k);
      for (int j = k - 1; j >= 0; --j) delete_Matrix(image->image_ptr[j]);
      std::free(image->image_ptr);
      std::free(image);
      return nullptr;
    }
  }
  return image;
}

void delete_Image(Image* image) {
  if (image == nullptr) {
    reportError_DAXO("delete_Image", "NULL pointer passed.\n");
    return;
  }
  if (image->bands == 0 || image->image_ptr == nullptr) {
    reportError_DAXO("delete_Image", "Invalid structure passed.\n");
    return;
  }
  history_freeList(image->history);
  for (uint32_t k = image->bands; k-- > 0;)
    if (image->image_ptr[k] != nullptr) delete_Matrix(image->image_ptr[k]);
  std::free(image->image_ptr);
  std::free(image);
}

Image* duplicate_Image(const Image* image) {
  const Matrix* band0 = image->image_ptr[0];
  Image* copy = new_Image(image->image_format, image->color_space, static_cast<int>(image->bands), band0->rows,
                          band0->cols, band0->data_type, band0->data_format);
  if (copy == nullptr) return nullptr;
  copyBands(image->image_ptr, copy->image_ptr, image->bands);
  history_copy(image, copy);
  return copy;
}

int cast_Image(Image* image, int data_type) {
  if (image->image_ptr[0]->data_type >= data_type) return 0;
  auto** converted = static_cast<Matrix**>(std::calloc(image->bands, sizeof(Matrix*)));
  if (converted == nullptr) return 0;
  for (uint32_t k = 0; k < image->bands; ++k) {
    converted[k] = dupType_Matrix(image->image_ptr[k], data_type);
    if (converted[k] == nullptr) {
      for (uint32_t j = 0; j < k; ++j) delete_Matrix(converted[j]);
      std::free(converted);
      return 0;
    }
    copy_Matrix(image->image_ptr[k], converted[k]);
  }
  for (uint32_t k = 0; k < image->bands; ++k) {
    delete_Matrix(image->image_ptr[k]);
    image->image_ptr[k] = converted[k];
  }
  std::free(converted);
  return 1;
}

int copy_Matrix(const Matrix* source, Matrix* destination) {
  if (source->rows != destination->rows || source->cols != destination->cols) {
    reportError_DAXO("copy_Matrix", "matrix dimensions do not agree");
    return 0;
  }
  size_t count = elementsOf(source);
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
  bool sameType = destination[0]->data_type == source[0]->data_type;
  for (uint32_t i = 0; i < count; ++i) {
    if (sameType)
      fastCopy_Matrix(source[i], destination[i]);
    else
      copy_Matrix(source[i], destination[i]);
  }
}

void castVector(const void* source, void* destination, size_t count, int source_type, int destination_type) {
  if (!validType(source_type) || !validType(destination_type)) return;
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

Matrix* dupType_Matrix(const Matrix* m, int data_type) { return new_Matrix(m->rows, m->cols, data_type, m->data_format); }

Matrix* dupFormat_Matrix(const Matrix* m, int data_format) {
  Matrix* copy = new_Matrix(m->rows, m->cols, m->data_type, data_format);
  if (copy == nullptr) return nullptr;
  // The planes the copy really has: a format code other than COMPLEX makes a REAL matrix.
  size_t planes = (copy->data_format == COMPLEX && m->data_format == REAL) ? 1 : planesOf(copy);
  std::memcpy(copy->real_rows[0], m->real_rows[0], elementsOf(m) * planes * kElementSizes[m->data_type]);
  return copy;
}

int makeComplex_Matrix(Matrix* m, int verbose) {
  const char* name = "matrix_makecomplex";
  if (m->data_format == COMPLEX) {
    reportError_DAXO(name, "Matrix is already complex.\n");
    return 0;
  }
  if (!validType(m->data_type)) {
    reportError_DAXO(name, "Unsupported data type.\n");
    return 0;
  }
  if (verbose) reportMsg_DAXO(name, "Extending Matrix to complex format.\n");
  if (!resizeMatrix(m, 2, name)) return 0;
  m->data_format = COMPLEX;
  pointRows(m);
  std::memset(m->imag_rows[0], 0, elementsOf(m) * kElementSizes[m->data_type]);
  return 1;
}

int makeReal_Matrix(Matrix* m, int verbose) {
  const char* name = "makeReal_Matrix";
  if (m->data_format == REAL) {
    reportError_DAXO(name, "Matrix is already real.\n");
    return 0;
  }
  if (!validType(m->data_type)) {
    reportError_DAXO(name, "Unsupported data type.\n");
    return 0;
  }
  if (verbose) reportMsg_DAXO(name, "Cropping complex part of Matrix to form real matrix.\n");
  if (!resizeMatrix(m, 1, name)) return 0;
  m->data_format = REAL;
  pointRows(m);
  return 1;
}

void print_Matrix(const Matrix* m) {
  bool complex = m->data_format == COMPLEX;
  bool floating = m->data_type == DAXO_FLOAT || m->data_type == DAXO_DOUBLE;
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
          size_t i = static_cast<size_t>(r) * m->cols + c;
          fprintf(stderr, "%7d", static_cast<int>(elementAt(m->real_rows[0], i, m->data_type)));
          if (complex) fprintf(stderr, " + %d I", static_cast<int>(elementAt(m->imag_rows[0], i, m->data_type)));
        }
      }
    }
  }
  fprintf(stderr, "\n");
}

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

int cropBands_Image(Image* image, uint32_t n) {
  if (n > image->bands) {
    reportError_DAXO("cropBands_Image", "Can not crop %d bands from an image with %d bands\n", static_cast<int>(n),
                     static_cast<int>(image->bands));
    return 0;
  }
  uint32_t old = image->bands;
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

float* getDataRange_Image(const Image* image) {
  const Matrix* band0 = image->image_ptr[0];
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

Matrix* rect2pol_Matrix(Matrix* m, int direction) {
  const char* name = "rect2pol_Matrix";
  if (m->data_format != COMPLEX) {
    reportError_DAXO(name, "Matrix structure must be complex.\n");
    reportError_DAXO(name, "Try calling makeComplex_Matrix() first.\n");
    delete_Matrix(m);
    return nullptr;
  }
  Matrix* result = m;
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
    double a = elementAt(re, i, result->data_type), b = elementAt(im, i, result->data_type);
    double first, second;
    if (direction == 1) {
      first = std::sqrt(a * a + b * b);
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
  if (row_offset > destination->rows - source->rows || col_offset > destination->cols - source->cols) {
    reportError_DAXO("paste_Matrix", "Given offset is too big\n");
    return 0;
  }
  return 1;
}

void freeVectors_DAXO(void** vectors, size_t count) {
  if (vectors == nullptr) return;
  for (size_t i = 0; i < count; ++i) std::free(vectors[i]);
  std::free(vectors);
}

void** unloadvec(const Image* image, int data_type, int per_pixel) {
  const Matrix* band0 = image->image_ptr[0];
  if (!validType(data_type)) {
    reportError_DAXO("unloadvec", "shouldn't happen");
    return nullptr;
  }
  if (data_type < band0->data_type) {
    reportError_DAXO("unloadvec", "requested type %s is narrower than the image's %s", dataTypeName(data_type),
                     dataTypeName(band0->data_type));
    return nullptr;
  }
  size_t pixels = elementsOf(band0), size = kElementSizes[data_type];
  size_t vectorCount = per_pixel ? pixels : image->bands;
  size_t vectorLength = per_pixel ? image->bands : pixels;
  auto** vectors = static_cast<void**>(std::calloc(vectorCount > 0 ? vectorCount : 1, sizeof(void*)));
  if (vectors == nullptr) {
    reportError_DAXO("unloadvec", "Unable to allocate memory.\n");
    return nullptr;
  }
  for (size_t v = 0; v < vectorCount; ++v) {
    vectors[v] = std::malloc(vectorLength * size > 0 ? vectorLength * size : 1);
    if (vectors[v] == nullptr) {
      reportError_DAXO("unloadvec", "Unable to allocate memory.\n");
      freeVectors_DAXO(vectors, v);
      return nullptr;
    }
  }
  if (!per_pixel) {
    for (uint32_t k = 0; k < image->bands; ++k)
      castVector(image->image_ptr[k]->real_rows[0], vectors[k], pixels, band0->data_type, data_type);
    return vectors;
  }
  unsigned char* one = static_cast<unsigned char*>(std::malloc(size));
  if (one == nullptr) {
    reportError_DAXO("unloadvec", "Unable to allocate memory.\n");
    freeVectors_DAXO(vectors, vectorCount);
    return nullptr;
  }
  size_t sourceSize = kElementSizes[band0->data_type];
  for (size_t p = 0; p < pixels; ++p)
    for (uint32_t k = 0; k < image->bands; ++k) {
      castVector(image->image_ptr[k]->real_rows[0] + p * sourceSize, one, 1, band0->data_type, data_type);
      std::memcpy(static_cast<unsigned char*>(vectors[p]) + k * size, one, size);
    }
  std::free(one);
  return vectors;
}

void freeMatrices_DAXO(void*** matrices, uint32_t bands) {
  if (matrices == nullptr) return;
  for (uint32_t k = 0; k < bands; ++k) {
    if (matrices[k] == nullptr) continue;
    std::free(matrices[k][0]);
    std::free(matrices[k]);
  }
  std::free(matrices);
}

void*** unloadmat(const Image* image, int data_type) {
  const Matrix* band0 = image->image_ptr[0];
  if (!validType(data_type)) {
    reportError_DAXO("unloadmat", "shouldn't happen");
    return nullptr;
  }
  if (data_type < band0->data_type) {
    reportError_DAXO("unloadmat", "requested type %s is narrower than the image's %s", dataTypeName(data_type),
                     dataTypeName(band0->data_type));
    return nullptr;
  }
  auto*** matrices = static_cast<void***>(std::calloc(image->bands, sizeof(void**)));
  if (matrices == nullptr) {
    reportError_DAXO("unloadmat", "Unable to allocate memory.\n");
    return nullptr;
  }
  size_t size = kElementSizes[data_type];
  for (uint32_t k = 0; k < image->bands; ++k) {
    const Matrix* m = image->image_ptr[k];
    size_t rows = m->rows > 0 ? m->rows : 1;
    auto** rowPointers = static_cast<void**>(std::calloc(rows, sizeof(void*)));
    auto* block = static_cast<unsigned char*>(std::malloc(elementsOf(m) * size > 0 ? elementsOf(m) * size : 1));
    if (rowPointers == nullptr || block == nullptr) {
      std::free(rowPointers);
      std::free(block);
      reportError_DAXO("unloadmat", "Unable to allocate memory.\n");
      freeMatrices_DAXO(matrices, k);
      return nullptr;
    }
    castVector(m->real_rows[0], block, elementsOf(m), m->data_type, data_type);
    for (uint32_t r = 0; r < m->rows; ++r) rowPointers[r] = block + static_cast<size_t>(r) * m->cols * size;
    rowPointers[0] = block;
    matrices[k] = rowPointers;
  }
  return matrices;
}

int uploadImage(Image* image, void** vectors, uint32_t bands, uint32_t rows, uint32_t cols, int data_type,
                int per_pixel) {
  if (bands != image->bands) {
    reportError_DAXO("uploadImage", "Number of bands must equal that of source Image");
    return 0;
  }
  if (!validType(data_type)) {
    reportError_DAXO("uploadImage", "Unsupported data type.\n");
    return 0;
  }
  size_t size = kElementSizes[data_type];
  size_t pixels = static_cast<size_t>(rows) * cols;
  for (uint32_t k = 0; k < bands; ++k) {
    Matrix* m = image->image_ptr[k];
    size_t planes = planesOf(m);
    auto** rowPointers = static_cast<unsigned char**>(std::calloc(rows * planes > 0 ? rows * planes : 1, sizeof(unsigned char*)));
    unsigned char* block = nullptr;
    if (rowPointers != nullptr) {
      if (per_pixel || planes > 1) {
        block = static_cast<unsigned char*>(std::calloc(pixels * planes > 0 ? pixels * planes : 1, size));
        if (block != nullptr) {
          if (per_pixel)
            for (size_t p = 0; p < pixels; ++p)
              std::memcpy(block + p * size, static_cast<unsigned char*>(vectors[p]) + k * size, size);
          else
            std::memcpy(block, vectors[k], pixels * size);
        }
      } else {
        block = static_cast<unsigned char*>(vectors[k]);
        vectors[k] = nullptr;  // the band owns it now
      }
    }
    if (block == nullptr) {
      std::free(rowPointers);
      reportError_DAXO("uploadImage", "Unable to allocate memory.\n");
      return 0;
    }
    std::free(m->real_rows[0]);
    std::free(m->real_rows);
    m->real_rows = rowPointers;
    m->real_rows[0] = block;
    m->rows = rows;
    m->cols = cols;
    m->data_type = static_cast<DataType>(data_type);
    pointRows(m);
  }
  return 1;
}
