// The Image and Matrix records: names and sizes, creation and release, copies, and the changes
// of a matrix's type and format.
#include "core/image.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/history.h"
#include "core/image_parts.h"
#include "core/messages.h"
#include "core/limits.h"

const char* const kCompressedExtensions[14] = {"btc", "btc2", "btc3", "dpc", "zvl", "glr", "brc",
                                               "huf", "zon", "zon2", "jpg", "wvq", "fra", "vq"};

using namespace daxo::records;

namespace {

// Indexed by data type code, as is kMatrixTypeWords, so the order must follow the DAXO_ codes.
constexpr const char* kDataTypeNames[] = {"DAXO_BYTE", "DAXO_SHORT", "DAXO_INTEGER", "DAXO_FLOAT", "DAXO_DOUBLE"};
constexpr const char* kMatrixTypeWords[] = {"byte", "short", "int", "float", "double"};
constexpr const char* kColorSpaceNames[] = {"BINARY", "GRAY_SCALE", "RGB", "HSL", "HSV",
                                            "SCT",    "CCT",        "LUV", "LAB", "XYZ"};
// A matrix without elements keeps one pointer entry and a one-byte block, as new_Matrix makes
// it: a zero-size realloc would free them.
bool resizeMatrix(Matrix* m, size_t planes, const char* name) {
  // Only the two allocations change here. The caller must then set data_format and call pointRows,
  // because a moved block leaves the old row pointers stale.
  if (!daxo::withinPixelLimit(name, m->rows, m->cols, planes)) return false;
  size_t entries = static_cast<size_t>(m->rows) * planes;
  auto** rows = static_cast<unsigned char**>(
      std::realloc(m->real_rows, (entries > 0 ? entries : 1) * sizeof(unsigned char*)));
  if (rows == nullptr) {
    reportError_DAXO(name, "Could not reallocate first level of indirection.\n");
    return false;
  }
  // realloc may already have released the old table, so the new one is stored before the block
  // step, which can still fail.
  m->real_rows = rows;
  bool empty = m->rows == 0 || m->cols == 0;
  // A 4x3 float matrix going to two planes needs 8 pointer entries and 4 * 3 * 2 * 4 = 96 bytes. A
  // result of 0 for a matrix with elements counts as failure and never reaches realloc.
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
  // Rounding the start up can lose almost 2 MiB, so a block of at least 4 MiB is sure to contain
  // one whole aligned huge page.
  if (bytes < 2 * kHugePage) return;
  // The start is rounded up and the end down, so the advice stays inside the block: 6 MiB starting
  // at address 3 MiB gives the range from 4 MiB to 8 MiB.
  const auto start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

const char* dataTypeName(int type) { return validType(type) ? kDataTypeNames[type] : "unknown"; }
const char* dataFormatName(int format) { return format == COMPLEX ? "COMPLEX" : format == REAL ? "REAL" : "unknown"; }
const char* colorSpaceName(int space) { return space >= BINARY && space <= XYZ ? kColorSpaceNames[space] : "unknown"; }
// Only the first three color spaces have a short name; HSL and those after it give "unknown" here,
// though colorSpaceName knows them.
const char* colorSpaceShortName(int space) {
  static constexpr const char* names[] = {"BINARY", "GRAYSCALE", "RGB"};
  return space >= BINARY && space <= RGB ? names[space] : "unknown";
}
// The size 0 for an unknown code is a signal callers can test: newValue in the history code makes
// no block for it.
size_t dataTypeSize(int type) { return validType(type) ? kElementSizes[type] : 0; }

Matrix* new_Matrix(uint32_t rows, uint32_t cols, int data_type, int data_format) {
  auto* m = static_cast<Matrix*>(std::calloc(1, sizeof(Matrix)));
  if (m == nullptr) {
    reportError_DAXO("new_Matrix", "ERROR in matrix structure allocate\n");
    return nullptr;
  }
  // The code must be valid before it indexes kElementSizes and kMatrixTypeWords further down.
  if (!validType(data_type)) {
    reportError_DAXO("new_Matrix", "Unsupported data_type\n");
    std::free(m);
    return nullptr;
  }
  m->data_type = static_cast<DataType>(data_type);
  // A format code other than COMPLEX makes a REAL matrix. The field is set before planesOf reads
  // it.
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
  // The product rows * planes and its size in pointers are both checked for overflow, so a huge
  // row count cannot lead to a table that is too short.
  bool sizeFits = !__builtin_mul_overflow(static_cast<size_t>(rows), planes, &entries) &&
                  entries <= std::numeric_limits<size_t>::max() / sizeof(unsigned char*);
  // A matrix with no element still gets one pointer entry and a one-byte block, so that
  // real_rows[0] always addresses the block.
  m->real_rows = sizeFits ? static_cast<unsigned char**>(std::calloc(entries > 0 ? entries : 1, sizeof(unsigned char*)))
                          : nullptr;
  unsigned char* block = nullptr;
  // Zero bytes are accepted only when a dimension is zero; for a matrix with elements they mean
  // the size could not be used, and block stays null.
  if (m->real_rows != nullptr && (bytes != 0 || rows == 0 || cols == 0))
    block = static_cast<unsigned char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
  if (block == nullptr) {
    reportError_DAXO("new_Matrix", "Error making pointers in %dx%d %s matrix\n", static_cast<int>(rows),
                     static_cast<int>(cols), kMatrixTypeWords[data_type]);
    // real_rows may still be null here, which free accepts.
    std::free(m->real_rows);
    std::free(m);
    return nullptr;
  }
  preferHugePages(block, bytes);
  // pointRows receives nothing but the matrix, so the block address has to be in real_rows[0]
  // before the call.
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
    // The block address is read from the table, so the block goes first. Both planes share one
    // block and one table, which leaves nothing separate to free for imag_rows.
    std::free(m->real_rows[0]);
    std::free(m->real_rows);
  }
  std::free(m);
}

Image* new_Image(int image_format, int color_space, int bands, uint32_t rows, uint32_t cols, int data_type,
                 int data_format) {
  // The limit covers the bands together: three complex bands count as six planes. A bad type code
  // is left for new_Matrix to report, and the test for bands > 0 keeps a negative count out of the
  // unsigned product.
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
  // A band count of zero or less leaves image_ptr null and so takes the failure path below.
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
      // Band k was not made, so only the bands before it are released: a failure at k = 2 frees
      // bands 1 and 0.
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
  // The image owns its history, its bands and the band table, so these go before the record that
  // points to them.
  history_freeList(image->history);
  // The test reads k before lowering it, so the unsigned counter ends cleanly: three bands are
  // visited as 2, 1, 0. Empty slots are skipped because delete_Matrix reports null as an error.
  for (uint32_t k = image->bands; k-- > 0;)
    if (image->image_ptr[k] != nullptr) delete_Matrix(image->image_ptr[k]);
  std::free(image->image_ptr);
  std::free(image);
}

Image* duplicate_Image(const Image* image) {
  // Size, type and format of the whole copy come from band 0, so the image must have at least one
  // band.
  const Matrix* band0 = image->image_ptr[0];
  Image* copy = new_Image(image->image_format, image->color_space, static_cast<int>(image->bands), band0->rows,
                          band0->cols, band0->data_type, band0->data_format);
  if (copy == nullptr) return nullptr;
  copyBands(image->image_ptr, copy->image_ptr, image->bands);
  // If the history cannot be copied, history_copy reports it and the duplicate is still returned,
  // with no history.
  history_copy(image, copy);
  return copy;
}

int cast_Image(Image* image, int data_type) {
  // The cast only widens. A float image asked for short returns 0 and stays as it is, so 0 does
  // not by itself mean that memory ran out.
  if (image->image_ptr[0]->data_type >= data_type) return 0;
  // The new bands are gathered in a separate array, so a failure partway can drop them and leave
  // the image unchanged.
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
  // Bands are swapped only after each conversion has its memory; nothing in this loop allocates.
  // The image takes over the new bands, so afterwards only the array that carried them is freed.
  for (uint32_t k = 0; k < image->bands; ++k) {
    delete_Matrix(image->image_ptr[k]);
    image->image_ptr[k] = converted[k];
  }
  std::free(converted);
  return 1;
}


// Only the shape is taken over: the elements start at zero, and cast_Image fills them with
// copy_Matrix.
Matrix* dupType_Matrix(const Matrix* m, int data_type) { return new_Matrix(m->rows, m->cols, data_type, m->data_format); }

Matrix* dupFormat_Matrix(const Matrix* m, int data_format) {
  Matrix* copy = new_Matrix(m->rows, m->cols, m->data_type, data_format);
  if (copy == nullptr) return nullptr;
  // The planes the copy really has: a format code other than COMPLEX makes a REAL matrix.
  size_t planes = (copy->data_format == COMPLEX && m->data_format == REAL) ? 1 : planesOf(copy);
  // Real to complex copies one plane and leaves the imaginary plane at the zeros from new_Matrix;
  // complex to real copies just the real plane; complex to complex copies both.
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
  // The format changes only once the memory is there, so a failed resize leaves the matrix marked
  // REAL. It must precede pointRows, which needs the new format to lay out two planes.
  m->data_format = COMPLEX;
  pointRows(m);
  // realloc does not clear the memory it adds, so the imaginary plane is zeroed here, once
  // pointRows has set imag_rows.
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
  // The imaginary plane is the second half of the block, so shrinking to one plane cuts off just
  // that part and keeps the real values.
  if (!resizeMatrix(m, 1, name)) return 0;
  m->data_format = REAL;
  // Even a shrinking realloc may move the block, so the row pointers are set again.
  pointRows(m);
  return 1;
}

