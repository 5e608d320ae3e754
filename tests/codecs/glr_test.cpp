// The GLR codec: runs, their mean values and length codes byte for byte, the tolerance window,
// and streams the decoder must refuse or read past.
#include "byte_codec_helpers.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

// Tests compare the encoder's bytes with streams spelled out by hand, so an encoder error can not
// hide behind a decoder that undoes it.
class Glr : public ByteCodecTest {
 protected:
  // The stream the encoder writes for a picture of one row.
  Bytes encodeRow(const Bytes& pixels, int t) {
    const auto run = encodeTo("r.glr", [&](const char* p) {
      return compressGLR(grayPicture(1, static_cast<uint32_t>(pixels.size()), pixels), p, t);
    });
    EXPECT_EQ(run.result, 0) << run.out;
    return readFile(file("r.glr"));
  }
};

// The header is 15 bytes, the magic and three 32-bit numbers. Records are appended as given, so a
// test can leave out the closing 216.
Bytes stream(int32_t rows, int32_t cols, int32_t bands, const Bytes& records) {
  return concat(runHeader("glr", rows, cols, bands), records);
}

TEST_F(Glr, RunsAreStoredAsTheirMeanAndLengthCodes) {
  struct Case {
    const char* name;
    Bytes pixels;
    int t;
    Bytes records;  // including the final 216
  };
  // A record is a value from 16 to 239 and then length codes. Codes 2 to 15 stand for themselves
  // and 240 to 252 for 16 to 28, so 20 pixels of 100 give 100, 244. A length of one has no code:
  // in the 513 case code 1 covers 512 pixels and the last one repeats the value 50.
  const Case cases[] = {
      {"20 equal pixels, t 1", Bytes(20, 100), 1, {100, 244, 216}},
      {"20 equal pixels, t 9", Bytes(20, 100), 9, {100, 244, 216}},
      {"513 pixels: one more after 512", Bytes(513, 50), 3, {50, 1, 50, 216}},
      // 100 and 101 alternate within the tolerance: mean 100.5, rounded down.
      {"30 pixels", [] { Bytes b; for (int i = 0; i < 30; ++i) b.push_back(i % 2 ? 101 : 100); return b; }(), 3,
       {100, 252, 2, 216}},
      // Window 96..104; 102 raises its low end to 98, 98 lowers its high end to 102.
      {"t 5", {100, 102, 98, 104}, 5, {100, 3, 104, 216}},
      {"t 1 is lossless within 16..239", {5, 250, 100, 100, 101}, 1, {16, 239, 100, 2, 101, 216}},
      // t - 1 = 29 exceeds the start 20: the window is [max(0, max - 29), min + 29], so after 45
      // it is [16, 49] and the second 20 still joins.
      {"t 30 above the start value", {20, 45, 20}, 30, {28, 3, 216}},
      {"t 0 makes every pixel a run", {60, 60}, 0, {60, 60, 216}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeRow(c.pixels, c.t), stream(1, static_cast<int32_t>(c.pixels.size()), 1, c.records));
  }
}

// The encoder takes the largest code that still fits, again and again: 1000 is 512 + 256 + 128 +
// 64 + 32 + 8, hence 1, 0, 255, 254, 253, 8. At 29 the code 252 covers 28, and the pixel left over
// is written as the value 200 again.
TEST_F(Glr, LengthCodesAreChosenGreedilyAndDecodeBack) {
  struct Case {
    uint32_t length;
    Bytes record;
  };
  const Case cases[] = {
      {1, {200}},           {2, {200, 2}},           {15, {200, 15}},     {16, {200, 240}},
      {27, {200, 251}},     {28, {200, 252}},        {29, {200, 252, 200}}, {31, {200, 252, 3}},
      {32, {200, 253}},     {64, {200, 254}},        {128, {200, 255}},   {256, {200, 0}},
      {1000, {200, 1, 0, 255, 254, 253, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes expected = stream(1, static_cast<int32_t>(c.length), 1, concat(c.record, {216}));
    EXPECT_EQ(encodeRow(Bytes(c.length, 200), 1), expected);
    // The decoder gets the hand-written bytes, not the encoder's output, so each direction is
    // checked separately.
    Owned decoded(decode(decompressGLR, expected).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), Bytes(c.length, 200));
  }
}

// All four pixels are 70, so only the band boundary can split them into two runs. The 20 bytes
// reported are 15 of header, two records of 2 and the closing 216; the ratio is 4 / 20.
TEST_F(Glr, RunsStopAtTheEndOfEachBand) {
  Image* image = new_Image(PPM, RGB, 2, 1, 2, DAXO_BYTE, REAL);
  std::memset(image->image_ptr[0]->real_rows[0], 70, 2);
  std::memset(image->image_ptr[1]->real_rows[0], 70, 2);
  const auto run = encodeTo("b.glr", [&](const char* p) { return compressGLR(image, p, 4); });
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.out,
            "\nThe original raw data occupies 4 bytes\nThe compressed data occupies 20 bytes"
            "\nCompression ratio 1 : 0.200000\n");
  EXPECT_EQ(readFile(file("b.glr")), stream(1, 2, 2, {70, 2, 70, 2, 216}));
}

// A value byte starts a record, and bytes outside 16 to 239 extend it. In the third case 70, 5
// asks for five pixels in a band of three; the other two are dropped, not carried into band 1,
// which starts with 80.
TEST_F(Glr, DecoderFollowsRecordsAcrossBands) {
  struct Case {
    const char* name;
    Bytes stream;
    Bytes band0, band1;
  };
  const Case cases[] = {
      {"a value byte ends the record before it", stream(1, 1, 2, {70, 80, 216}), {70}, {80}},
      {"a code where a value belongs is skipped", stream(1, 3, 2, {5, 70, 3, 250, 80, 3, 216}), {70, 70, 70}, {80, 80, 80}},
      {"a run longer than its band is cut", stream(1, 3, 2, {70, 5, 80, 3, 216}), {70, 70, 70}, {80, 80, 80}},
      {"no closing byte", stream(1, 2, 2, {70, 2, 80, 2}), {70, 70}, {80, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = decode(decompressGLR, c.stream);
    Owned decoded(run.result);
    ASSERT_NE(decoded.get(), nullptr) << run.err;
    EXPECT_EQ(decoded->image_format, GLR);
    EXPECT_EQ(decoded->color_space, RGB);
    EXPECT_EQ(bandBytes(decoded.get(), 0), c.band0);
    EXPECT_EQ(bandBytes(decoded.get(), 1), c.band1);
  }
  Owned single(decode(decompressGLR, stream(1, 2, 1, {70, 71})).result);
  ASSERT_NE(single.get(), nullptr);
  EXPECT_EQ(single->color_space, GRAY_SCALE);
  EXPECT_EQ(bandBytes(single.get(), 0), (Bytes{70, 71}));
}

// With t 6 the pixels of a run differ by at most 5. Their mean, rounded down, lies between the
// smallest and the largest, so no pixel moves further than 5.
TEST_F(Glr, RoundTripKeepsPixelsWithinTheTolerance) {
  Image* original = codecs_test::smoothPicture(3, 30, 41);
  ASSERT_EQ(encodeTo("s.glr", [](const char* p) { return compressGLR(codecs_test::smoothPicture(3, 30, 41), p, 6); }).result, 0);
  Owned decoded(captured([&] { return decompressFileGLR(file("s.glr").c_str()); }).result);
  ASSERT_NE(decoded.get(), nullptr);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 30; ++r)
      for (uint32_t c = 0; c < 41; ++c) {
        // The encoder limits pixels to 16..239, as the other bytes are length codes. A pixel of 0
        // comes back as 16 or more, so the raw value would break the bound.
        const int limited = std::clamp<int>(pixel(original, k, r, c), 16, 239);
        EXPECT_LE(std::abs(limited - pixel(decoded.get(), k, r, c)), 5) << k << " " << r << " " << c;
      }
  delete_Image(original);
}

TEST_F(Glr, MalformedStreamsAreRefused) {
  struct Case {
    const char* name;
    Bytes stream;
    // A file lets the decoder compare sizes up front; a memory stream runs dry inside a band,
    // where the message counts the pixels.
    Source source;
    const char* out;
    const char* err;
  };
  // 2^20 x 2^20 pixels would wrap to 0 in 32 bits, so the limit needs a wider product. A million
  // pixels can not come from three record bytes, as one code covers at most 512.
  const Case cases[] = {
      {"wrong magic", concat(Bytes{'g', 'l', 'x'}, Bytes(12, 1)), Source::file, "\n\n\t\tInvalid File format\n", ""},
      {"header cut", Bytes{'g', 'l', 'r', 1, 0, 0, 0, 2, 0}, Source::file, "", "ends inside its header"},
      {"zero rows", stream(0, 5, 1, {70, 5}), Source::file, "", "nothing to decode"},
      {"negative bands", stream(1, 5, -1, {70, 5}), Source::file, "", "nothing to decode"},
      {"bands beyond what a decoder makes", stream(1, 1, 5000, {70}), Source::file, "", "at most 1024"},
      {"beyond the pixel limit", stream(1 << 20, 1 << 20, 1, {70}), Source::file, "", "above the limit"},
      {"more pixels than the file can hold", stream(1000, 1000, 1, {70, 1, 1}), Source::file, "", "ends too soon"},
      {"ends inside a band", stream(1, 40, 1, {70, 5, 71}), Source::memory, "", "ends after 6 of the 40 pixels of band 0"},
      {"last band short of one pixel", stream(1, 2, 2, {70, 2, 80}), Source::memory, "", "ends after 1 of the 2 pixels of band 1"},
      {"only codes", stream(1, 4, 1, {1, 2, 3}), Source::memory, "", "ends after 0 of the 4 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused(decompressGLR, c.stream, c.source, c.out, c.err);
  }
}

TEST_F(Glr, FilesThatCanNotBeOpenedAreReported) {
  const auto read = captured([&] { return decompressFileGLR(file("missing").c_str()); });
  EXPECT_EQ(read.result, nullptr);
  EXPECT_EQ(read.out, "\nError opening the file\n");
  const std::string missing = file("no/such/folder/g.glr");
  const auto write = captured([&] { return compressGLR(grayPicture(2, 2, Bytes(4, 50)), missing.c_str(), 3); });
  EXPECT_EQ(write.result, -1);
  EXPECT_EQ(write.out, "error opening the file");
  // /dev/full opens normally but fails writes for lack of space. If the few bytes are buffered,
  // the error shows only at the flush or close, and must still reach the return value.
  const auto full = captured([] { return compressGLR(grayPicture(2, 2, Bytes(4, 50)), "/dev/full", 3); });
  EXPECT_EQ(full.result, -1);
}

}  // namespace
