// Colour-model changes of the library: a three-band image to one luminance band, band 0 of an
// image to a binary image by error diffusion, thresholding or ordered dither, and several
// single-band images joined into one multi-band image.
#include "core/luminance.h"
#include "core/luminance_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "core/history.h"
#include "core/messages.h"
#include "core/limits.h"

namespace {

// The three conversions check their input, build or reuse an image, run a pixel loop and return
// the result, with null as the sign of failure. Gray conversion picks between an in-place integer
// loop for real byte bands and a typed loop that fills a new image. Halftoning prepares its
// threshold and error rows in one switch on the method, then runs a second switch for each row,
// where the dither methods compare pixels with tables built at compile time. Band assembly checks
// the whole list before it allocates, so an early refusal has nothing to release.
constexpr const char* kLuminanceName = "DAXOluminance";
constexpr const char* kHalftoneName = "DAXOhalftone";
constexpr const char* kAssembleName = "assemble_bands";

// Clustered-dot matrices are built from two quadrants as [P Q; Q P].
template <int N> struct DitherMatrix {
  int cell[N][N];
};

// With H = 3 and the 3x3 tables below, cell[0][0] and cell[3][3] both take p[0][0] = 9, while
// cell[0][3] and cell[3][0] take q[0][0] = 8. Equal quadrants thus touch at their corners when the
// matrix is tiled.
template <int H>
constexpr DitherMatrix<2 * H> fromQuadrants(const int (&p)[H][H], const int (&q)[H][H]) {
  // The empty braces zero the cells first; before C++20 a constexpr function may not hold an
  // uninitialized variable.
  DitherMatrix<2 * H> m{};
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < H; ++c) {
      m.cell[r][c] = p[r][c];
      m.cell[r][c + H] = q[r][c];
      m.cell[r + H][c] = q[r][c];
      m.cell[r + H][c + H] = p[r][c];
    }
  return m;
}

// P holds the values 9 to 17 and Q the values 0 to 8, so the pair covers 0 to 17 without a gap.
// That count of 18 is the denominator passed to ditherPixel for this matrix; a changed table must
// keep the two in step.
constexpr int kCluster3P[3][3] = {{9, 11, 10}, {12, 17, 16}, {13, 14, 15}};
constexpr int kCluster3Q[3][3] = {{8, 6, 7}, {5, 0, 1}, {4, 3, 2}};

constexpr int kCluster4P[4][4] = {{18, 20, 19, 16}, {27, 28, 29, 22}, {26, 31, 30, 21}, {23, 25, 24, 17}};
constexpr int kCluster4Q[4][4] = {{13, 11, 12, 15}, {4, 3, 2, 9}, {5, 0, 1, 10}, {8, 6, 7, 14}};

constexpr int kCluster8P[8][8] = {
    {64, 69, 77, 87, 86, 76, 68, 67},         {70, 94, 100, 109, 108, 99, 93, 75},
    {78, 101, 114, 116, 115, 112, 98, 83},    {88, 110, 123, 124, 125, 118, 107, 85},
    {89, 111, 122, 127, 126, 117, 106, 84},   {79, 102, 119, 121, 120, 113, 97, 82},
    {71, 95, 103, 104, 105, 96, 92, 74},      {65, 72, 80, 90, 91, 81, 73, 66}};
constexpr int kCluster8Q[8][8] = {
    {63, 58, 50, 40, 41, 51, 59, 60}, {57, 33, 27, 18, 19, 28, 34, 52}, {49, 26, 13, 11, 12, 15, 29, 44},
    {39, 17, 4, 3, 2, 9, 20, 42},     {38, 16, 5, 0, 1, 10, 21, 43},    {48, 25, 8, 6, 7, 14, 30, 45},
    {56, 32, 24, 23, 22, 31, 35, 53}, {62, 55, 47, 37, 36, 46, 54, 61}};

constexpr DitherMatrix<6> kCluster3 = fromQuadrants(kCluster3P, kCluster3Q);
constexpr DitherMatrix<8> kCluster4 = fromQuadrants(kCluster4P, kCluster4Q);
constexpr DitherMatrix<16> kCluster8 = fromQuadrants(kCluster8P, kCluster8Q);

constexpr DitherMatrix<16> kDither8 = {{
    {1, 235, 59, 219, 15, 231, 55, 215, 2, 232, 56, 216, 12, 228, 52, 212},
    {129, 65, 187, 123, 143, 79, 183, 119, 130, 66, 184, 120, 140, 76, 180, 116},
    {33, 193, 17, 251, 47, 207, 31, 247, 34, 194, 18, 248, 44, 204, 28, 244},
    {161, 97, 145, 81, 175, 111, 159, 95, 162, 98, 146, 82, 172, 108, 156, 92},
    {9, 225, 49, 209, 5, 239, 63, 223, 10, 226, 50, 210, 6, 236, 60, 220},
    {137, 73, 177, 113, 133, 69, 191, 127, 138, 74, 178, 114, 134, 70, 188, 124},
    {41, 201, 25, 241, 37, 197, 21, 255, 42, 202, 26, 242, 38, 198, 22, 252},
    {169, 105, 153, 89, 165, 101, 149, 85, 170, 106, 154, 90, 166, 102, 150, 86},
    {3, 233, 57, 217, 13, 229, 53, 213, 0, 234, 58, 218, 14, 230, 54, 214},
    {131, 67, 185, 121, 141, 77, 181, 117, 128, 64, 186, 122, 142, 78, 182, 118},
    {35, 195, 19, 249, 45, 205, 29, 245, 32, 192, 16, 250, 46, 206, 30, 246},
    {163, 99, 147, 83, 173, 109, 157, 93, 160, 96, 144, 80, 174, 110, 158, 94},
    {11, 227, 51, 211, 7, 237, 61, 221, 8, 224, 48, 208, 4, 238, 62, 222},
    {139, 75, 179, 115, 135, 71, 189, 125, 136, 72, 176, 112, 132, 68, 190, 126},
    {43, 203, 27, 243, 39, 199, 23, 253, 40, 200, 24, 240, 36, 196, 20, 254},
    {171, 107, 155, 91, 167, 103, 151, 87, 168, 104, 152, 88, 164, 100, 148, 84}}};

// Integer luminance truncated toward zero; the weights sum to a hair over 1, so the value is
// limited to the type's range before the conversion.
template <typename T> T truncateTo(double y) {
  // For the integer types used here both limits fit a double exactly. Converting a double outside
  // the target range is undefined behaviour in C++, which is why the limits are applied before the
  // cast.
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  if (!(y >= lo)) y = lo;  // also catches NaN
  if (y > hi) y = hi;
  return static_cast<T>(y);
}

// Walks the pixels as one run of count samples starting at real_rows[0], so the rows of a band
// must lie end to end in memory. All three input bands and the output must hold samples of type T;
// the caller picks T from band 0 alone.
template <typename T> void luminanceOf(const Image* image, Matrix* gray, size_t count) {
  const T* red = reinterpret_cast<const T*>(image->image_ptr[0]->real_rows[0]);
  const T* green = reinterpret_cast<const T*>(image->image_ptr[1]->real_rows[0]);
  const T* blue = reinterpret_cast<const T*>(image->image_ptr[2]->real_rows[0]);
  T* out = reinterpret_cast<T*>(gray->real_rows[0]);
  for (size_t i = 0; i < count; ++i) {
    const double r = red[i], g = green[i], b = blue[i];
    // The byte formula sums in a different order; the order shows in the last bit.
    const double y = std::is_same_v<T, unsigned char> ? ((g * 0.587) + (r * 0.299)) + (b * 0.114)
                                                      : ((r * 0.299) + (b * 0.114)) + (g * 0.587);
    // Floating-point results are stored unlimited, so values outside 0..1 and NaN pass through;
    // the integer types go through truncateTo.
    if constexpr (std::is_floating_point_v<T>)
      out[i] = static_cast<T>(y);
    else
      out[i] = truncateTo<T>(y);
  }
}

// Formats listed here are kept for the halftone result; DAXOhalftone turns every other one into
// PBM.
bool keepsBinaryFormat(int format) {
  return format == PBM || format == PGM || format == TIF || format == RAS || format == ITX || format == BIN;
}

// Seeded from the time and the process id; kept apart from any other generator of the program.
unsigned int nextRandom(std::minstd_rand& generator) { return static_cast<unsigned int>(generator()); }

template <int N> unsigned char ditherPixel(unsigned char input, long maxval, const DitherMatrix<N>& m, int denominator,
                                           uint32_t y, uint32_t x) {
  // The remainders tile the matrix over the image, and the cell is scaled from 0..denominator to
  // 0..maxval + 1 with the fraction cut off. With maxval 255, denominator 18 and cell 9 the level
  // is 256 * 9 / 18 = 128, so input 128 gives 1 and 127 gives 0. A cell of 0 gives level 0, which
  // any input reaches.
  const long level = ((maxval + 1) * m.cell[y % N][x % N]) / denominator;
  return input >= level ? 1 : 0;
}

}  // namespace

namespace daxo {

// The byte formula without floating point where it can: 587 g + 299 r + 114 b over 1000 is the
// exact luminance, and the doubles differ from it by far less than a thousandth. So unless the
// exact value is a whole number (where the doubles may fall just below it) its whole part is the
// truncated double result.
void byteLuminance(const unsigned char* red, const unsigned char* green, const unsigned char* blue,
                   unsigned char* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The three samples are read before out[i] is written, which is what lets out be the red row
    // itself.
    const unsigned r = red[i], g = green[i], b = blue[i];
    // The largest sum is 255 * 1000 = 255000, far inside 32 bits. For r = 10, g = 20, b = 30 it is
    // 11740 + 2990 + 3420 = 18150, and the pixel becomes 18.
    const uint32_t sum = 587 * g + 299 * r + 114 * b;
    uint32_t whole = sum / 1000;
    // Every pixel with r = g = b lands here, because the weights add up to 1000. The double
    // formula then decides, in the same order of addition as luminanceOf uses for bytes, so both
    // paths agree to the last bit.
    if (whole * 1000 == sum) {
      const double y = ((g * 0.587) + (r * 0.299)) + (b * 0.114);
      // The limit of 255 keeps a rounding excess on white from leaving the byte range.
      whole = static_cast<uint32_t>(std::min(y, 255.0));
    }
    out[i] = static_cast<unsigned char>(whole);
  }
}

void announceLuminance() {
  // Depends on the notice switch and not on verbose_DAXO, so setQuiet_DAXO does not silence it.
  if (noticesOn_DAXO()) fprintf(stdout, "%s: performing RGB -> luminance transform.\n", kLuminanceName);
}

}  // namespace daxo

Image* DAXOluminance(Image* image) {
  if (image == nullptr) {
    reportError_DAXO(kLuminanceName, "NULL pointer passed.\n");
    return nullptr;
  }
  if (image->bands != 3 || image->image_ptr == nullptr) {
    fprintf(stderr, "Error: Your input image must have three color bands\n");
    delete_Image(image);
    return nullptr;
  }
  Matrix* band0 = image->image_ptr[0];
  // Widening rows before the multiplication keeps the product from wrapping in 32 bits.
  const size_t count = static_cast<size_t>(band0->rows) * band0->cols;
  if (band0->data_type == DAXO_BYTE && band0->data_format == REAL) {
    // Each pixel's luminance goes where its red sample was: no second picture is made.
    daxo::announceLuminance();
    unsigned char* red = band0->real_rows[0];
    daxo::byteLuminance(red, image->image_ptr[1]->real_rows[0], image->image_ptr[2]->real_rows[0], red, count);
    // The bands are cropped after the loop, since byteLuminance still reads green and blue.
    cropBands_Image(image, 2);
    image->image_format = PGM;
    image->color_space = GRAY_SCALE;
    history_freeList(image->history);
    // Clearing the pointer keeps the image from referring to the list just freed.
    image->history = nullptr;
    return image;
  }
  // The new band takes type and format from band 0, so the typed loop below writes samples of the
  // size it reads.
  Image* gray = new_Image(PGM, GRAY_SCALE, 1, band0->rows, band0->cols, band0->data_type, band0->data_format);
  if (gray == nullptr) {
    delete_Image(image);
    return nullptr;
  }
  daxo::announceLuminance();
  Matrix* out = gray->image_ptr[0];
  switch (band0->data_type) {
    case DAXO_BYTE: luminanceOf<unsigned char>(image, out, count); break;
    case DAXO_SHORT: luminanceOf<int16_t>(image, out, count); break;
    case DAXO_INTEGER: luminanceOf<int32_t>(image, out, count); break;
    case DAXO_FLOAT: luminanceOf<float>(image, out, count); break;
    case DAXO_DOUBLE: luminanceOf<double>(image, out, count); break;
  }
  delete_Image(image);
  return gray;
}

Image* DAXOhalftone(Image* image, int method, long maxval, float fraction, int retain, int verbose) {
  if (image == nullptr || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO(kHalftoneName, "NULL pointer passed.\n");
    return nullptr;
  }
  // Error diffusion divides by maxval; a non-positive one has no meaning.
  if (method == 1 && maxval <= 0) {
    fprintf(stderr, "%s: maxval must be at least 1, got %ld.\n", kHalftoneName, maxval);
    if (!retain) delete_Image(image);
    return nullptr;
  }
  // Pixels are read through real_rows one byte each, so band 0 must hold real byte data.
  const Matrix* input = image->image_ptr[0];
  const uint32_t rows = input->rows, cols = input->cols;
  int format = image->image_format;
  if (!keepsBinaryFormat(format)) {
    format = PBM;
    if (verbose) fprintf(stderr, "\n%s: casting image to format that supports binary images - (PBM).\n", kHalftoneName);
  }
  Image* binary = new_Image(format, BINARY, 1, rows, cols, DAXO_BYTE, REAL);
  if (binary == nullptr) {
    if (!retain) delete_Image(image);
    return nullptr;
  }
  unsigned char** out = binary->image_ptr[0]->real_rows;
  unsigned char** in = input->real_rows;

  // These outlive the row loop because error diffusion carries its rounding errors and its
  // direction from one row to the next.
  std::vector<long> errorsThis, errorsNext;
  long threshold = 0;
  bool leftToRight = true;
  switch (method) {
    case 1: {
      if (verbose) fprintf(stderr, "%s: performing boustrophedonic Floyd-Steinberg error diffusion.\n\n", kHalftoneName);
      // Column x uses index x + 1, and the two extra entries take the errors pushed past the left
      // and right edges. No pixel then needs an edge test.
      errorsThis.assign(static_cast<size_t>(cols) + 2, 0);
      errorsNext.assign(static_cast<size_t>(cols) + 2, 0);
      std::minstd_rand generator(static_cast<unsigned int>(time(nullptr)) ^ static_cast<unsigned int>(getpid()));
      // The first row starts with small random errors from -128 to 127, in units where 1024 is
      // full white, which breaks up regular patterns at the top. Two runs on the same image can
      // therefore differ.
      for (long& e : errorsThis) e = (static_cast<long>(nextRandom(generator) % 1024) - 512) / 4;
      // Same scale as the errors: a fraction of 0.5 gives 512.
      threshold = static_cast<long>(1024 * fraction);
      break;
    }
    case 2:
      // Adding just under 1 rounds up: maxval 255 and fraction 0.5 give 127.5, then 128.499999,
      // then 128, so pixels of at least 128 become 1.
      threshold = static_cast<long>(maxval * fraction + 0.999999);
      if (verbose) {
        fprintf(stderr, "%s: performing simple thresholding operation.\n", kHalftoneName);
        fprintf(stderr, "%s: threshold level - %ld.\n\n", kHalftoneName, threshold);
      }
      break;
    case 3: case 4: case 5: case 6: break;
    default: fprintf(stderr, "%s: can't happen... but apparently something did?!?\n", kHalftoneName); break;
  }

  for (uint32_t y = 0; y < rows; ++y) {
    switch (method) {
      case 1: {
        // After the swap below this buffer still holds the errors of the row just finished, so it
        // is cleared before the new row adds to it.
        std::fill(errorsNext.begin(), errorsNext.end(), 0);
        long* e = errorsThis.data();
        long* f = errorsNext.data();
        for (uint32_t step = 0; step < cols; ++step) {
          const uint32_t x = leftToRight ? step : cols - 1 - step;
          // Scales the pixel to 0..1024 and adds the error its neighbours left. With maxval 255,
          // fraction 0.5 and no error, input 128 becomes 514: the output is 1 and s becomes 514 -
          // 512 - 512 = -510. The next pixel in the row receives 7 * -510 / 16 = -223, so a second
          // 128 drops to 291 and gives 0.
          long s = (static_cast<long>(in[y][x]) * 1024) / maxval + e[x + 1];
          if (s < threshold) {
            out[y][x] = 0;
          } else {
            out[y][x] = 1;
            s = s - threshold - 512;
          }
          // The weights 7, 3, 5 and 1 over 16 go to the next pixel in the walking direction, then
          // behind, below and ahead in the next row. A row walked right to left needs the mirrored
          // offsets, otherwise errors would reach pixels already written.
          if (leftToRight) {
            e[x + 2] += 7 * s / 16;
            f[x] += 3 * s / 16;
            f[x + 1] += 5 * s / 16;
            f[x + 2] += s / 16;
          } else {
            e[x] += 7 * s / 16;
            f[x + 2] += 3 * s / 16;
            f[x + 1] += 5 * s / 16;
            f[x] += s / 16;
          }
        }
        errorsThis.swap(errorsNext);
        leftToRight = !leftToRight;
        break;
      }
      case 2:
        for (uint32_t x = 0; x < cols; ++x) out[y][x] = in[y][x] >= threshold ? 1 : 0;
        break;
      case 3:
        for (uint32_t x = 0; x < cols; ++x) out[y][x] = ditherPixel(in[y][x], maxval, kDither8, 256, y, x);
        break;
      case 4:
        for (uint32_t x = 0; x < cols; ++x) out[y][x] = ditherPixel(in[y][x], maxval, kCluster3, 18, y, x);
        break;
      case 5:
        for (uint32_t x = 0; x < cols; ++x) out[y][x] = ditherPixel(in[y][x], maxval, kCluster4, 32, y, x);
        break;
      case 6:
        for (uint32_t x = 0; x < cols; ++x) out[y][x] = ditherPixel(in[y][x], maxval, kCluster8, 128, y, x);
        break;
      default: fprintf(stderr, "%s: can't happen... but apparently something did?!?\n", kHalftoneName); break;
    }
  }
  // The input goes last, as the loop reads its rows through in.
  if (!retain) delete_Image(image);
  return binary;
}

Image* assemble_bands(Image* const* images, int count) {
  if (images == nullptr || count < 1) {
    reportError_DAXO(kAssembleName, "No input images.\n");
    return nullptr;
  }
  // Starts as COMPLEX and falls to REAL at the first band that is not complex, so one real input
  // among complex ones makes the whole result real.
  int dataFormat = COMPLEX;
  for (int i = 0; i < count; ++i) {
    if (images[i] == nullptr || images[i]->image_ptr == nullptr || images[i]->image_ptr[0] == nullptr) {
      reportError_DAXO(kAssembleName, "Too few input images %d.  %d needed.\n", i + 1, count);
      return nullptr;
    }
    const Matrix* band0 = images[i]->image_ptr[0];
    if (band0->data_format != COMPLEX) dataFormat = REAL;
    // At i = 0 the test above has already shown that images[0] and its band exist.
    const Matrix* first = images[0]->image_ptr[0];
    if (band0->rows != first->rows || band0->cols != first->cols) {
      reportError_DAXO(kAssembleName, "Input images must be of identical size.\n");
      reportError_DAXO(kAssembleName, "Try resizing your images.\n");
      return nullptr;
    }
  }
  const Matrix* first = images[0]->image_ptr[0];
  // A complex pixel counts as two values per band against the limit.
  if (!daxo::withinPixelLimit(kAssembleName, first->rows, first->cols,
                              static_cast<uint64_t>(count) * (dataFormat == COMPLEX ? 2 : 1)))
    return nullptr;
  auto* result = static_cast<Image*>(std::calloc(1, sizeof(Image)));
  auto* bands = static_cast<Matrix**>(std::calloc(static_cast<size_t>(count), sizeof(Matrix*)));
  if (result == nullptr || bands == nullptr) {
    reportError_DAXO(kAssembleName, "Unable to allocate memory.\n");
    std::free(bands);
    std::free(result);
    return nullptr;
  }
  result->bands = static_cast<uint32_t>(count);
  result->image_ptr = bands;
  result->history = nullptr;
  if (count == 3) {
    result->image_format = PPM;
    result->color_space = RGB;
  } else {
    result->image_format = ZUM;
    result->color_space = GRAY_SCALE;
  }
  for (int i = 0; i < count; ++i) {
    // Extra bands do not stop the assembly, yet reportError_DAXO raises the error count, so a
    // caller comparing errorsReported_DAXO before and after sees it despite a valid result.
    if (images[i]->bands > 1) {
      reportError_DAXO(kAssembleName, "Input image %d of %d has more than one band.\n", i, count);
      reportError_DAXO(kAssembleName, "Ignoring all but band 0.\n");
    }
    bands[i] = dupFormat_Matrix(images[i]->image_ptr[0], dataFormat);
    if (bands[i] == nullptr) {
      // Bands from i on are still null from calloc, so just the copies below i are deleted, then
      // the two blocks.
      for (int j = i - 1; j >= 0; --j) delete_Matrix(bands[j]);
      std::free(bands);
      std::free(result);
      return nullptr;
    }
  }
  const DataType types[1] = {DAXO_INTEGER};
  // The history entry receives a type and an address for each value; a 32-bit variable is used to
  // match DAXO_INTEGER.
  const int32_t bandCount = count;
  const void* values[1] = {&bandCount};
  HistoryEntry* entry = history_newEntry(HIST_BAND_ASSEMBLY, 1, types, values);
  if (entry == nullptr) {
    reportError_DAXO(kAssembleName, "Unable to allocate memory.\n");
    // By now every band is filled, so delete_Image can release the whole result.
    delete_Image(result);
    return nullptr;
  }
  history_add(result, entry);
  return result;
}
