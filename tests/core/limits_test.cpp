// The checks made before allocating from header numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "daxo_internal.h"
#include "core/limits.h"

namespace {

TEST(RasterChecks, SizesWithinTheLimitPassAndOthersAreNamed) {
  const uint64_t limit = pixelLimit_DAXO();
  struct Case {
    const char* label;
    uint64_t rows, cols, bands, elementSize;
    bool accepted;
    size_t bytes;
    const char* message;
  } cases[] = {
      {"small_float_picture", 3, 5, 2, 4, true, 120, ""},
      {"exactly_the_limit", limit, 1, 1, 1, true, static_cast<size_t>(limit), ""},
      {"one_above_the_limit", limit + 1, 1, 1, 1, false, 0, "above the limit of 268435456 samples"},
      {"bands_push_it_over", limit / 2, 1, 3, 1, false, 0, "3 bands, above the limit"},
      {"product_wraps_64_bits", uint64_t{1} << 32, uint64_t{1} << 32, uint64_t{1} << 32, 1, false, 0, "above the limit"},
      {"no_rows", 0, 5, 1, 1, false, 0, "has no pixels (0 rows, 5 columns, 1 bands)"},
      {"no_bands", 2, 5, 0, 1, false, 0, "has no pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    size_t bytes = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(daxo::checkRaster("reader", "pic", c.rows, c.cols, c.bands, c.elementSize, &bytes), c.accepted);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.accepted) {
      EXPECT_EQ(bytes, c.bytes);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find("<reader-error>: 'pic'"), std::string::npos) << err;
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

TEST(RasterChecks, ElementSizeCanOverflowAfterTheSampleCount) {
  const uint64_t previous = setPixelLimit_DAXO(~uint64_t{0});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(daxo::checkRaster("reader", "pic", uint64_t{1} << 40, uint64_t{1} << 20, 1, 8, nullptr));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("do not fit in memory"), std::string::npos);
  setPixelLimit_DAXO(previous);
}

TEST(RasterChecks, FileSizeBoundsWhatAHeaderMayAnnounce) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("0123456789", file);
  std::fflush(file);
  std::fseek(file, 4, SEEK_SET);
  EXPECT_EQ(daxo::bytesLeft(file), 6);
  EXPECT_TRUE(daxo::fileHolds("reader", "pic", file, 6));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(daxo::fileHolds("reader", "pic", file, 7));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("'pic' ends too soon: its header announces 7 bytes of data, the file has 6"),
            std::string::npos);
  std::fclose(file);

  FILE* pipe = popen("true", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(daxo::bytesLeft(pipe), -1);
  EXPECT_TRUE(daxo::fileHolds("reader", "pic", pipe, 1u << 30));  // a pipe can not tell
  pclose(pipe);
}

// What a header may announce against what the file can make: half of an uncompressed layout
// must be there; a coded one must be able to expand to the picture.
TEST(RasterChecks, TinyFilesCanNotClaimHugePictures) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("0123456789", file);
  std::fflush(file);
  std::rewind(file);
  const unsigned long errors = errorsReported_DAXO();
  EXPECT_TRUE(daxo::holdsHalf("reader", "pic", file, 20));
  EXPECT_TRUE(daxo::holdsHalf("reader", "pic", file, 19));  // 9.5 rounds to 10 needed
  EXPECT_TRUE(daxo::holdsHalf("reader", "pic", file, 12, 4));
  EXPECT_EQ(errorsReported_DAXO(), errors);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(daxo::holdsHalf("reader", "pic", file, 21));
  EXPECT_FALSE(daxo::holdsHalf("reader", "pic", file, 13, 4));
  EXPECT_FALSE(daxo::canProduce("reader", "pic", file, 10 * 100 + 65537, 100));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("'pic' is truncated: its header announces 21 bytes of picture data, the file holds 10"), std::string::npos)
      << err;
  EXPECT_NE(err.find("'pic' is truncated: 10 bytes of coded data can not make the 66537 samples"), std::string::npos) << err;
  EXPECT_EQ(errorsReported_DAXO(), errors + 3);  // refusals are errors the caller can count
  EXPECT_TRUE(daxo::canProduce("reader", "pic", file, 10 * 100 + 65536, 100));
  std::fclose(file);
  // What can not be measured is not refused.
  EXPECT_TRUE(daxo::holdsHalf("reader", "pic", -1, uint64_t{1} << 40));
  EXPECT_TRUE(daxo::canProduce("reader", "pic", -1, uint64_t{1} << 40, 1));
}

// The LZW bound holds for the most a stream can give (one colour throughout, no clear code) and
// stays far below the claims of a few bytes.
TEST(RasterChecks, LzwBoundCoversTheLongestStrings) {
  EXPECT_EQ(daxo::lzwLargestOutput(0, 2), 0u);
  // Three 3-bit codes after the first: at most 1 + 2 + 3 pixels, the fourth code not complete.
  EXPECT_EQ(daxo::lzwLargestOutput(1, 2), 1u + 2u);
  // A real stream of one colour: the decoder's strings grow by one a code.
  uint64_t bits = 0, pixels = 0, width = 3, next = 6, length = 1;
  while (next < 4096) {
    bits += width;
    pixels += length++;
    if (++next >= (uint64_t{1} << width) && width < 12) ++width;
  }
  EXPECT_GE(daxo::lzwLargestOutput((bits + 7) / 8, 2), pixels);
  EXPECT_LT(daxo::lzwLargestOutput(30, 2), 20000u);  // a 35-byte file: not 16384 x 16384
}

// Pictures the library makes itself, not only what readers make, stay within the pixel limit:
// new images and matrices, band assembly, complex planes and casts.
TEST(PixelLimit, HoldsForEveryPictureMadeInMemory) {
  Image* gray = new_Image(PGM, GRAY_SCALE, 1, 10, 10, DAXO_BYTE, REAL);
  ASSERT_NE(gray, nullptr);
  const uint64_t previous = setPixelLimit_DAXO(300);
  Image* const copies[3] = {gray, gray, gray};
  Image* colour = assemble_bands(copies, 3);
  ASSERT_NE(colour, nullptr);
  delete_Image(colour);
  setPixelLimit_DAXO(299);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(assemble_bands(copies, 3), nullptr);
  EXPECT_EQ(new_Image(PPM, RGB, 3, 10, 10, DAXO_BYTE, REAL), nullptr);
  setPixelLimit_DAXO(150);
  EXPECT_EQ(new_Matrix(10, 10, DAXO_FLOAT, COMPLEX), nullptr);
  EXPECT_EQ(makeComplex_Matrix(gray->image_ptr[0], 0), 0);
  setPixelLimit_DAXO(99);
  EXPECT_EQ(cast_Image(gray, DAXO_FLOAT), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("<assemble_bands-error>: a picture of 10 rows x 10 columns x 3 bands is above the limit of 299 samples"),
            std::string::npos)
      << err;
  setPixelLimit_DAXO(previous);
  // The refusals left the gray picture as it was.
  EXPECT_EQ(gray->image_ptr[0]->data_type, DAXO_BYTE);
  EXPECT_EQ(gray->image_ptr[0]->data_format, REAL);
  delete_Image(gray);
}

}  // namespace
