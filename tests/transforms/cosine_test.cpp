// The cosine block transform and its inverse: known coefficients, restoring the picture, the
// refusals that leave the image alone and the block size that ends the program.
#include <unistd.h>

#include <cmath>

#include "pictures.h"

namespace {

using namespace transforms_test;

TEST(Cosine, ConstantBlockGivesTwiceItsValueAtTheOrigin) {
  // Two blocks side by side: the right one must not leak into the left one.
  Image* image =
      picture(1, 4, 8, DAXO_BYTE, [](uint32_t, uint32_t r, uint32_t c) { return c < 4 ? 10.0 : 3.0 * r + c; });
  ASSERT_EQ(dct_transform(image, 4), image);
  const Matrix* band = image->image_ptr[0];
  EXPECT_EQ(band->data_type, DAXO_FLOAT);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) EXPECT_NEAR(at(band, r, c), r == 0 && c == 0 ? 20.0 : 0.0, 1e-4) << r << "," << c;
  ASSERT_EQ(idct_transform(image, 4), image);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 8; ++c) EXPECT_NEAR(at(band, r, c), c < 4 ? 10.0 : 3.0 * r + c, 1e-4);
  delete_Image(image);
}

TEST(Cosine, HorizontalCosineLandsInTheFirstRowOfCoefficients) {
  // x = cos((2c + 1) pi / (2B)) along each row, the same on every row: only coefficient
  // (row 0, col 1) remains, (2/B) * (B/2) along the row times (2/B) * c(0) * B down the column.
  const int B = 8;
  Image* image = picture(1, B, B, DAXO_FLOAT, [&](uint32_t, uint32_t, uint32_t c) {
    return std::cos((2.0 * c + 1) * std::acos(-1.0) / (2.0 * B));
  });
  ASSERT_NE(dct_transform(image, B), nullptr);
  for (uint32_t r = 0; r < B; ++r)
    for (uint32_t c = 0; c < B; ++c)
      EXPECT_NEAR(at(image->image_ptr[0], r, c), r == 0 && c == 1 ? std::sqrt(2.0) : 0.0, 1e-5) << r << "," << c;
  delete_Image(image);
}

TEST(Cosine, ForwardThenInverseRestoresEveryBandAndType) {
  for (int type : {DAXO_BYTE, DAXO_SHORT, DAXO_FLOAT, DAXO_DOUBLE}) {
    SCOPED_TRACE(dataTypeName(type));
    Image* image = picture(3, 16, 24, type, busy);
    Image* original = duplicate_Image(image);
    ASSERT_NE(dct_transform(image, 8), nullptr);
    EXPECT_GT(largestDifference(image, original), 1.0);
    ASSERT_NE(idct_transform(image, 8), nullptr);
    EXPECT_EQ(image->image_ptr[2]->data_type, type == DAXO_DOUBLE ? DAXO_DOUBLE : DAXO_FLOAT);
    EXPECT_LT(largestDifference(image, original), 1e-3);
    delete_Image(original);
    delete_Image(image);
  }
}

struct Refusal {
  const char* name;
  uint32_t rows, cols;
  int B;
  const char* message;
};

TEST(Cosine, RefusalsLeaveTheImageUnchanged) {
  const Refusal cases[] = {
      {"RowsNotWholeBlocks", 6, 8, 4,
       "<dct_transform-error>: 6 x 8 image is not a whole number of 4 x 4 blocks; image unchanged\n\n"},
      {"ColsNotWholeBlocks", 8, 10, 4,
       "<dct_transform-error>: 8 x 10 image is not a whole number of 4 x 4 blocks; image unchanged\n\n"},
      {"BlockLargerThanImage", 4, 4, 8,
       "<dct_transform-error>: 4 x 4 image is not a whole number of 8 x 8 blocks; image unchanged\n\n"},
      {"ZeroBlockSize", 4, 4, 0, "<dct_transform-error>: block size 0 is below 2; image unchanged\n\n"},
      {"NegativeBlockSize", 4, 4, -4, "<dct_transform-error>: block size -4 is below 2; image unchanged\n\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Image* image = picture(1, c.rows, c.cols, DAXO_BYTE, busy);
    Image* original = duplicate_Image(image);
    Output o = capture([&] { EXPECT_EQ(dct_transform(image, c.B), nullptr); });
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(image->image_ptr[0]->data_type, DAXO_BYTE);
    EXPECT_EQ(largestDifference(image, original), 0.0);
    delete_Image(original);
    delete_Image(image);
  }
}

TEST(CosineDeathTest, BlockSizeOneEndsTheProgramWithStatusZero) {
  for (auto transform : {dct_transform, idct_transform}) {
    Image* image = picture(1, 4, 4, DAXO_FLOAT, busy);
    // The notice goes to the standard output; the child sends it to the error stream to be matched.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          transform(image, 1);
        },
        testing::ExitedWithCode(0), "^\nError: n must be larger than 1.\n$");
    delete_Image(image);
  }
}

}  // namespace
