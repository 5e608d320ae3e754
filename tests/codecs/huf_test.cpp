// The HUF codec: the tree's tie rules as codes, band records byte for byte, the compression
// report, and streams the decoder must refuse without reading past the tree or the stream.
#include "byte_codec_helpers.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

Bytes header(int32_t rows, int32_t cols, int32_t bands) { return runHeader("huf", rows, cols, bands); }

// A band record: pixels so far, the (value, count) pairs and the code bytes.
Bytes record(int32_t soFar, std::initializer_list<std::pair<int, int32_t>> histogram, const Bytes& codeBytes) {
  Bytes bytes;
  appendLE32(bytes, soFar);
  appendLE32(bytes, static_cast<int32_t>(histogram.size()));
  for (const auto& [value, count] : histogram) {
    bytes.push_back(static_cast<unsigned char>(value));
    appendLE32(bytes, count);
  }
  return concat(bytes, codeBytes);
}

class Huf : public ByteCodecTest {
 protected:
  Bytes encode(Image* image) {
    const auto run = encodeTo("p.huf", [&](const char* p) { return compressHUF(image, p); });
    EXPECT_EQ(run.result, 0) << run.out;
    return readFile(file("p.huf"));
  }
};

TEST_F(Huf, TiesAreBrokenByScanOrderAsTheCodesShow) {
  struct Case {
    const char* name;
    Bytes pixels;  // one row
    Bytes stream;  // from the band record on
  };
  const Case cases[] = {
      // 10 x 0, 5 x 1, 5 x 2: 1 and 2 merge first, then 0 (found first) and that node: 0, 10, 11.
      {"counts 10, 5, 5", concat(concat(Bytes(10, 0), Bytes(5, 1)), Bytes(5, 2)),
       record(20, {{0, 10}, {1, 5}, {2, 5}}, {0x00, 0x2A, 0xAF, 0xFC})},
      // 3, 2, 1: a smaller count pushes the smallest so far into second place: 0, 11, 10.
      {"counts 3, 2, 1", {0, 0, 0, 1, 1, 2}, record(6, {{0, 3}, {1, 2}, {2, 1}}, {0b00011111, 0b00000000})},
      // 2, 2, 1: the second smallest stays the second 2 when m1 and m2 are equal: 0, 11, 10.
      {"counts 2, 2, 1", {0, 0, 1, 1, 2}, record(5, {{0, 2}, {1, 2}, {2, 1}}, {0b00111110})},
      // Four values once each: every code is 2 bits, all in one byte (40 30 20 10: 11 10 01 00).
      {"four equal counts", {40, 30, 20, 10}, record(4, {{10, 1}, {20, 1}, {30, 1}, {40, 1}}, {0xE4})},
      // One value: no code bits and no code byte.
      {"a single value", Bytes(6, 9), record(6, {{9, 6}}, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cols = static_cast<uint32_t>(c.pixels.size());
    const Bytes expected = concat(header(1, static_cast<int32_t>(cols), 1), c.stream);
    EXPECT_EQ(encode(grayPicture(1, cols, c.pixels)), expected);
    Owned decoded(decode(decompressHUF, expected).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), c.pixels);
    EXPECT_EQ(decoded->image_format, HUF);
    EXPECT_EQ(decoded->color_space, GRAY_SCALE);
  }
}

TEST_F(Huf, BandsFollowEachOtherWithTheirRunningPixelCounts) {
  // A 2 x 2 picture: band 0 of one value (no code byte), band 1 of two values, band 2 of one.
  Image* image = new_Image(PPM, RGB, 3, 2, 2, DAXO_BYTE, REAL);
  const Bytes bands[3] = {{5, 5, 5, 5}, {1, 2, 2, 1}, {7, 7, 7, 7}};
  for (int k = 0; k < 3; ++k) std::memcpy(image->image_ptr[k]->real_rows[0], bands[k].data(), 4);
  Bytes expected = header(2, 2, 3);
  expected = concat(expected, record(4, {{5, 4}}, {}));
  expected = concat(expected, record(8, {{1, 2}, {2, 2}}, {0b01100000}));
  expected = concat(expected, record(12, {{7, 4}}, {}));
  EXPECT_EQ(encode(image), expected);
  Owned decoded(decode(decompressHUF, expected).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->color_space, RGB);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bandBytes(decoded.get(), k), bands[k]);
}

TEST_F(Huf, PicturesRoundTripWithTheReport) {
  for (uint32_t bands : {1u, 3u}) {
    SCOPED_TRACE(bands);
    Owned original(codecs_test::smoothPicture(bands, 37, 29));
    const auto run = encodeTo("s.huf", [&](const char* p) {
      return compressHUF(codecs_test::smoothPicture(bands, 37, 29), p);
    });
    ASSERT_EQ(run.result, 0);
    const long size = static_cast<long>(readFile(file("s.huf")).size());
    const long raw = 37 * 29 * static_cast<long>(bands);
    char report[200];
    std::snprintf(report, sizeof report,
                  "\nThe original raw data occupies %ld bytes\nThe compressed data occupies %ld bytes\nCompression ratio 1 : %f\n",
                  raw, size, double(raw) / size);
    EXPECT_EQ(run.out, report);
    Owned decoded(decode(decompressHUF, readFile(file("s.huf"))).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_TRUE(codecs_test::samePixels(original.get(), decoded.get()));
  }
}

TEST_F(Huf, FilesThatCanNotBeOpenedAreReported) {
  const auto write = captured([&] { return compressHUF(grayPicture(1, 1, {1}), (dir_ + "/no/such.huf").c_str()); });
  EXPECT_EQ(write.result, -1);
  EXPECT_EQ(write.out, "\n\nError opening the file\n");
  const auto read = captured([&] { return decompressFileHUF((dir_ + "/missing.huf").c_str()); });
  EXPECT_EQ(read.result, nullptr);
  EXPECT_EQ(read.out, "\nError opening the file\n");
}

TEST_F(Huf, MalformedStreamsAreRefused) {
  // 1 x 3: values 4 (code 0) and 6, 6 (codes 10, 11 would need three values; here 1).
  const Bytes good = concat(header(1, 3, 1), record(3, {{4, 1}, {6, 2}}, {0b01100000}));
  {
    Owned decoded(decode(decompressHUF, good).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), (Bytes{4, 6, 6}));
  }
  struct Case {
    const char* name;
    Bytes stream;
    const char* out;  // exactly, or null
    const char* err;  // part of the error stream
  };
  const Case cases[] = {
      // Refused and the program goes on (it used to end here with status 0).
      {"wrong magic", concat(Bytes{'h', 'u', 'g'}, Bytes(good.begin() + 3, good.end())), "\n\n\t\tInvalid File format\n", ""},
      {"empty stream", {}, "\n\n\t\tInvalid File format\n", ""},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 10), nullptr, "ends inside its header"},
      {"zero rows", concat(header(0, 3, 1), Bytes(good.begin() + 15, good.end())), nullptr, "nothing to decode"},
      {"counts below rows x cols", concat(header(1, 3, 1), record(3, {{4, 1}, {6, 1}}, {0b01000000})), nullptr,
       "do not add up"},
      {"counts above rows x cols", concat(header(1, 3, 1), record(3, {{4, 2}, {6, 2}}, {0b01100000})), nullptr,
       "do not add up"},
      {"no values at all", concat(header(1, 3, 1), record(3, {}, {})), nullptr, "do not add up"},
      {"more than 256 values", [] { Bytes b = header(1, 3, 1); appendLE32(b, 3); appendLE32(b, 257); return b; }(), nullptr,
       "more than 256"},
      {"cut inside the histogram", Bytes(good.begin(), good.end() - 3), nullptr, "inside the band's histogram"},
      {"cut inside the code bits", Bytes(good.begin(), good.end() - 1), nullptr, "inside the code bits"},
      {"a second band missing", concat(header(1, 3, 2), Bytes(good.begin() + 15, good.end())), nullptr, ""},
  };
  for (const Case& c : cases) {
    for (Source source : {Source::file, Source::memory}) {
      SCOPED_TRACE(std::string(c.name) + (source == Source::file ? " (file)" : " (memory)"));
      const auto run = decode(decompressHUF, c.stream, source);
      EXPECT_EQ(run.result, nullptr);
      if (run.result != nullptr) delete_Image(run.result);
      if (c.out != nullptr) {
        EXPECT_EQ(run.out, c.out);
      }
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
}

TEST_F(Huf, EveryCutOfAStreamIsRefused) {
  ASSERT_EQ(encodeTo("c.huf", [](const char* p) { return compressHUF(codecs_test::smoothPicture(3, 5, 7), p); }).result, 0);
  const Bytes whole = readFile(file("c.huf"));
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const auto run = decode(decompressHUF, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)), Source::memory);
    EXPECT_EQ(run.result, nullptr);
    if (run.result != nullptr) delete_Image(run.result);
  }
}

}  // namespace
