// The Fourier block transform and its inverse: padding, the checkerboard that centres the zero
// frequency, the sign of the exponent, every band restored, complex input and the refusals.
#include <cmath>

#include "pictures.h"

namespace {

using namespace transforms_test;

// A 10 x 10 picture needs three blocks of 4 in each direction, so the result is 12 x 12. The sum
// over a block of sixteen ones is 16, and the checkerboard moves that zero-frequency value from
// the block's corner to (2, 2).
TEST(Fourier, TenByTenIsPaddedAndAConstantBlockPeaksInItsMiddle) {
  Image* image = picture(1, 10, 10, DAXO_BYTE, [](uint32_t, uint32_t, uint32_t) { return 1.0; });
  Image* result = nullptr;
  Output o = capture([&] { result = fft_transform(image, 4); });
  EXPECT_EQ(o.out, "\nZero padding... \n");
  ASSERT_NE(result, nullptr);
  const Matrix* band = result->image_ptr[0];
  EXPECT_EQ(band->rows, 12u);
  EXPECT_EQ(band->cols, 12u);
  EXPECT_EQ(band->data_type, DAXO_FLOAT);
  EXPECT_EQ(band->data_format, COMPLEX);
  // The four blocks that lie wholly inside the 10 x 10 ones.
  for (uint32_t r0 : {0u, 4u})
    for (uint32_t c0 : {0u, 4u})
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
          EXPECT_NEAR(at(band, r0 + y, c0 + x, 0), y == 2 && x == 2 ? 16.0 : 0.0, 1e-4) << r0 + y << "," << c0 + x;
          EXPECT_NEAR(at(band, r0 + y, c0 + x, 1), 0.0, 1e-4);
        }
  // Just the result is freed: after a successful forward transform the input pointer is not used
  // again, while after a refusal the caller still frees it.
  delete_Image(result);
}

TEST(Fourier, SineAlongTheRowsPinsTheSignOfTheExponent) {
  // f = sin(2 pi c / B): with e^(+2 pi i v c / B) the coefficient at column B/2 - 1 of the middle
  // row is -i B^2 / 2 and the one at B/2 + 1 is +i B^2 / 2.
  const int B = 8;
  // A sine is odd, so swapping the sign of the exponent would swap the two imaginary peaks; a
  // constant or a cosine would give the same result with either sign. For B = 8 the peaks are -32
  // at (4, 3) and +32 at (4, 5).
  Image* image = picture(1, B, B, DAXO_FLOAT,
                         [&](uint32_t, uint32_t, uint32_t c) { return std::sin(2 * std::acos(-1.0) * c / B); });
  Image* result = nullptr;
  capture([&] { result = fft_transform(image, B); });
  ASSERT_NE(result, nullptr);
  const Matrix* band = result->image_ptr[0];
  for (uint32_t r = 0; r < B; ++r)
    for (uint32_t c = 0; c < B; ++c) {
      double expected = 0;
      if (r == B / 2 && c == B / 2 - 1) expected = -B * B / 2.0;
      if (r == B / 2 && c == B / 2 + 1) expected = B * B / 2.0;
      EXPECT_NEAR(at(band, r, c, 0), 0.0, 1e-4) << r << "," << c;
      EXPECT_NEAR(at(band, r, c, 1), expected, 1e-4) << r << "," << c;
    }
  delete_Image(result);
}

// The forward step pads 10 x 14 to 12 x 16 and the inverse does not crop it again, so the added
// rows and columns must come back as zeros. Running one to four bands shows that each band is
// transformed, not just the first.
TEST(Fourier, InverseRestoresThePaddedPictureInEveryBand) {
  for (uint32_t bands : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(bands);
    Image* image = picture(bands, 10, 14, DAXO_BYTE, busy);
    // The copy is needed for the comparison, because the forward transform takes the input over.
    Image* original = duplicate_Image(image);
    Image* result = nullptr;
    Output o = capture([&] {
      result = fft_transform(image, 4);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(inverse_fft(result, 4), result);
    });
    // Both notices appear once per call, however many bands there are.
    EXPECT_EQ(o.out, "\nZero padding... \nPerforming the inverse FFT\n");
    const Matrix* band0 = result->image_ptr[0];
    ASSERT_EQ(band0->rows, 12u);
    ASSERT_EQ(band0->cols, 16u);
    EXPECT_EQ(band0->data_format, REAL);
    EXPECT_EQ(band0->data_type, DAXO_FLOAT);
    for (uint32_t k = 0; k < bands; ++k)
      for (uint32_t r = 0; r < 12; ++r)
        for (uint32_t c = 0; c < 16; ++c) {
          // The range test comes first so that at() never reads the original outside its 10 x 14
          // elements.
          const double expected = r < 10 && c < 14 ? at(original->image_ptr[k], r, c) : 0.0;
          ASSERT_NEAR(at(result->image_ptr[k], r, c), expected, 1e-3) << k << ":" << r << "," << c;
        }
    delete_Image(original);
    delete_Image(result);
  }
}

// The picture is filled with zeros in its real plane and ones in its imaginary plane. The
// transform is linear, so the result is i times that of a constant block: 16 in the imaginary
// plane at (2, 2) and nothing in the real one.
TEST(Fourier, ImaginaryPlaneOfTheInputIsTakenIn) {
  Image* image = picture(
      1, 4, 4, DAXO_FLOAT, [](uint32_t, uint32_t, uint32_t) { return 0.0; }, COMPLEX);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) put(image->image_ptr[0], r, c, 1.0, 1);
  Image* result = fft_transform(image, 4);
  ASSERT_NE(result, nullptr);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_NEAR(at(result->image_ptr[0], r, c, 0), 0.0, 1e-5);
      EXPECT_NEAR(at(result->image_ptr[0], r, c, 1), r == 2 && c == 2 ? 16.0 : 0.0, 1e-5);
    }
  delete_Image(result);
}

// The result of the forward transform is a different image from the input's point of view, so the
// history has to be carried across. One entry with an integer value of 5 is added first and must
// still lead the list afterwards.
TEST(Fourier, ResultKeepsTheHistoryOfItsInput) {
  Image* image = picture(1, 4, 4, DAXO_BYTE, busy);
  const DataType types[1] = {DAXO_INTEGER};
  const int32_t value = 5;
  const void* values[1] = {&value};
  history_add(image, history_newEntry(HIST_MEDIAN_FILTER, 1, types, values));
  Image* result = fft_transform(image, 4);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->history, nullptr);
  EXPECT_EQ(result->history->program_id, HIST_MEDIAN_FILTER);
  EXPECT_EQ(*static_cast<int32_t*>(result->history->packet->values[0]), 5);
  delete_Image(result);
}

// This is the forward constant case run backwards: a single 16 at the centred zero frequency,
// scaled by 1/16 and with the checkerboard undone, gives 1 everywhere.
TEST(Fourier, InverseOfARealByteImageIsBoostedToFloat) {
  Image* image =
      picture(1, 4, 4, DAXO_BYTE, [](uint32_t, uint32_t r, uint32_t c) { return r == 2 && c == 2 ? 16.0 : 0.0; });
  Output o = capture([&] { EXPECT_EQ(inverse_fft(image, 4), image); });
  EXPECT_EQ(o.out, "Performing the inverse FFT\n");
  // The notice is searched for within the error text, so other messages around it do not matter.
  EXPECT_NE(o.err.find("Input image boosted to FLOAT\n"), std::string::npos);
  EXPECT_EQ(image->image_ptr[0]->data_format, REAL);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) EXPECT_NEAR(at(image->image_ptr[0], r, c), 1.0, 1e-5);
  delete_Image(image);
}

// A one-element transform leaves the value as it is, so what remains is the sign (-1)^(r + c): the
// 11 at (0, 1) becomes -11.
TEST(Fourier, BlockSizeOneOnlyAppliesTheCheckerboardAndDoesNotEndTheProgram) {
  Image* image = picture(1, 3, 3, DAXO_BYTE, busy);
  Image* original = duplicate_Image(image);
  Image* result = fft_transform(image, 1);
  ASSERT_NE(result, nullptr);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_FLOAT_EQ(at(result->image_ptr[0], r, c), ((r + c) % 2 ? -1 : 1) * at(original->image_ptr[0], r, c));
  capture([&] { EXPECT_EQ(inverse_fft(result, 1), result); });
  // Flipping the sign twice loses nothing and byte values are exact in float, so the difference
  // must be exactly zero.
  EXPECT_EQ(largestDifference(result, original), 0.0);
  delete_Image(original);
  delete_Image(result);
}

// Most cases break one rule at a time: 6 x 6 is a whole number of blocks of 6 or of 3, which
// leaves the power of two as the sole reason. The image must stay real and of type byte, and it is
// freed here.
TEST(Fourier, RefusalsLeaveTheImageToTheCaller) {
  struct Case {
    const char* name;
    bool inverse;
    uint32_t rows, cols;
    int B;
    const char* message;
  };
  const Case cases[] = {
      {"ForwardBlockSizeNotPowerOfTwo", false, 6, 6, 6,
       "<fft_transform-error>: block size 6 is not a power of two; image unchanged\n\n"},
      {"ForwardZeroBlockSize", false, 4, 4, 0,
       "<fft_transform-error>: block size 0 is not a power of two; image unchanged\n\n"},
      {"InverseBlockLargerThanImage", true, 4, 8, 8, "inverse_fft: blocksize larger than image!\n"},
      {"InverseNotWholeBlocks", true, 8, 12, 8,
       "<inverse_fft-error>: 8 x 12 image is not a whole number of 8 x 8 blocks; image unchanged\n\n"},
      {"InverseBlockSizeNotPowerOfTwo", true, 6, 6, 3,
       "<inverse_fft-error>: block size 3 is not a power of two; image unchanged\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image* image = picture(1, c.rows, c.cols, DAXO_BYTE, busy);
    Image* original = duplicate_Image(image);
    Output o = capture([&] { EXPECT_EQ(c.inverse ? inverse_fft(image, c.B) : fft_transform(image, c.B), nullptr); });
    EXPECT_EQ(o.err, c.message);
    // An empty standard output shows that the refusal comes before the padding and inverse
    // notices.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(image->image_ptr[0]->data_format, REAL);
    EXPECT_EQ(image->image_ptr[0]->data_type, DAXO_BYTE);
    EXPECT_EQ(largestDifference(image, original), 0.0);
    delete_Image(original);
    delete_Image(image);
  }
}

// The limit of 100 admits the 10 x 10 picture itself but not the padded 12 x 12 = 144 pixels, so
// the check has to use the padded size.
TEST(Fourier, PaddedSizeAboveThePixelLimitIsRefusedBeforeAnyAllocation) {
  Image* image = picture(1, 10, 10, DAXO_BYTE, busy);
  const uint64_t previous = setPixelLimit_DAXO(100);
  Output o = capture([&] { EXPECT_EQ(fft_transform(image, 4), nullptr); });
  // The limit outlives the call, so the previous value is put back before later tests build their
  // pictures.
  setPixelLimit_DAXO(previous);
  EXPECT_NE(o.err.find("3 x 3 blocks of 4 x 4 can not be transformed; image unchanged"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(image->image_ptr[0]->rows, 10u);
  delete_Image(image);
}

}  // namespace
