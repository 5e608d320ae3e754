// daxoconv's codec and JPEG options, through the program as a user runs it: each option reaches
// the encoder it belongs to with the value given, and the options of other codecs change nothing.
#include <algorithm>
#include <functional>

#include "helpers.h"
#include "jpeg_tables.h"

namespace formats_test {
namespace {

// An 8-bit gray picture with edges, ramps and texture, where every option makes a difference.
std::string texturedPgm(int rows, int cols) {
  std::string pgm = "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int edge = (r / 8 + c / 12) % 2 == 0 ? 0 : 90;
      pgm += static_cast<char>(20 + edge + 2 * c + r + (r * 7 + c * 13) % 11 * 3);
    }
  return pgm;
}

class CodecOptions : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    input_ = file("in.pgm");
    writeFile(input_, texturedPgm(32, 48));
  }

  // The file daxoconv writes from the picture with arguments; empty when it failed.
  Bytes converted(const std::string& arguments, const std::string& output) {
    int status = -1;
    run(std::string("'") + DAXOCONV_EXECUTABLE + "' --quiet " + arguments + " '" + input_ + "' '" + file(output) +
            "' 2>&1",
        &status);
    EXPECT_EQ(status, 0) << arguments;
    return status == 0 ? readFile(file(output)) : Bytes{};
  }

  // The file encode writes from the picture, called in this process.
  Bytes encoded(const std::function<int(Image*, const char*)>& encode, const std::string& name) {
    setQuiet_DAXO();
    Image* picture = read_Image(input_.c_str(), 0);
    EXPECT_NE(picture, nullptr);
    if (picture == nullptr) return {};
    ::testing::internal::CaptureStdout();
    const int result = encode(picture, file(name).c_str());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << name;
    return readFile(file(name));
  }

  std::string input_;
};

bool endsWith(const Bytes& whole, const Bytes& tail) {
  return !tail.empty() && whole.size() >= tail.size() && std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size()));
}

using Encode = std::function<int(Image*, const char*)>;

// The DPC encoder with daxoconv's defaults except where a case says otherwise.
Encode dpc(double rho, int bits, int clip, int vertical, int method, double sigma) {
  return [=](Image* image, const char* path) { return compressDPC(image, path, rho, bits, clip, vertical, method, sigma); };
}

// Each case: the options, the encoder call they must amount to, the same call with the codec's
// defaults, and whether the two differ. (An option of another codec is a usage error: see the
// option checks of output_safety_test.cpp.)
TEST_F(CodecOptions, EachOptionReachesItsEncoder) {
  struct Case {
    const char* label;
    std::string codec;
    std::string options;
    Encode withOptions;
    Encode withDefaults;
    bool changes;
  };
  const Case cases[] = {
      {"btc block", "btc", "--block 8", [](Image* i, const char* p) { return compressBTC(i, p, 8); },
       [](Image* i, const char* p) { return compressBTC(i, p, 4); }, true},
      {"btc2 block", "btc2", "--block 3", [](Image* i, const char* p) { return compressBTC2(i, p, 3); },
       [](Image* i, const char* p) { return compressBTC2(i, p, 4); }, true},
      {"zon block", "zon", "--block 4", [](Image* i, const char* p) { return compressZON(i, p, 2, 4, 2); },
       [](Image* i, const char* p) { return compressZON(i, p, 2, 8, 4); }, true},
      {"glr tolerance", "glr", "--tolerance 12", [](Image* i, const char* p) { return compressGLR(i, p, 12); },
       [](Image* i, const char* p) { return compressGLR(i, p, 5); }, true},
      {"brc planes", "brc", "--planes 240", [](Image* i, const char* p) { return compressBRC(i, p, 240); },
       [](Image* i, const char* p) { return compressBRC(i, p, 255); }, true},
      {"dpc rho", "dpc", "--rho 0.5", dpc(0.5, 4, 0, 0, 2, 10), dpc(0.9, 4, 0, 0, 2, 10), true},
      {"dpc bits", "dpc", "--bits 2", dpc(0.9, 2, 0, 0, 2, 10), dpc(0.9, 4, 0, 0, 2, 10), true},
      {"dpc clip", "dpc", "--clip 1", dpc(0.9, 4, 1, 0, 2, 10), dpc(0.9, 4, 0, 0, 2, 10), true},
      {"dpc vertical", "dpc", "--vertical", dpc(0.9, 4, 0, 1, 2, 10), dpc(0.9, 4, 0, 0, 2, 10), true},
      {"dpc method", "dpc", "--method 1", dpc(0.9, 4, 0, 0, 1, 10), dpc(0.9, 4, 0, 0, 2, 10), true},
      // Method 3's quantisers always clip.
      {"dpc sigma", "dpc", "--method 3 --sigma 25", dpc(0.9, 4, 1, 0, 3, 25), dpc(0.9, 4, 1, 0, 3, 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes zum = converted("--codec " + c.codec + " " + c.options, "out.zum");
    const Bytes expected = encoded(c.withOptions, "expected.codec");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(endsWith(zum, expected)) << "the compressed ZUM file does not carry the stream " << c.options
                                         << " asks for";
    const Bytes defaults = encoded(c.withDefaults, "defaults.codec");
    EXPECT_EQ(expected != defaults, c.changes) << "the case does not tell the option from the default";
  }
}

// --quality reaches the JPEG writer: the tables are the standard ones scaled for it; without the
// option they are those of quality 75.
TEST_F(CodecOptions, QualitySetsTheJpegTables) {
  struct Case {
    const char* options;
    int quality;
  } cases[] = {{"", 75}, {"--quality 75", 75}, {"--quality 40", 40}, {"--quality 95", 95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Bytes jpeg = converted(c.options, "out.jpg");
    auto tables = jpeg_tables::tablesOf(jpeg);
    ASSERT_EQ(tables.size(), 1u);  // a gray picture: the luminance table alone
    EXPECT_EQ(tables[0], jpeg_tables::scaled(jpeg_tables::kLuminance, c.quality));
    const Bytes expected =
        encoded([&](Image* i, const char* p) { return jpg_compress(i, p, c.quality, 0, 0, 0, 0, nullptr); }, "expected.jpg");
    EXPECT_EQ(jpeg, expected);
  }
}

}  // namespace
}  // namespace formats_test
