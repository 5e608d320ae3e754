// The BTC2 and BTC3 codecs: the four levels a block gets, the code field, BTC3's width-table rows
// and prediction errors, byte for byte; the interactive set-up; streams they must refuse.
#include "byte_codec_helpers.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

class FourLevel : public ByteCodecTest {};

Bytes header(const char* magic, int32_t rows, int32_t cols, int32_t B) {
  return blockHeader(magic, PGM, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL, B);
}

// A 4 x 4 block whose rows are 10, 20, 30 and 40: every threshold falls between two values,
// so all three move and the levels are the four values.
const Bytes kFourRows = {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40};

TEST_F(FourLevel, Btc2StoresTheLevelsAndTheCodeField) {
  struct Case {
    const char* name;
    uint32_t side;
    Bytes pixels;
    Bytes record;
  };
  const Case cases[] = {
      {"flat", 4, Bytes(16, 7), {7, 7, 7, 7, 0, 0, 0, 0, 0}},
      // T0 = 63 is empty: T1 and T2 move up to 255, and 255 is nearest to L1 (the lower of equals).
      {"black and white", 4, concat(Bytes(8, 0), Bytes(8, 255)), {0, 255, 255, 255, 0x00, 0x00, 0x55, 0x55, 0x00}},
      {"four values", 4, kFourRows, {10, 20, 30, 40, 0x00, 0x55, 0xAA, 0xFF, 0x00}},
      // Nine indices: the ninth in the top two bits of the third byte, which ends the field.
      {"block of three", 3, concat(Bytes(8, 0), Bytes{255}), {0, 255, 255, 255, 0x00, 0x00, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = encodeTo("b.btc2", [&](const char* p) {
      return compressBTC2(grayPicture(c.side, c.side, c.pixels), p, static_cast<int>(c.side));
    });
    ASSERT_EQ(run.result, 0) << run.out;
    const Bytes stream = readFile(file("b.btc2"));
    EXPECT_EQ(stream, concat(header("b2tc", c.side, c.side, c.side), c.record));
    Owned decoded(decode(decompressBTC2, stream).result);
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(decoded->image_format, BTC2);
    // Every pixel here is one of its block's levels.
    EXPECT_EQ(bandBytes(decoded.get(), 0), c.pixels);
  }
}

TEST_F(FourLevel, Btc3StoresPredictionErrorsInTheRowThatHoldsThem) {
  // Block 1 (the four values): errors (0, 20, 30, 0) need (3, 6, 6, 3), total 18; rows 8 to 10
  // fail on a width, row 11 (5, 6, 6, 5) holds them. Block 2 (all 0) is predicted from block 1:
  // errors (0, -20, -30, 0), the same row, with sign bits set. Magnitudes go low bit first.
  Bytes pixels(32, 0);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) pixels[r * 8 + c] = kFourRows[r * 4 + c];
  const auto run = encodeTo("b.btc3", [&](const char* p) { return compressBTC3(grayPicture(4, 8, pixels), p, 4); });
  ASSERT_EQ(run.result, 0) << run.out;
  const Bytes stream = readFile(file("b.btc3"));
  EXPECT_EQ(stream, concat(header("b3tc", 4, 8, 4), {0xB0, 0x14, 0xF0, 0x00, 0x00, 0x55, 0xAA, 0xFF, 0x00,  //
                                                      0xB0, 0x16, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  Owned decoded(decode(decompressBTC3, stream).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->image_format, BTC3);
  EXPECT_EQ(bandBytes(decoded.get(), 0), pixels);
}

TEST_F(FourLevel, Btc3ZeroErrorsTakeRowFour) {
  // Needs (3, 3, 3, 3): row 1 is the first with total 12, rows 1 to 3 each have a width below 3,
  // row 4 (3, 4, 4, 3) holds them: 4 + 14 bits in 3 bytes.
  const auto run = encodeTo("z.btc3", [](const char* p) { return compressBTC3(grayPicture(4, 4, Bytes(16, 0)), p, 4); });
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(readFile(file("z.btc3")), concat(header("b3tc", 4, 4, 4), {0x40, 0x00, 0x00, 0, 0, 0, 0, 0}));
}

// A picture of noise, sharp edges and flat parts: every width-table row and sign gets used.
Image* busyPicture() {
  return codecs_test::picture(3, 37, 50, [](uint32_t b, uint32_t r, uint32_t c) {
    const uint32_t h = (r * 7919 + c * 104729 + b * 15485863) % 2147483647;
    if (c < 12) return double(h % 256);
    if (c < 24) return double((r / 3 + b) % 2 ? 250 : 3);
    return codecs_test::smooth(b, r, c);
  });
}

TEST_F(FourLevel, Btc3DecodesToTheSamePictureAsBtc2) {
  for (int B : {1, 2, 3, 4, 5, 8}) {
    SCOPED_TRACE(B);
    ASSERT_EQ(encodeTo("p.btc2", [&](const char* p) { return compressBTC2(busyPicture(), p, B); }).result, 0);
    ASSERT_EQ(encodeTo("p.btc3", [&](const char* p) { return compressBTC3(busyPicture(), p, B); }).result, 0);
    Owned two(decode(decompressBTC2, readFile(file("p.btc2"))).result);
    Owned three(decode(decompressBTC3, readFile(file("p.btc3"))).result);
    ASSERT_NE(two.get(), nullptr);
    ASSERT_NE(three.get(), nullptr);
    EXPECT_EQ(three->color_space, RGB);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(bandBytes(three.get(), k), bandBytes(two.get(), k)) << "band " << k;
    // Margins of 37 mod B rows and 50 mod B columns stay 0.
    if (B > 1) {
      EXPECT_EQ(pixel(two.get(), 0, 36, 49), 0);
    }
  }
}

TEST_F(FourLevel, SmoothPicturesSurviveCloseToTheOriginal) {
  Image* original = codecs_test::smoothPicture(1, 40, 40);
  ASSERT_EQ(encodeTo("s.btc3", [](const char* p) { return compressBTC3(codecs_test::smoothPicture(1, 40, 40), p, 4); }).result, 0);
  Owned decoded(decode(decompressBTC3, readFile(file("s.btc3"))).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_GT(codecs_test::psnr(original, decoded.get()), 35);
  delete_Image(original);
}

TEST_F(FourLevel, SetupReadsTheBlockSizeWithinEachCodecsRange) {
  struct Case {
    const char* name;
    char* (*setup)(Image*);
    const char* answers;
    const char* fileName;
    int B;  // 0: the encoder refuses
  };
  const Case cases[] = {
      {"BTC2 asks again above 64", setupBTC2, "65\n4\n", "__btc2", 4},
      {"BTC3 takes 65", setupBTC3, "65\n", "__btc3", 65},
      {"BTC3 takes 256", setupBTC3, "256\n", "__btc3", 256},
      {"BTC2 refuses 0", setupBTC2, "0\n", "__btc2", 0},
      {"BTC3 refuses 0", setupBTC3, "0\n", "__btc3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file(c.fileName));
    feedAnswers(file("answers"), c.answers);
    const auto run = inFolder(dir_, [&] { return captured([&] { return c.setup(grayPicture(8, 8, Bytes(64, 9))); }); });
    if (c.B == 0) {
      EXPECT_EQ(run.result, nullptr);
      EXPECT_EQ(run.out, "The block size is too small. \n");
      EXPECT_FALSE(std::filesystem::exists(file(c.fileName)));
      continue;
    }
    ASSERT_NE(run.result, nullptr);
    EXPECT_STREQ(run.result, c.fileName);
    std::free(run.result);
    const Bytes stream = readFile(file(c.fileName));
    ASSERT_GE(stream.size(), 36u);
    EXPECT_EQ(stream[32] | stream[33] << 8, c.B);
  }
}

TEST_F(FourLevel, InteractiveRoundTripsDecodeTheirOwnFile) {
  for (auto run : {runBTC2, runBTC3}) {
    feedAnswers(file("answers"), "4\n");
    Owned decoded(inFolder(dir_, [&] { return captured([&] { return run(grayPicture(4, 4, kFourRows)); }).result; }));
    ASSERT_NE(decoded.get(), nullptr);
    EXPECT_EQ(bandBytes(decoded.get(), 0), kFourRows);
  }
}

TEST_F(FourLevel, MalformedStreamsAreRefused) {
  const Bytes good2 = concat(header("b2tc", 4, 4, 4), {10, 20, 30, 40, 0x00, 0x55, 0xAA, 0xFF, 0x00});
  const Bytes good3 = concat(header("b3tc", 4, 4, 4), {0x40, 0x00, 0x00, 0, 0, 0, 0, 0});
  auto cut = [](const Bytes& b, size_t keep) { return Bytes(b.begin(), b.begin() + static_cast<long>(keep)); };
  struct Case {
    const char* name;
    Image* (*decoder)(FILE*);
    Bytes stream;
    Source source;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"BTC2 wrong magic", decompressBTC2, concat(Bytes{'b', '2', 't', 'x'}, Bytes(good2.begin() + 4, good2.end())), Source::file, "", "Wrong image format\n"},
      {"BTC3 stream given to BTC2", decompressBTC2, good3, Source::file, "", "Wrong image format\n"},
      {"BTC2 header cut", decompressBTC2, cut(good2, 20), Source::file, "cannot read\n", ""},
      {"BTC3 header cut", decompressBTC3, cut(good3, 35), Source::file, "cannot read\n", ""},
      {"BTC2 block size 0", decompressBTC2, header("b2tc", 4, 4, 0), Source::file, "", "block size 0"},
      {"BTC3 block size 0", decompressBTC3, header("b3tc", 4, 4, 0), Source::file, "", "block size 0"},
      {"BTC2 block size too big", decompressBTC2, header("b2tc", 4, 4, 70000), Source::file, "blocksize is too big.\n", ""},
      {"BTC3 block size too big", decompressBTC3, header("b3tc", 4, 4, 1 << 30), Source::file, "blocksize is too big.\n", ""},
      {"BTC2 more blocks than the file holds", decompressBTC2, cut(good2, good2.size() - 1), Source::file, "", "ends too soon"},
      {"BTC3 more blocks than the file holds", decompressBTC3, header("b3tc", 400, 400, 4), Source::file, "", "ends too soon"},
      {"BTC2 cut in the levels", decompressBTC2, cut(good2, 38), Source::memory, "cannot read\n", ""},
      {"BTC2 cut in the code field", decompressBTC2, cut(good2, good2.size() - 1), Source::memory, "", "can't read gray"},
      {"BTC3 cut before the bit string", decompressBTC3, cut(good3, 36), Source::memory, "cannot read index\n", ""},
      {"BTC3 cut in the bit string", decompressBTC3, cut(good3, 37), Source::memory, "cannot read error\n", ""},
      {"BTC3 cut in the code field", decompressBTC3, cut(good3, good3.size() - 1), Source::memory, "", "can't read gray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused(c.decoder, c.stream, c.source, c.out, c.err);
  }
}

TEST_F(FourLevel, EncodersReportFailuresAndReturn) {
  for (auto compress : {compressBTC2, compressBTC3}) {
    const auto full = captured([&] { return compress(grayPicture(8, 8, Bytes(64, 5)), "/dev/full", 4); });
    EXPECT_EQ(full.result, -1);
    const std::string missing = file("no/such/folder/b");
    const auto closed = captured([&] { return compress(grayPicture(8, 8, Bytes(64, 5)), missing.c_str(), 4); });
    EXPECT_EQ(closed.result, -1);
    EXPECT_EQ(closed.out, "cannot open file to write\n");
  }
}

}  // namespace
