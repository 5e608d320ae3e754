// The DPC codec: codes and groups byte for byte (chains, clipping, the quantiser), the last
// band's mean as the prediction's mean on both sides, lines of one pixel, the dialogue, and
// streams and parameters that must be refused.
#include <cmath>
#include <csetjmp>

#include "byte_codec_helpers.h"
#include "core/cleanup.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

struct Parameters {
  double rho;
  int bits, clip, vertical, method;
  double sigma;
};

// The header of a stream, as the encoder writes it.
Bytes header(int32_t rows, int32_t cols, int32_t bands, const Parameters& p) {
  Bytes bytes{'d', 'p', 'c', 'm'};
  for (int32_t v : {rows, cols, bands, p.bits, p.vertical, p.method == 3 ? 1 : p.clip, p.method}) appendLE32(bytes, v);
  for (double d : {p.sigma, p.rho}) {
    const float f = static_cast<float>(d);
    int32_t v;
    std::memcpy(&v, &f, sizeof v);
    appendLE32(bytes, v);
  }
  return bytes;
}

Bytes means(std::initializer_list<int32_t> values) {
  Bytes bytes;
  for (int32_t v : values) appendLE32(bytes, v);
  return bytes;
}

// Codes of bits each, eight to a group, the last group filled with zero codes.
Bytes groups(const std::vector<int>& codes, int bits) {
  Bytes bytes;
  uint64_t held = 0;
  int count = 0;
  const size_t whole = (codes.size() + 7) / 8 * 8;
  for (size_t i = 0; i < whole; ++i) {
    const int code = i < codes.size() ? codes[i] : 0;
    held = held << bits | (static_cast<uint64_t>(code) & ((1u << bits) - 1));
    count += bits;
    while (count >= 8) {
      bytes.push_back(static_cast<unsigned char>(held >> (count - 8)));
      count -= 8;
    }
  }
  return bytes;
}

class Dpc : public ByteCodecTest {
 protected:
  Captured<int> encode(Image* image, const Parameters& p, const char* name = "p.dpc") {
    return encodeTo(name, [&](const char* path) {
      return compressDPC(image, path, p.rho, p.bits, p.clip, p.vertical, p.method, p.sigma);
    });
  }
  Bytes encoded(Image* image, const Parameters& p) {
    const auto run = encode(image, p);
    EXPECT_EQ(run.result, 0) << run.err;
    return readFile(file("p.dpc"));
  }
};

// With rho 1 the prediction of a pixel is the pixel before it, so a row x0, x1 codes x0 - x1.
TEST_F(Dpc, DifferencesBecomeTheirCodes) {
  struct Case {
    const char* name;
    Bytes row;
    Parameters p;
    std::vector<int> codes;
    Bytes decoded;
  };
  const Case cases[] = {
      {"bits 2, no clip, +3 as a chain", {100, 97}, {1, 2, 0, 0, 2, 0}, {1, 1, 1, 0}, {100, 97}},
      {"bits 2, no clip, -3 as a chain", {100, 103}, {1, 2, 0, 0, 2, 0}, {-2, -1}, {100, 103}},
      {"bits 2, no clip, -2 ends with 0", {100, 102}, {1, 2, 0, 0, 2, 0}, {-2, 0}, {100, 102}},
      {"bits 3, clip, +9 limited to 3", {100, 91}, {1, 3, 1, 0, 2, 0}, {3}, {100, 97}},
      {"bits 3, clip, -9 limited to -4", {100, 109}, {1, 3, 1, 0, 2, 0}, {-4}, {100, 104}},
      {"method 1 predicts from the original", {100, 91, 91}, {1, 3, 1, 0, 1, 0}, {3, 0}, {100, 97, 97}},
      // Method 2 goes on from 97: the next difference is 97 - 91 = 6, limited to 3 again.
      {"method 2 predicts from the rebuilt pixel", {100, 91, 91}, {1, 3, 1, 0, 2, 0}, {3, 3}, {100, 97, 94}},
      // One bit: every difference is quantised to +-round(0.7071 sigma) = +-7 for sigma 10.
      {"method 3, 1 bit", {100, 50, 150, 100}, {1, 1, 1, 0, 3, 10}, {0, -1, 0}, {100, 93, 100, 93}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cols = static_cast<int32_t>(c.row.size());
    int sum = 0;
    for (unsigned char v : c.row) sum += v;
    const Bytes expected = concat(concat(concat(header(1, cols, 1, c.p), means({sum / cols})), {c.row[0]}),
                                  groups(c.codes, c.p.bits));
    EXPECT_EQ(encoded(grayPicture(1, static_cast<uint32_t>(cols), c.row), c.p), expected);
    Owned decoded(decode(decompressDPC, expected).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), c.decoded);
  }
}

TEST_F(Dpc, LinesStartNewGroups) {
  struct Case {
    const char* name;
    uint32_t bands, rows, cols;
    Parameters p;
    size_t size;
  };
  const Case cases[] = {
      // 16 codes per row in two groups of 4 bytes.
      {"3 x 17, bits 4", 1, 3, 17, {0.9, 4, 1, 0, 2, 0}, 40 + 4 + 3 + 3 * 2 * 4},
      {"3 x 17, bits 4, three bands", 3, 3, 17, {0.9, 4, 1, 0, 2, 0}, 40 + 12 + 9 + 3 * 3 * 2 * 4},
      {"3 x 17 vertical: 17 columns of 2 codes", 1, 3, 17, {0.9, 4, 1, 1, 2, 0}, 40 + 4 + 17 + 17 * 4},
      {"9 codes per row, bits 3", 1, 2, 10, {0.9, 3, 1, 0, 1, 0}, 40 + 4 + 2 + 2 * 2 * 3},
      // A line of one pixel has no codes and so no group.
      {"one column", 1, 5, 1, {0.9, 4, 1, 0, 2, 0}, 40 + 4 + 5},
      {"one row scanned vertically", 1, 1, 5, {0.9, 4, 1, 1, 3, 12}, 40 + 4 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned original(codecs_test::smoothPicture(c.bands, c.rows, c.cols));
    const Bytes stream = encoded(codecs_test::smoothPicture(c.bands, c.rows, c.cols), c.p);
    EXPECT_EQ(stream.size(), c.size);
    Owned decoded(decode(decompressDPC, stream).result);
    ASSERT_NE(decoded.get(), nullptr);
    ASSERT_EQ(decoded->image_ptr[0]->rows, c.rows);
    ASSERT_EQ(decoded->image_ptr[0]->cols, c.cols);
    EXPECT_GT(codecs_test::psnr(original.get(), decoded.get()), 25);
  }
}

// Band 0 of 100s and band 2 of 20s, rho 0.5: band 0's codes come from mu = 20, the last band's
// mean (its own mean would give difference 0).
TEST_F(Dpc, TheLastBandsMeanIsTheMeanOfEveryBand) {
  Image* image = new_Image(PPM, RGB, 3, 1, 2, DAXO_BYTE, REAL);
  const Bytes bands[3] = {{100, 100}, {50, 50}, {20, 20}};
  for (int k = 0; k < 3; ++k) std::memcpy(image->image_ptr[k]->real_rows[0], bands[k].data(), 2);
  const Parameters p{0.5, 8, 1, 0, 2, 0};
  // P(100) = 60, P(50) = 35, P(20) = 20: the differences are -40, -15 and 0.
  const Bytes expected = concat(concat(concat(header(1, 2, 3, p), means({100, 50, 20})), {100, 50, 20}),
                                concat(concat(groups({-40}, 8), groups({-15}, 8)), groups({0}, 8)));
  EXPECT_EQ(encoded(image, p), expected);
  Owned decoded(decode(decompressDPC, expected).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->color_space, RGB);
  EXPECT_EQ(decoded->image_format, DPC);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bandBytes(decoded.get(), k), bands[k]);
  // Zero codes rebuild the predictions, with the last band's mean.
  Bytes zeros = concat(concat(header(1, 2, 3, p), means({100, 50, 20})), {100, 50, 20});
  for (int k = 0; k < 3; ++k) zeros = concat(zeros, groups({0}, 8));
  Owned predicted(decode(decompressDPC, zeros).result);
  ASSERT_NE(predicted.get(), nullptr);
  EXPECT_EQ(pixel(predicted.get(), 0, 0, 1), 60);
  EXPECT_EQ(pixel(predicted.get(), 1, 0, 1), 35);
}

// Unit-variance levels r_i and thresholds t_(i+1) for 1 to 4 bits, to four places.
const std::vector<std::vector<double>> kPublishedLevels = {
    {0.7071},
    {0.4198, 1.8340},
    {0.2334, 0.8330, 1.6725, 3.0868},
    {0.1240, 0.4049, 0.7288, 1.1111, 1.5780, 2.1776, 3.0171, 4.4314},
};
const std::vector<std::vector<double>> kPublishedThresholds = {
    {},
    {1.1269},
    {0.5332, 1.2528, 2.3797},
    {0.2645, 0.5668, 0.9200, 1.3446, 1.8778, 2.5974, 3.7243},
};

// Row i of a picture 0, x_i codes -x_i; decoded, it shows the level the quantiser chose.
TEST_F(Dpc, TheQuantiserFollowsTheLaplacianTables) {
  const double sigma = 50;
  for (int bits = 1; bits <= 4; ++bits) {
    SCOPED_TRACE(bits);
    const auto& r = kPublishedLevels[bits - 1];
    const auto& t = kPublishedThresholds[bits - 1];
    Bytes pixels, expected;
    for (size_t i = 0; i < r.size(); ++i) {
      const int D = i < t.size() ? static_cast<int>(std::floor(sigma * t[i] + 0.5)) : 255;
      const int R = static_cast<int>(std::floor(sigma * r[i] + 0.5));
      // A difference of D is still level i; one of D + 1 is level i + 1.
      pixels.insert(pixels.end(), {0, static_cast<unsigned char>(D)});
      expected.insert(expected.end(), {0, static_cast<unsigned char>(R)});
      if (i + 1 < r.size()) {
        pixels.insert(pixels.end(), {0, static_cast<unsigned char>(D + 1)});
        expected.insert(expected.end(), {0, static_cast<unsigned char>(std::floor(sigma * r[i + 1] + 0.5))});
      }
    }
    const uint32_t rows = static_cast<uint32_t>(pixels.size() / 2);
    const Bytes stream = encoded(grayPicture(rows, 2, pixels), {1, bits, 1, 0, 3, sigma});
    Owned decoded(decode(decompressDPC, stream).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), expected);
  }
}

TEST_F(Dpc, RoundTripsOfEveryMethod) {
  struct Case {
    const char* name;
    Parameters p;
    double minimumPsnr;  // 99: lossless
  };
  const Case cases[] = {
      {"method 2 without clipping", {0.9, 2, 0, 0, 2, 0}, 99},
      {"method 2 without clipping, vertical", {0.95, 3, 0, 1, 2, 0}, 99},
      {"method 2 clipped to 8 bits", {0.85, 8, 1, 0, 2, 0}, 99},
      {"method 1 without clipping", {1.0, 4, 0, 0, 1, 0}, 99},
      {"method 2 clipped to 4 bits", {0.9, 4, 1, 0, 2, 0}, 30},
      {"method 3, 4 bits", {0.9, 4, 1, 0, 3, 6}, 30},
      {"method 3, 7 bits", {0.9, 7, 1, 1, 3, 2}, 40},
      {"method 3, 5 bits", {0.9, 5, 1, 0, 3, 3}, 35},
      {"method 3, 6 bits", {0.9, 6, 1, 0, 3, 3}, 38},
  };
  for (const Case& c : cases) {
    for (uint32_t bands : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + (bands == 1 ? ", 1 band" : ", 3 bands"));
      Owned original(codecs_test::smoothPicture(bands, 21, 19));
      const Bytes stream = encoded(codecs_test::smoothPicture(bands, 21, 19), c.p);
      Owned decoded(decode(decompressDPC, stream).result);
      ASSERT_NE(decoded.get(), nullptr);
      EXPECT_EQ(decoded->color_space, bands == 1 ? GRAY_SCALE : RGB);
      EXPECT_GE(codecs_test::psnr(original.get(), decoded.get()), c.minimumPsnr);
    }
  }
}

// A quantised difference that overshoots at the top of the grey scale is kept at 255 on both
// sides, instead of wrapping around to black.
TEST_F(Dpc, RebuiltPixelsStayOnTheGreyScale) {
  // sigma 20, 2 bits: R = 8, 37 and D = 23. 250 + 8 is kept at 255; a difference of 0 counts as
  // non-negative and takes 255 down to 247; the drop to 0 descends by 37 a pixel.
  const Bytes row = {250, 255, 255, 255, 255, 255, 0, 0, 0, 0};
  const Bytes stream = encoded(grayPicture(1, 10, row), {1, 2, 1, 0, 3, 20});
  Owned decoded(decode(decompressDPC, stream).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(bandBytes(decoded.get(), 0), (Bytes{250, 255, 247, 255, 247, 255, 218, 181, 144, 107}));
}

TEST_F(Dpc, TheReportAndUnopenableFiles) {
  const auto run = encode(grayPicture(2, 3, {1, 2, 3, 4, 5, 6}), {0.9, 8, 1, 0, 2, 0});
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.out,
            "\nThe original raw data occupies 6 bytes\nThe compressed data occupies 62 bytes\nCompression ratio 1 : 0.096774\n");
  const std::string missing = dir_ + "/no/such.dpc";
  const auto write = captured([&] { return compressDPC(grayPicture(1, 2, {1, 2}), missing.c_str(), 0.9, 8, 1, 0, 2, 0); });
  EXPECT_EQ(write.result, -1);
  EXPECT_EQ(write.err, "cannot open file: " + missing + " for writing\n");
  const auto read = captured([&] { return decompressFileDPC(missing.c_str()); });
  EXPECT_EQ(read.result, nullptr);
  EXPECT_EQ(read.err, "DPCM decompression:cannot open file for reading");
}

TEST_F(Dpc, ParametersOutsideTheirRangesAreRefused) {
  struct Case {
    const char* name;
    Parameters p;
    const char* message;
  };
  const Case cases[] = {
      {"method 0", {0.9, 4, 1, 0, 0, 0}, "method"},
      {"method 4", {0.9, 4, 1, 0, 4, 0}, "method"},
      {"bits 0", {0.9, 0, 1, 0, 2, 0}, "1 to 8"},
      {"bits 9", {0.9, 9, 1, 0, 2, 0}, "1 to 8"},
      {"1 bit without clipping", {0.9, 1, 0, 0, 2, 0}, "2 to 8"},
      {"8 bits for the quantiser", {0.9, 8, 1, 0, 3, 5}, "1 to 7"},
      {"rho above 1", {1.5, 4, 1, 0, 2, 0}, "correlation"},
      {"rho below 0", {-0.1, 4, 1, 0, 2, 0}, "correlation"},
      {"rho not a number", {std::nan(""), 4, 1, 0, 2, 0}, "correlation"},
      {"sigma 0", {0.9, 4, 1, 0, 3, 0}, "standard deviation"},
      {"sigma negative", {0.9, 4, 1, 0, 3, -3}, "standard deviation"},
      {"sigma too large", {0.9, 4, 1, 0, 3, 1001}, "standard deviation"},
      {"vertical 2", {0.9, 4, 1, 2, 2, 0}, "scan direction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = encode(grayPicture(2, 2, {1, 2, 3, 4}), c.p, "bad.dpc");
    EXPECT_EQ(run.result, -1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(file("bad.dpc")));
    // The same parameters in a stream are refused by the decoder.
    Bytes stream = concat(concat(header(2, 2, 1, c.p), means({2})), {1, 3});
    stream.insert(stream.end(), 64, 0);
    if (c.p.method == 3 && c.p.clip == 0) continue;
    const auto decoded = decode(decompressDPC, stream);
    EXPECT_EQ(decoded.result, nullptr);
    if (decoded.result != nullptr) delete_Image(decoded.result);
    EXPECT_NE(decoded.err.find(c.message), std::string::npos) << decoded.err;
  }
}

TEST_F(Dpc, MalformedStreamsAreRefused) {
  const Parameters p{1, 4, 1, 0, 2, 0};
  const Bytes good = concat(concat(concat(header(2, 3, 1, p), means({5})), {10, 20}), concat(groups({1, 2}, 4), groups({3, 4}, 4)));
  {
    Owned decoded(decode(decompressDPC, good).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), (Bytes{10, 9, 7, 20, 17, 13}));
  }
  struct Case {
    const char* name;
    Bytes stream;
    const char* err;
  };
  const Case cases[] = {
      {"wrong magic", concat(Bytes{'d', 'p', 'c', 'n'}, Bytes(good.begin() + 4, good.end())), "Inappropriate image format\n"},
      {"empty", {}, "Inappropriate image format\n"},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 30), "ends inside its header"},
      {"cut inside the means", Bytes(good.begin(), good.begin() + 42), "ends"},
      {"cut inside the start values", Bytes(good.begin(), good.begin() + 45), "ends"},
      {"cut inside the codes", Bytes(good.begin(), good.end() - 1), "ends"},
      {"zero rows", concat(concat(header(0, 3, 1, p), means({5})), Bytes(10, 0)), "nothing to decode"},
      {"negative bands", concat(header(2, 3, -1, p), Bytes(10, 0)), "nothing to decode"},
  };
  for (const Case& c : cases) {
    for (Source source : {Source::file, Source::memory}) {
      SCOPED_TRACE(std::string(c.name) + (source == Source::file ? " (file)" : " (memory)"));
      const auto r = decode(decompressDPC, c.stream, source);
      EXPECT_EQ(r.result, nullptr);
      if (r.result != nullptr) delete_Image(r.result);
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST_F(Dpc, EveryCutOfAStreamIsRefused) {
  for (const Parameters& p : {Parameters{0.9, 2, 0, 0, 2, 0}, Parameters{0.9, 3, 1, 1, 3, 8}}) {
    const Bytes whole = encoded(codecs_test::smoothPicture(3, 4, 6), p);
    for (size_t length = 0; length < whole.size(); ++length) {
      SCOPED_TRACE(length);
      const auto r = decode(decompressDPC, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)), Source::memory);
      EXPECT_EQ(r.result, nullptr);
      if (r.result != nullptr) delete_Image(r.result);
    }
  }
}

TEST_F(Dpc, TheDialogueAsksItsQuestionsAndDecodesTheFile) {
  const std::string common =
      "Enter the normalized correlation factor\n (typically between 0.85 and 0.95):"
      "Do you want to scan in vertical direction(y/n)?:"
      "Which method do you want use during encoding?\n\t1) original value\n\t2) reconstructed value"
      "\n\t3) reconstructed value using Lloyd-Max Quantizers\nChoice:";
  struct Case {
    const char* name;
    const char* answers;
    std::string prompts;
    Bytes fields;  // bits, vertical, clip, method as the stream's first bytes of each field
    float sigma;
  };
  const Case cases[] = {
      {"method 2, clipped", "0.9\nno\n2\nyes please\n8\n", common + "Do you want to clip to the maximum?(y/n):"
                                                             "Enter the number of bits used for each pixel(1-8):",
       {8, 0, 1, 2}, -1},
      {"method 1, vertical, not clipped", "0.85\ny\n1\nn\n5\n", common + "Do you want to clip to the maximum?(y/n):"
                                                               "Enter the number of bits used for each pixel(2-8):",
       {5, 1, 0, 1}, -1},
      {"method 3", "0.95\nn\n3\n6\n12.5 and more\n", common + "Enter the number of bits used for each pixel(1-7):"
                                                       "Enter the value for the standard deviation:",
       {6, 0, 1, 3}, 12.5f},
      // A standard deviation that is no number, or 0, is asked for again.
      {"method 3, sigma asked again", "0.9\nn\n3\n2\nabc\n0\n5\n",
       common + "Enter the number of bits used for each pixel(1-7):Enter the value for the standard deviation:", {2, 0, 1, 3},
       5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feedAnswers(file("answers"), c.answers);
    Owned original(codecs_test::smoothPicture(1, 12, 13));
    const auto run = inFolder(dir_, [] { return captured([] { return runDPC(codecs_test::smoothPicture(1, 12, 13)); }); });
    Owned decoded(run.result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(run.out.substr(0, c.prompts.size()), c.prompts);
    const Bytes stream = readFile(file("__dpc"));
    ASSERT_GT(stream.size(), 40u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stream[16 + 4 * i], c.fields[i]) << i;
    if (c.sigma > 0) {
      float sigma;
      std::memcpy(&sigma, &stream[32], 4);
      EXPECT_EQ(sigma, c.sigma);
    }
    EXPECT_EQ(decoded->image_format, DPC);
    if (c.fields[3] == 2) {
      EXPECT_TRUE(codecs_test::samePixels(original.get(), decoded.get()));
    }
  }
}

std::jmp_buf backToTest;
int endStatus = -1;
void jumpBack(int status) {
  endStatus = status;
  std::longjmp(backToTest, 1);
}

// The dialogue ends the program when the standard input ends, at any question; the image it was
// given goes with it (the sanitizer build would report it leaked otherwise).
// Runs the dialogue with the end of the program intercepted.
void runIntercepted(Image* image) {
  if (setjmp(backToTest) == 0) runDPC(image);
}

TEST_F(Dpc, TheDialogueReleasesTheImageWhenTheAnswersEnd) {
  for (const char* answers : {"", "0.9\nn\n", "0.9\nn\n3\n2\n"}) {
    SCOPED_TRACE(answers);
    feedAnswers(file("answers"), answers);
    endStatus = -1;
    Image* image = grayPicture(4, 4, Bytes(16, 3));
    ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    runIntercepted(image);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    setExitHandler_DAXO(previous);
    EXPECT_EQ(endStatus, 1);
    EXPECT_EQ(daxo::pendingCleanups(), 0);
  }
}

}  // namespace
