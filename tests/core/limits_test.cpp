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

}  // namespace
