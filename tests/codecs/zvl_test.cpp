// The ZVL codec: code sequences and widths byte for byte, the widening on both sides, the
// string defined by its own code, the table clearing, and streams the decoder must refuse.
#include <algorithm>
#include <csetjmp>
#include <map>
#include <utility>

#include "byte_codec_helpers.h"
#include "core/cleanup.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

struct Code {
  int value, width;
};

// Codes packed most significant bit first; the bits of a last partial byte are dropped, as the
// encoder drops them after its three zero codes.
Bytes packed(const std::vector<Code>& codes) {
  Bytes bytes;
  uint64_t held = 0;
  int count = 0;
  for (const Code& c : codes) {
    held = held << c.width | static_cast<uint64_t>(c.value);
    count += c.width;
    while (count >= 8) {
      bytes.push_back(static_cast<unsigned char>(held >> (count - 8)));
      count -= 8;
    }
  }
  return bytes;
}

Bytes header(int rows, int cols, int bands) {
  Bytes bytes{'z', 'v', 'l'};
  for (int v : {rows, cols, bands}) append(bytes, {v & 0xFF, v >> 8});
  return bytes;
}

// The codes, then the end code and the three zero codes at width.
std::vector<Code> ended(std::vector<Code> codes, int width) {
  for (int v : {257, 0, 0, 0}) codes.push_back({v, width});
  return codes;
}

std::vector<Code> run(int from, int to, int width) {
  std::vector<Code> codes;
  for (int v = from; v <= to; ++v) codes.push_back({v, width});
  return codes;
}

std::vector<Code> operator+(std::vector<Code> a, const std::vector<Code>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes ramp(int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(i % 256));
  return bytes;
}

// The codes of pixels as an encoder that checks its ratio every step input bytes writes them,
// end code and zero codes included: the string table kept as a map of (prefix, byte) pairs.
std::vector<Code> referenceCodes(const Bytes& pixels, uint64_t step) {
  std::vector<Code> codes;
  std::map<std::pair<int, int>, int> table;
  int width = 9, maxCode = 511, nextCode = 258;
  uint64_t bits = 0, bitsAtClear = 0, bytesIn = 0, checkpoint = step, lastRatio = 100;
  auto put = [&](int value) {
    codes.push_back({value, width});
    bits += static_cast<uint64_t>(width);
  };
  int s = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const int x = pixels[i];
    ++bytesIn;
    const auto known = table.find({s, x});
    if (known != table.end()) {
      s = known->second;
      continue;
    }
    if (nextCode <= maxCode) table[{s, x}] = nextCode++;
    put(s);
    s = x;
    if (nextCode <= maxCode) continue;
    if (width < 14) {
      maxCode = (1 << ++width) - 1;
      continue;
    }
    if (bytesIn <= checkpoint) continue;
    const uint64_t ratio = (bits / 8 - bitsAtClear / 8) * 100 / bytesIn;
    if (ratio > lastRatio) {
      put(256);
      width = 9, maxCode = 511, nextCode = 258, bytesIn = 0, lastRatio = 100;
      bitsAtClear = bits;
      table.clear();
    } else {
      lastRatio = ratio;
    }
    checkpoint = bytesIn + step;
  }
  put(s);
  if (nextCode == maxCode && width < 14) ++width;
  for (int v : {257, 0, 0, 0}) put(v);
  return codes;
}

// Two grey levels at random fill the 14-bit table with long strings (a ratio well below 100),
// then noise makes the ratio worse a little at a time: the table is cleared at the first
// checkpoint after the ratio rose, which falls about 100 bytes later for checkpoints every 200
// bytes than for checkpoints every 100.
Bytes twoLevelsThenNoise() {
  Bytes pixels;
  uint32_t state = 12345;
  for (int i = 0; i < 110000; ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned char draw = static_cast<unsigned char>(state >> 16);
    pixels.push_back(i < 100000 ? (draw % 2 == 0 ? 60 : 190) : draw);
  }
  return pixels;
}

class Zvl : public ByteCodecTest {
 protected:
  // Encodes pixels as a picture of the given rows, the pixels in raster order.
  Captured<int> encodeRows(const Bytes& pixels, uint32_t rows = 1, const char* name = "r.zvl") {
    return encodeTo(name, [&](const char* p) {
      return compressZVL(grayPicture(rows, static_cast<uint32_t>(pixels.size()) / rows, pixels), p);
    });
  }
};

TEST_F(Zvl, CodeSequencesAndWidths) {
  struct Case {
    const char* name;
    Bytes pixels;
    std::vector<Code> codes;
    uint32_t rows = 1;
  };
  const Case cases[] = {
      // (7, 7) becomes 258 and (258, 7) 259; the decoder meets 258 before it has it.
      {"7 7 7 7", {7, 7, 7, 7}, ended({{7, 9}, {258, 9}, {7, 9}}, 9)},
      {"one pixel", {200}, ended({{200, 9}}, 9)},
      // 0 1 ... 255 0: every pair is new; entry 511 comes with code 253, after which codes
      // are 10 bits wide.
      {"widening after 511", concat(ramp(256), {0}), ended(run(0, 253, 9) + run(254, 255, 10) + std::vector<Code>{{0, 10}}, 10)},
      // 0 ... 253: the last string's code leaves the next free code at 511, which the decoder
      // reaches on reading it, so the end code is already 10 bits wide.
      {"widening at the end", ramp(254), ended(run(0, 253, 9), 10)},
      {"clearing at a checkpoint", twoLevelsThenNoise(), referenceCodes(twoLevelsThenNoise(), 100), 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto encoded = encodeRows(c.pixels, c.rows);
    ASSERT_EQ(encoded.result, 0);
    const int cols = static_cast<int>(c.pixels.size() / c.rows);
    const Bytes expected = concat(header(static_cast<int>(c.rows), cols, 1), packed(c.codes));
    const Bytes written = readFile(file("r.zvl"));
    const auto differ = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << "first difference at byte " << (differ.first - written.begin());
    Owned decoded(decode(decompressZVL, expected).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), c.pixels);
    EXPECT_EQ(decoded->image_format, ZVL);
  }
}

TEST_F(Zvl, PicturesRoundTripWithTheReport) {
  for (uint32_t bands : {1u, 3u}) {
    SCOPED_TRACE(bands);
    Owned original(codecs_test::smoothPicture(bands, 61, 47));
    const auto encoded =
        encodeTo("s.zvl", [&](const char* p) { return compressZVL(codecs_test::smoothPicture(bands, 61, 47), p); });
    ASSERT_EQ(encoded.result, 0);
    const long size = static_cast<long>(readFile(file("s.zvl")).size());
    const long raw = 61 * 47 * static_cast<long>(bands);
    char report[200];
    std::snprintf(report, sizeof report,
                  "\nThe original raw data occupies %ld bytes\nThe compressed data occupies %ld bytes\nCompression ratio 1 : %f\n",
                  raw, size, double(raw) / size);
    EXPECT_EQ(encoded.out, report);
    Owned decoded(decode(decompressZVL, readFile(file("s.zvl"))).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(decoded->color_space, bands == 1 ? GRAY_SCALE : RGB);
    EXPECT_TRUE(codecs_test::samePixels(original.get(), decoded.get()));
  }
}

// Noise fills the 14-bit table, then makes the ratio worse at the first checkpoint: the table is
// cleared (and said so), a constant stretch after it codes with 9-bit codes again.
TEST_F(Zvl, TheTableIsClearedWhenTheRatioGetsWorse) {
  Bytes pixels;
  uint32_t state = 12345;
  for (int i = 0; i < 60000; ++i) {
    state = state * 1103515245u + 12345u;
    pixels.push_back(static_cast<unsigned char>(state >> 16));
  }
  pixels.insert(pixels.end(), 20000, 77);
  const auto encoded = encodeTo("n.zvl", [&](const char* p) { return compressZVL(grayPicture(80, 1000, pixels), p); });
  ASSERT_EQ(encoded.result, 0);
  EXPECT_NE(encoded.out.find("\nCLEARING TABLE\b\b\b\b\b\b\b\b\b\b\b\b\b\b"), std::string::npos);
  Owned decoded(decode(decompressZVL, readFile(file("n.zvl"))).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(bandBytes(decoded.get(), 0), pixels);
}

TEST_F(Zvl, PicturesBeyondTheHeaderAreRefused) {
  const auto encoded = encodeTo("w.zvl", [](const char* p) { return compressZVL(grayPicture(1, 65536, {}), p); });
  EXPECT_EQ(encoded.result, -1);
  EXPECT_NE(encoded.err.find("at most 65535"), std::string::npos) << encoded.err;
  EXPECT_FALSE(std::filesystem::exists(file("w.zvl")));
  // 65535 still fits.
  EXPECT_EQ(encodeTo("e.zvl", [](const char* p) { return compressZVL(grayPicture(1, 65535, {}), p); }).result, 0);
}

TEST_F(Zvl, FilesThatCanNotBeOpenedAreReported) {
  const auto write = captured([&] { return compressZVL(grayPicture(1, 1, {1}), (dir_ + "/no/such.zvl").c_str()); });
  EXPECT_EQ(write.result, -1);
  EXPECT_EQ(write.out, "\nError open the file");
  const auto read = captured([&] { return decompressFileZVL((dir_ + "/missing.zvl").c_str()); });
  EXPECT_EQ(read.result, nullptr);
  EXPECT_EQ(read.out, "\nError opening the file\n");
}

TEST_F(Zvl, ExtraPixelsAreDroppedAndMissingOnesRefused) {
  // 1 x 2 picture; the data holds 7, 7 and then 258 (7 7): two pixels too many.
  const Bytes tooMany = concat(header(1, 2, 1), packed(ended({{7, 9}, {7, 9}, {258, 9}}, 9)));
  const auto many = decode(decompressZVL, tooMany);
  Owned decoded(many.result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(bandBytes(decoded.get(), 0), (Bytes{7, 7}));
  const auto few = decode(decompressZVL, concat(header(1, 3, 1), packed(ended({{7, 9}}, 9))));
  EXPECT_EQ(few.result, nullptr);
  EXPECT_NE(few.err.find("1 of 3 pixels"), std::string::npos) << few.err;
  // A file too short for its picture is refused before anything is allocated.
  const auto short_ = decode(decompressZVL, concat(header(2000, 2000, 1), packed(ended({{7, 9}}, 9))));
  EXPECT_EQ(short_.result, nullptr);
  EXPECT_NE(short_.err.find("ends too soon"), std::string::npos) << short_.err;
}

TEST_F(Zvl, MalformedStreamsAreRefused) {
  struct Case {
    const char* name;
    Bytes stream;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"wrong magic", concat(Bytes{'z', 'v', 'x', 1, 0, 1, 0, 1, 0}, packed(ended({{7, 9}}, 9))), "\nInvalid File format\n", ""},
      {"empty stream", {}, "\nInvalid File format\n", ""},
      {"cut inside the header", {'z', 'v', 'l', 1, 0, 1}, "", "ends inside its header"},
      {"zero bands", concat(header(1, 1, 0), packed(ended({{7, 9}}, 9))), "", "nothing to decode"},
      {"no end code", concat(header(1, 1, 1), packed({{7, 9}, {0, 9}, {0, 9}})), "", "before its end code"},
      {"a table code first", concat(header(1, 2, 1), packed(ended({{258, 9}, {7, 9}}, 9))), "", "byte value must come"},
      {"a table code after clearing", concat(header(1, 2, 1), packed(ended({{7, 9}, {256, 9}, {300, 9}}, 9))), "",
       "byte value must come"},
  };
  for (const Case& c : cases) {
    for (Source source : {Source::file, Source::memory}) {
      SCOPED_TRACE(std::string(c.name) + (source == Source::file ? " (file)" : " (memory)"));
      const auto r = decode(decompressZVL, c.stream, source);
      EXPECT_EQ(r.result, nullptr);
      if (r.result != nullptr) delete_Image(r.result);
      EXPECT_EQ(r.out, c.out);
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST_F(Zvl, EveryCutOfAStreamIsRefused) {
  ASSERT_EQ(encodeTo("c.zvl", [](const char* p) { return compressZVL(codecs_test::smoothPicture(3, 6, 9), p); }).result, 0);
  const Bytes whole = readFile(file("c.zvl"));
  Owned complete(decode(decompressZVL, whole).result);
  ASSERT_NE(complete.get(), nullptr);
  // The three zero codes after the end code only push its bits out: losing their bytes loses
  // nothing; any shorter cut loses data.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    Owned cut(decode(decompressZVL, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)), Source::memory).result);
    if (length + 3 < whole.size()) {
      EXPECT_EQ(cut.get(), nullptr);
    } else if (cut.get() != nullptr) {
      EXPECT_TRUE(codecs_test::samePixels(complete.get(), cut.get()));
    }
  }
}

std::jmp_buf backToTest;
int endStatus = -1;
void jumpBack(int status) {
  endStatus = status;
  std::longjmp(backToTest, 1);
}

// A code beyond the next free one has no string: the program ends with status 1 through the
// library's exit, which releases the table, the picture and the file first.
TEST_F(Zvl, ACodeWithoutAStringEndsTheProgram) {
  const Bytes corrupt = concat(header(4, 4, 1), packed(ended({{7, 9}, {300, 9}}, 9)));
  const std::string path = file("corrupt.zvl");
  codecs_test::writeFile(path, corrupt);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        decompressFileZVL(path.c_str());
      },
      testing::ExitedWithCode(1), "\n ERROR DURING CODE EXPANSION\n");
  endStatus = -1;
  ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
  testing::internal::CaptureStdout();
  if (setjmp(backToTest) == 0) decompressFileZVL(path.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  setExitHandler_DAXO(previous);
  EXPECT_EQ(endStatus, 1);
  EXPECT_EQ(out, "\n ERROR DURING CODE EXPANSION\n");
  EXPECT_EQ(daxo::pendingCleanups(), 0);
}

}  // namespace
