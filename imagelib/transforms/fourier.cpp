// The Fourier block transform and its inverse: a radix-2 FFT along the rows of each block and
// then along its columns. The forward transform uses e^(+2 pi i (ux + vy) / B) without scaling,
// the inverse e^(-2 pi i (ux + vy) / B) and 1 / B^2; both negate the pixels whose row plus column
// is odd, so that the zero frequency sits in the middle of each block.
#include <cmath>
#include <complex>
#include <cstdio>

#include "core/history.h"
#include "core/messages.h"
#include "core/elements.h"
#include "core/limits.h"
#include "transforms/transforms.h"

namespace {

using daxo::Scratch;
using Complex = std::complex<double>;

// The tables of one block size: bit-reversed positions and the twiddles e^(sign 2 pi i k / B).
class BlockFft {
 public:
  // B_ is declared first, so it is set before the members sized from it. When an allocation fails
  // the tables stay unfilled and ok() is false, so callers test ok() before at() or
  // transformBlock(). sign is +1 for the forward transform and -1 for the inverse.
  BlockFft(int B, int sign)
      : B_(static_cast<size_t>(B)), reversed_(B_), twiddles_(B_ / 2 + 1), line_(B_), block_(B_ * B_) {
    if (!ok()) return;
    int bits = 0;
    while ((size_t{1} << bits) < B_) ++bits;
    // Mirrors the low bits of i. With B = 8 (bits = 3), i = 1 (001) gives 4 (100), i = 3 (011)
    // gives 6 (110), and i = 2 (010) stays 2.
    for (size_t i = 0; i < B_; ++i) {
      size_t r = 0;
      for (int b = 0; b < bits; ++b)
        if (i & (size_t{1} << b)) r |= size_t{1} << (bits - 1 - b);
      reversed_[i] = r;
    }
    const double pi = std::acos(-1.0);
    // One table serves all stages of transformLine: its index j * step stays below B / 2, because
    // j < half and step = B / (2 * half).
    for (size_t k = 0; k < B_ / 2 + 1; ++k) twiddles_[k] = std::polar(1.0, sign * 2.0 * pi * k / B_);
  }
  bool ok() const { return reversed_.ok() && twiddles_.ok() && line_.ok() && block_.ok(); }
  // Gives the tables up before the object is destroyed; inverse_fft does this just before it ends
  // the program.
  void release() {
    reversed_.reset();
    twiddles_.reset();
    line_.reset();
    block_.reset();
  }
  // Row y, column x of the working block. Callers fill the whole block through it, call
  // transformBlock, then read the results from the same places.
  Complex& at(size_t y, size_t x) const { return block_[y * B_ + x]; }

  // The two-dimensional transform of the block, in place.
  void transformBlock() const {
    // A row is contiguous (stride 1), while a column starts at block_[x] and steps by B_. Both
    // passes go through the single buffer line_, so one object can not transform two lines or
    // blocks at the same time.
    for (size_t y = 0; y < B_; ++y) transformLine(&block_[y * B_], 1);
    for (size_t x = 0; x < B_; ++x) transformLine(&block_[x], B_);
  }

 private:
  // B values at data[0], data[stride], ...
  void transformLine(Complex* data, size_t stride) const {
    // Placing the input in bit-reversed order lets the stages below work in place in line_ and
    // leave the result in natural order.
    for (size_t i = 0; i < B_; ++i) line_[reversed_[i]] = data[i * stride];
    // Each stage joins pairs of finished transforms of length half into one of length 2 * half.
    // With B = 8, half runs 1, 2, 4 and step 4, 2, 1, so twiddles_[j * step] is e^(sign 2 pi i j /
    // (2 * half)).
    for (size_t half = 1; half < B_; half *= 2) {
      const size_t step = B_ / (2 * half);
      for (size_t start = 0; start < B_; start += 2 * half)
        for (size_t j = 0; j < half; ++j) {
          const Complex t = twiddles_[j * step] * line_[start + j + half];
          // The upper value is written first because it needs line_[start + j] before the next
          // line adds t to it.
          line_[start + j + half] = line_[start + j] - t;
          line_[start + j] += t;
        }
    }
    for (size_t i = 0; i < B_; ++i) data[i * stride] = line_[i];
  }

  size_t B_;
  Scratch<size_t> reversed_;
  Scratch<Complex> twiddles_;
  Scratch<Complex> line_;
  Scratch<Complex> block_;
};

// A factor of (-1)^(row + col) on the pixels moves the spectrum by B / 2 in both directions. The
// forward transform applies it before transforming and the inverse applies it again afterwards,
// which cancels it. Image coordinates serve as well as block ones: for B of 2 or more, block
// origins are even.
double checkerboard(size_t row, size_t col) { return (row + col) % 2 == 0 ? 1.0 : -1.0; }

// The smallest multiple of B that is not below n: with B = 4, 10 gives 13 / 4 * 4 = 12, and 12
// stays 12.
size_t roundUp(size_t n, size_t B) { return (n + B - 1) / B * B; }

// An image with bands and a power-of-two block size; false after a message.
bool acceptable(const Image* image, int B, const char* name) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr) {
    reportError_DAXO(name, "NULL pointer passed.\n");
    return false;
  }
  if (!daxo::isPowerOfTwo(B)) {
    reportError_DAXO(name, "block size %d is not a power of two; image unchanged\n", B);
    return false;
  }
  return true;
}

}  // namespace

Image* fft_transform(Image* image, int B) {
  const char* name = "fft_transform";
  if (!acceptable(image, B, name)) return nullptr;
  const Matrix* band0 = image->image_ptr[0];
  const size_t rows = band0->rows, cols = band0->cols;
  const size_t paddedRows = roundUp(rows, static_cast<size_t>(B)), paddedCols = roundUp(cols, static_cast<size_t>(B));
  size_t bytes = 0;
  // new_Image takes 32-bit sizes, so the padded sizes are tested before the casts below could cut
  // them. The element size counts two floats per pixel, one for the real and one for the imaginary
  // plane.
  if (paddedRows > UINT32_MAX || paddedCols > UINT32_MAX ||
      !daxo::checkRaster(name, "the padded image", paddedRows, paddedCols, image->bands, 2 * sizeof(float), &bytes)) {
    reportError_DAXO(name, "%zu x %zu blocks of %d x %d can not be transformed; image unchanged\n", paddedRows / B,
                     paddedCols / B, B, B);
    return nullptr;
  }
  BlockFft fft(B, +1);
  if (!fft.ok()) {
    reportError_DAXO(name, "not enough memory for %d x %d blocks; image unchanged\n", B, B);
    return nullptr;
  }
  if (paddedRows != rows || paddedCols != cols) std::printf("\nZero padding... \n");
  // The result is a separate image, so a failure up to here leaves the input untouched.
  Image* result = new_Image(image->image_format, image->color_space, static_cast<int>(image->bands),
                            static_cast<uint32_t>(paddedRows), static_cast<uint32_t>(paddedCols), DAXO_FLOAT, COMPLEX);
  if (result == nullptr) {
    reportError_DAXO(name, "could not allocate the transformed image; image unchanged\n");
    return nullptr;
  }
  // Every band is transformed, whatever the band count; an imaginary plane of the input is taken
  // in as the imaginary part of each pixel.
  const size_t size = static_cast<size_t>(B);
  for (uint32_t k = 0; k < image->bands; ++k) {
    const Matrix* in = image->image_ptr[k];
    Matrix* out = result->image_ptr[k];
    const bool complexIn = in->data_format == COMPLEX;
    for (size_t r0 = 0; r0 < paddedRows; r0 += size)
      for (size_t c0 = 0; c0 < paddedCols; c0 += size) {
        for (size_t y = 0; y < size; ++y)
          for (size_t x = 0; x < size; ++x) {
            // r and c are positions in the padded image. Those beyond the input keep the value 0,
            // and the test must come before the load, since r * cols + c would otherwise address
            // another pixel or run past the band.
            const size_t r = r0 + y, c = c0 + x;
            Complex value = 0;
            if (r < rows && c < cols)
              value = Complex(daxo::loadElement(in, 0, r * cols + c),
                              complexIn ? daxo::loadElement(in, 1, r * cols + c) : 0.0);
            fft.at(y, x) = checkerboard(r, c) * value;
          }
        fft.transformBlock();
        for (size_t y = 0; y < size; ++y)
          for (size_t x = 0; x < size; ++x) {
            // The output index uses paddedCols, the input index above cols; the two differ as soon
            // as columns are padded.
            const size_t at = (r0 + y) * paddedCols + c0 + x;
            daxo::storeElement(out, 0, at, fft.at(y, x).real());
            daxo::storeElement(out, 1, at, fft.at(y, x).imag());
          }
      }
  }
  std::fflush(stdout);
  // The history has to be copied before the input is deleted. From then on the caller's old
  // pointer is invalid and only the returned image may be used.
  history_copy(image, result);
  delete_Image(image);
  return result;
}

Image* inverse_fft(Image* image, int B) {
  const char* name = "inverse_fft";
  if (!acceptable(image, B, name)) return nullptr;
  const Matrix* band0 = image->image_ptr[0];
  const size_t rows = band0->rows, cols = band0->cols, size = static_cast<size_t>(B);
  // This also refuses an image with no rows or columns, which the remainder test below would let
  // through, as 0 % size is 0.
  if (rows < size || cols < size) {
    std::fprintf(stderr, "inverse_fft: blocksize larger than image!\n");
    return nullptr;
  }
  if (rows % size != 0 || cols % size != 0) {
    reportError_DAXO(name, "%zu x %zu image is not a whole number of %d x %d blocks; image unchanged\n", rows, cols, B,
                     B);
    return nullptr;
  }
  // The tables are allocated before the bands are changed, so running out of memory here leaves
  // the image as it was.
  BlockFft fft(B, -1);
  if (!fft.ok()) {
    reportError_DAXO(name, "not enough memory for %d x %d blocks; image unchanged\n", B, B);
    return nullptr;
  }
  std::printf("Performing the inverse FFT\n");
  std::fflush(stdout);
  // Remembered from band 0, so that a failed cast below can take the added imaginary planes away
  // again.
  const bool wasReal = band0->data_format == REAL;
  // The block loop reads plane 1 of each band, so real bands need an imaginary plane first.
  if (wasReal)
    for (uint32_t k = 0; k < image->bands; ++k)
      if (makeComplex_Matrix(image->image_ptr[k], 0) == 0) {
        fft.release();
        std::fprintf(stderr, "inverse_fft: makeComplex_Matrix failed!\n");
        exit_DAXO(1);
      }
  // The scaled results are fractions, which the types below DAXO_FLOAT are widened to hold.
  if (image->image_ptr[0]->data_type < DAXO_FLOAT) {
    if (cast_Image(image, DAXO_FLOAT) == 0) {
      if (wasReal)
        for (uint32_t k = 0; k < image->bands; ++k) makeReal_Matrix(image->image_ptr[k], 0);
      reportError_DAXO(name, "not enough memory to convert the bands to DAXO_FLOAT; image unchanged\n");
      return nullptr;
    }
    reportText_DAXO("Input image boosted to FLOAT\n");
  }
  // The row and the column pass each gain a factor B, so a round trip needs 1 / B^2: 1 / 64 for B
  // = 8. The cast comes before the product because B * B can overflow an int, as it does for B =
  // 65536.
  const double scale = 1.0 / (static_cast<double>(B) * B);
  for (uint32_t k = 0; k < image->bands; ++k) {
    Matrix* band = image->image_ptr[k];
    for (size_t r0 = 0; r0 < rows; r0 += size)
      for (size_t c0 = 0; c0 < cols; c0 += size) {
        for (size_t y = 0; y < size; ++y)
          for (size_t x = 0; x < size; ++x) {
            const size_t at = (r0 + y) * cols + c0 + x;
            fft.at(y, x) = Complex(daxo::loadElement(band, 0, at), daxo::loadElement(band, 1, at));
          }
        fft.transformBlock();
        // Writing back over the source is possible because the whole block was loaded before this
        // point and blocks do not overlap. Only the real part is stored; plane 1 still holds input
        // values.
        for (size_t y = 0; y < size; ++y)
          for (size_t x = 0; x < size; ++x)
            daxo::storeElement(band, 0, (r0 + y) * cols + c0 + x,
                               checkerboard(r0 + y, c0 + x) * scale * fft.at(y, x).real());
      }
  }
  // The imaginary planes go only after the last block has been read.
  for (uint32_t k = 0; k < image->bands; ++k) makeReal_Matrix(image->image_ptr[k], 1);
  return image;
}
