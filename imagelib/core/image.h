// The Image and Matrix records, their enumerations and the operations that create, free,
// copy and convert them.
#pragma once

#include "core/api.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

DAXO_BEGIN_DECLS

typedef struct HistoryEntry HistoryEntry;
typedef struct Matrix Matrix;
typedef struct Image Image;

// Numeric values are stored in files and compared by order: never renumber.
DAXO_ENUM32(DataType) { DAXO_BYTE = 0, DAXO_SHORT = 1, DAXO_INTEGER = 2, DAXO_FLOAT = 3, DAXO_DOUBLE = 4 };
DAXO_ENUM32(DataFormat) { REAL = 0, COMPLEX = 1 };
DAXO_ENUM32(ColorSpace) { BINARY = 0, GRAY_SCALE, RGB, HSL, HSV, SCT, CCT, LUV, LAB, XYZ };

// Every image format value in value order, each with the module that serves it: a FormatModule
// defined in the format's own file, which tells its name, how files of it are identified, read
// and written, and for codecs how their streams are coded. A new format is its file and one line
// here, appended at the end (the values are stored in files).
#define DAXO_FORMAT_TABLE(X) \
  X(PBM, kPbmFormat)         /*  0 */ \
  X(PGM, kPgmFormat)         /*  1 */ \
  X(PPM, kPpmFormat)         /*  2 */ \
  X(EPS, kEpsFormat)         /*  3 */ \
  X(TIF, kTiffFormat)        /*  4 */ \
  X(GIF, kGifFormat)         /*  5 */ \
  X(RAS, kRasFormat)         /*  6 */ \
  X(ITX, kItexFormat)        /*  7 */ \
  X(IRIS, kIrisFormat)       /*  8 */ \
  X(CCC, kCccFormat)         /*  9 */ \
  X(BIN, kBinFormat)         /* 10 */ \
  X(ZUM, kZumFormat)         /* 11 */ \
  X(GLR, kGlrFormat)         /* 12 */ \
  X(BTC, kBtcFormat)         /* 13 */ \
  X(BRC, kBrcFormat)         /* 14 */ \
  X(HUF, kHufFormat)         /* 15 */ \
  X(ZVL, kZvlFormat)         /* 16 */ \
  X(ARITH, kArithFormat)     /* 17 */ \
  X(BTC2, kBtc2Format)       /* 18 */ \
  X(BTC3, kBtc3Format)       /* 19 */ \
  X(DPC, kDpcFormat)         /* 20 */ \
  X(ZON, kZonFormat)         /* 21 */ \
  X(ZON2, kZon2Format)       /* 22 */ \
  X(SAFVR, kSafvrFormat)     /* 23 */ \
  X(JPG, kJpegFormat)        /* 24 */ \
  X(WVQ, kWvqFormat)         /* 25 */ \
  X(FRA, kFraFormat)         /* 26 */ \
  X(VQ, kVqFormat)           /* 27 */ \
  /* a new format: one line above this one */

#define DAXO_FORMAT_VALUE(format, module) format,
#define DAXO_FORMAT_ONE(format, module) +1
DAXO_ENUM32(ImageFormat) { DAXO_FORMAT_TABLE(DAXO_FORMAT_VALUE) };
#ifdef __cplusplus
constexpr int kImageFormatCount = 0 DAXO_FORMAT_TABLE(DAXO_FORMAT_ONE);
#else
enum { kImageFormatCount = 0 DAXO_FORMAT_TABLE(DAXO_FORMAT_ONE) };
#endif
#undef DAXO_FORMAT_ONE
#undef DAXO_FORMAT_VALUE
#ifndef __cplusplus
typedef enum DataType DataType;
typedef enum DataFormat DataFormat;
typedef enum ColorSpace ColorSpace;
typedef enum ImageFormat ImageFormat;
#endif

// Element rows: real_rows[i] points to element i * cols of the matrix's one element block, for
// rows * (1 + data_format) entries; imag_rows = real_rows + rows for COMPLEX, else null.
struct Matrix {
  DataType data_type;
  DataFormat data_format;
  uint32_t rows;
  uint32_t cols;
  unsigned char** real_rows;
  unsigned char** imag_rows;
};

struct Image {
  ImageFormat image_format;
  ColorSpace color_space;
  uint32_t bands;
  Matrix** image_ptr;
  HistoryEntry* history;
};

// Names and sizes. The names are static text, never freed.
const char* dataTypeName(int type);          // returns "DAXO_BYTE" ...; "unknown" outside 0..4
const char* dataFormatName(int format);      // returns "REAL", "COMPLEX"
const char* colorSpaceName(int space);       // returns "BINARY", "GRAY_SCALE", ... "XYZ"
const char* colorSpaceShortName(int space);  // returns "BINARY", "GRAYSCALE", "RGB" (the dialogues' table)
extern const char* const kCompressedExtensions[14];  // "btc", "btc2", ... "vq" in table order
size_t dataTypeSize(int type);               // returns 1, 2, 4, 4, 8; 0 outside 0..4

// Core operations. Failures are reported with the routine's name and return null or 0.
// Returns a new zero-filled image with its bands, owned by the caller (delete_Image), or null.
Image* new_Image(int image_format, int color_space, int bands, uint32_t rows, uint32_t cols,
                 int data_type, int data_format);
// Frees the image with its bands and history. Returns nothing.
void delete_Image(Image* image);
// Returns a new copy of the image, bands and history, owned by the caller; null on failure.
Image* duplicate_Image(const Image* image);
// Promotes every band to data_type in place. Returns 1 when it converted, 0 when the image was
// already as wide or a matrix could not be made (the image is then unchanged).
int cast_Image(Image* image, int data_type);
// Returns a new zero-filled matrix owned by the caller (delete_Matrix), or null.
Matrix* new_Matrix(uint32_t rows, uint32_t cols, int data_type, int data_format);
// Frees the matrix with its rows and element block. Returns nothing.
void delete_Matrix(Matrix* matrix);
// Converts the source's elements into the destination's type. Returns 1, or 0 when the sizes differ.
int copy_Matrix(const Matrix* source, Matrix* destination);
// Copies the element block byte for byte. Returns 1, or 0 when size, type or format differ.
int fastCopy_Matrix(const Matrix* source, Matrix* destination);
// Copies count bands into the destination's own matrices. Returns nothing.
void copyBands(Matrix* const* source, Matrix* const* destination, uint32_t count);
// Converts count elements by the library's conversion rule into the caller's destination.
// Returns nothing.
void castVector(const void* source, void* destination, size_t count, int source_type, int destination_type);
// Returns a new zero-filled matrix of the same size and format in data_type, owned by the caller; null on failure.
Matrix* dupType_Matrix(const Matrix* matrix, int data_type);
// Returns a new copy of the matrix in data_format, owned by the caller; null on failure.
Matrix* dupFormat_Matrix(const Matrix* matrix, int data_format);
// Give the matrix an imaginary plane of zeros / drop it, in place. Return 1, or 0 after a message.
int makeComplex_Matrix(Matrix* matrix, int verbose);
int makeReal_Matrix(Matrix* matrix, int verbose);
// Prints the elements on the error stream. Returns nothing.
void print_Matrix(const Matrix* matrix);

// Record layer.
// Copies the source's bands (converted) and history into the destination. Returns 1, or 0 when
// the destination has fewer bands or a band's size differs.
int copy_Image(const Image* source, Image* destination);
// Removes and frees the last n bands. Returns the former band count, or 0 when there are not n.
int cropBands_Image(Image* image, uint32_t n);
// Store each band's minimum / maximum into the caller's array. Return 1, or 0 after a message.
int findMinVal_Image(const Image* image, double* values);
int findMaxVal_Image(const Image* image, double* values);
// Per band min/max of the real plane (and of the imaginary plane for COMPLEX), then the overall
// min/max. Returns a malloc'ed array the caller frees with free(), or null.
float* getDataRange_Image(const Image* image);
int makeComplex_Image(Image* image);  // makeComplex_Matrix on every band; returns the band count
int makeReal_Image(Image* image);     // makeReal_Matrix on every band; returns the band count
// Absolute values in place: of count elements / of a matrix / of every band. Return 1, or 0 for
// an unknown data type.
int absVector(void* vector, size_t count, int data_type);
int abs_Matrix(Matrix* matrix);
int abs_Image(Image* image);
// Prints count elements to stream, one a line. Returns 1, or 0 for an unknown data type.
int printVector(FILE* stream, const void* vector, size_t count, int data_type);
// Converts a COMPLEX matrix to polar form (direction 1) or back. Returns the matrix holding the
// result (a new one for integer matrices, which are freed), owned by the caller; null, with the
// matrix freed, for a REAL one.
Matrix* rect2pol_Matrix(Matrix* matrix, int direction);
// Validates a paste of source into destination at (row, col): returns 1 when it fits, 0 otherwise.
int paste_Matrix(const Matrix* source, const Matrix* destination, uint32_t row_offset, uint32_t col_offset);
// Band export. unloadvec: per_pixel 0 gives one vector per band (bands vectors of rows*cols),
// per_pixel 1 one vector per pixel (rows*cols vectors of bands values). Returns malloc'ed arrays
// in a malloc'ed outer array, owned by the caller (freeVectors_DAXO); null on failure.
void** unloadvec(const Image* image, int data_type, int per_pixel);
// Frees count vectors and their outer array. Returns nothing.
void freeVectors_DAXO(void** vectors, size_t count);
// Returns one row-pointer matrix per band, converted to data_type, owned by the caller
// (freeMatrices_DAXO); null on failure.
void*** unloadmat(const Image* image, int data_type);
// Frees what unloadmat returned. Returns nothing.
void freeMatrices_DAXO(void*** matrices, uint32_t bands);
// Band import: replaces every band's element block with the caller's vectors (taken in
// ownership when per_pixel is 0, copied when per_pixel is 1), updating rows, cols and data type.
// Returns 1, or 0 after a message.
int uploadImage(Image* image, void** vectors, uint32_t bands, uint32_t rows, uint32_t cols,
                int data_type, int per_pixel);

DAXO_END_DECLS

#ifdef __cplusplus
static_assert(PBM == 0 && ZUM == 11 && JPG == 24 && VQ == 27, "format values are stored in files");

// Typed views of a row: elementRow<float>(m, r)[c].
template <typename T> inline T* elementRow(const Matrix* m, uint32_t r) { return reinterpret_cast<T*>(m->real_rows[r]); }
template <typename T> inline T* imagRow(const Matrix* m, uint32_t r) { return reinterpret_cast<T*>(m->imag_rows[r]); }
#endif
