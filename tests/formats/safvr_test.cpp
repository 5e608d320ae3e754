// SAFVR files as the identification finds them (big-endian header words, pixels from byte 24,
// size = pixels + 24): gray and colour files, the header report, short and odd headers.
#include "helpers.h"

namespace formats_test {
namespace {

// Each test lays a file out in memory, writes it into the scratch directory and reads it back,
// through read_Image where finding the format matters and through safvrtodaxo on an open stream
// where header checks and reports do. Capturing stops before the first ASSERT, so an early return
// cannot leave a stream redirected.
class SafvrFiles : public ScratchDir {};

Bytes safvrFile(uint32_t number, uint32_t isColor, uint32_t digitizeBand, uint32_t xSize, uint32_t ySize,
                const Bytes& pixels) {
  Bytes bytes;
  // The highest byte goes first: 258 is 0x00000102 and becomes 0, 0, 1, 2. Five words fill bytes 0
  // to 19.
  for (uint32_t word : {number, isColor, digitizeBand, xSize, ySize})
    for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<unsigned char>(word >> shift));
  bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // bytes 20 to 23 are no pixels
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

Bytes counting(size_t n) {
  Bytes b(n);
  // The values wrap at 256: row two of the 300-wide picture starts with 300 * 7 + 1 = 2101, kept
  // as 53.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + 1);
  return b;
}

TEST_F(SafvrFiles, FilesTheIdentificationAcceptsAreReadWithAllTheirPlanes) {
  struct Case {
    const char* label;
    uint32_t isColor, xSize, ySize;
  } cases[] = {{"gray 4 x 2", 0, 4, 2}, {"colour 16 x 8", 1, 16, 8}, {"gray 300 x 2", 0, 300, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const uint32_t bands = c.isColor ? 3 : 1;
    const size_t plane = static_cast<size_t>(c.xSize) * c.ySize;
    const Bytes pixels = counting(plane * bands);
    const std::string path = file("picture");  // no extension: found by its size alone
    writeFile(path, safvrFile(7, c.isColor, 2, c.xSize, c.ySize, pixels));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ImageHolder image(read_Image(path.c_str(), 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Found SAFVR Image\n");
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->image_format, PGM);
    EXPECT_EQ(image->color_space, c.isColor ? RGB : GRAY_SCALE);
    ASSERT_EQ(image->bands, bands);
    EXPECT_EQ(image->image_ptr[0]->rows, c.ySize);
    EXPECT_EQ(image->image_ptr[0]->cols, c.xSize);
    // The planes follow one another whole: for 16 x 8 a plane has 128 samples, and band 1 is bytes
    // 128 to 255 of the pixels.
    for (uint32_t b = 0; b < bands; ++b)
      EXPECT_EQ(band(image.get(), static_cast<int>(b)),
                std::vector<int>(pixels.begin() + static_cast<long>(b * plane),
                                 pixels.begin() + static_cast<long>((b + 1) * plane)))
          << "band " << b;
  }
}

TEST_F(SafvrFiles, TheVerboseReportListsTheHeaderOnTheStandardOutput) {
  const std::string path = file("report.safvr");
  // DigitizeBand 258 needs two bytes, so a reader that took the low byte alone would report 2.
  writeFile(path, safvrFile(3, 0, 258, 4, 2, counting(8)));
  FILE* in = std::fopen(path.c_str(), "rb");
  testing::internal::CaptureStdout();
  Image* image = safvrtodaxo(path.c_str(), in, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  std::fclose(in);
  ASSERT_NE(image, nullptr);
  delete_Image(image);
  EXPECT_EQ(out, "Loading SAFVR Image file " + path + ":\n"
                 "\tPhysicalImageNumber:  3\n"
                 "\t            IsColor:  0\n"
                 "\t       DigitizeBand:  258\n"
                 "\t              XSize:  4\n"
                 "\t              YSize:  2\n");
}

TEST_F(SafvrFiles, OddHeadersAreRefusedAndShortPixelsAreZero) {
  setQuiet_DAXO();
  const Bytes header = safvrFile(0, 0, 0, 2, 2, {});
  // YSize is bytes 16 to 19, so 18 bytes cut a header word and 22 only the padding; both are
  // refused. 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32 bits, yet it must be reported as
  // too large and not as empty. Four pixels for 3 x 2 still give an image, its last two samples 0.
  struct Case {
    const char* label;
    Bytes bytes;
    const char* message;      // part of what is reported; "" for nothing
    std::vector<int> samples;  // band 0; empty: no image
  } cases[] = {
      {"header ends at the size words", Bytes(header.begin(), header.begin() + 18),
       "ends inside its 24-byte SAFVR header", {}},
      {"header ends in the padding", Bytes(22, 0), "ends inside its 24-byte SAFVR header", {}},
      {"IsColor 2", safvrFile(0, 2, 0, 2, 2, counting(12)), "IsColor 2", {}},
      {"no columns", safvrFile(0, 0, 0, 0, 2, {}), "has no pixels", {}},
      {"above the pixel limit", safvrFile(0, 1, 0, 0x10000, 0x10000, {}), "above the limit", {}},
      {"pixels end early", safvrFile(0, 0, 0, 3, 2, {5, 6, 7, 8}), "", {5, 6, 7, 8, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = file("odd.safvr");
    writeFile(path, c.bytes);
    FILE* in = std::fopen(path.c_str(), "rb");
    testing::internal::CaptureStderr();
    Image* image = safvrtodaxo(path.c_str(), in, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(in);
    // Searching for an empty text succeeds in any string, so silence needs its own comparison.
    if (*c.message == '\0')
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (c.samples.empty()) {
      EXPECT_EQ(image, nullptr);
    } else {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(band(image, 0), c.samples);
    }
    // An image that a refusal case returned against expectation is freed too, as EXPECT_EQ goes on
    // after a failure.
    if (image != nullptr) delete_Image(image);
  }
}

}  // namespace
}  // namespace formats_test
