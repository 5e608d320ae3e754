// The BTC codec: its stream written byte for byte, the blocks it can not store, its interactive
// round trip, and streams it must refuse.
#include <csetjmp>

#include "byte_codec_helpers.h"
#include "core/cleanup.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

// Adds nothing to ByteCodecTest. It gives the suite its name and brings in the scratch folder,
// encodeTo, decode and expectRefused.
class Btc : public ByteCodecTest {};

// A stream header is 35 bytes: three of magic and eight little-endian 32-bit numbers, the block
// size last at offset 31. A band count other than 1, even 0, gives the PPM and RGB pair, so
// callers can vary the count without choosing a format.
Bytes header(int32_t rows, int32_t cols, int32_t B, int32_t bands = 1) {
  return blockHeader("btc", bands == 1 ? PGM : PPM, bands == 1 ? GRAY_SCALE : RGB, bands, rows, cols, DAXO_BYTE, REAL, B);
}

// A record is the low level, the high level, then one bit per pixel in raster order, highest bit
// first, set for pixels at or above the mean m. With q such pixels out of n, low is m - sigma *
// sqrt(q / (n - q)) and high is m + sigma * sqrt((n - q) / q). For "three values", 22.5 + 16.39 *
// sqrt(12 / 4) = 50.89 is stored as 50.
TEST_F(Btc, BlocksAreStoredAsTwoLevelsAndABitPlane) {
  struct Case {
    const char* name;
    Bytes pixels;  // a 4 x 4 picture
    Bytes record;
  };
  const Case cases[] = {
      // Every pixel is at or above the mean of a flat block.
      {"flat", Bytes(16, 100), {100, 100, 0xFF, 0xFF}},
      // m = 30, sigma = 20, q = 8.
      {"two levels", {10, 10, 10, 10, 50, 50, 50, 50, 10, 10, 10, 10, 50, 50, 50, 50}, {10, 50, 0x0F, 0x0F}},
      // m = 22.5, sigma = 16.39, q = 4: low 13.03 and high 50.89, truncated.
      {"three values", {10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20, 50, 50, 50, 50}, {13, 50, 0x00, 0x0F}},
      // m = 30 exactly, sigma = sqrt(300); the four pixels at the mean go with the high level,
      // q = 10: low 30 - sqrt(500) = 7.64 and high 30 + sqrt(180) = 43.42, truncated.
      {"pixels at the mean", {10, 10, 10, 10, 10, 10, 30, 30, 30, 30, 50, 50, 50, 50, 50, 50}, {7, 43, 0x03, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture is handed over to the encoder: the tests here never delete one after passing it
    // on.
    const auto run = encodeTo("b.btc", [&](const char* p) { return compressBTC(grayPicture(4, 4, c.pixels), p, 4); });
    ASSERT_EQ(run.result, 0) << run.out;
    EXPECT_EQ(readFile(file("b.btc")), concat(header(4, 4, 4), c.record));
  }
}

// The 35 header bytes count as compressed data, so one 4 x 4 block takes 35 + 4 = 39 bytes and the
// ratio 16 / 39 is below 1.
TEST_F(Btc, ReportsTheCompressionRatio) {
  const auto run = encodeTo("b.btc", [](const char* p) { return compressBTC(grayPicture(4, 4, Bytes(16, 100)), p, 4); });
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.out,
            "\nThe original raw data occupies 16 bytes\nThe compressed data occupies 39 bytes"
            " \nCompression ratio 1 : 0.410256\n");
}

// Just whole blocks are coded: 10 / 4 gives two per side, so rows and columns 8 and 9 are not in
// the stream and must come back as 0, not as leftover memory.
TEST_F(Btc, MarginsOutsideWholeBlocksDecodeToZero) {
  // 10 x 10 with B = 4: 2 x 2 blocks of 4 bytes after the header, 51 bytes in all.
  const auto run = encodeTo("m.btc", [](const char* p) { return compressBTC(grayPicture(10, 10, Bytes(100, 77)), p, 4); });
  ASSERT_EQ(run.result, 0);
  const Bytes stream = readFile(file("m.btc"));
  ASSERT_EQ(stream.size(), 51u);
  Owned decoded(decode(decompressBTC, stream).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->image_format, BTC);
  for (uint32_t r = 0; r < 10; ++r)
    for (uint32_t c = 0; c < 10; ++c) EXPECT_EQ(pixel(decoded.get(), 0, r, c), r < 8 && c < 8 ? 77 : 0) << r << "," << c;
}

// A 3 x 3 block has nine pixels, but its bit plane is 9 / 8 = 1 byte, so the pixel at row 2,
// column 2 of the block has no bit and decodes to 0. A record is three bytes, and 6 x 6 holds four
// of them.
TEST_F(Btc, BlocksOfThreeDropTheirLastPixel) {
  const auto run = encodeTo("3.btc", [](const char* p) { return compressBTC(grayPicture(6, 6, Bytes(36, 90)), p, 3); });
  ASSERT_EQ(run.result, 0);
  const Bytes stream = readFile(file("3.btc"));
  ASSERT_EQ(stream.size(), 35u + 4 * 3);
  EXPECT_EQ(Bytes(stream.begin() + 35, stream.begin() + 38), (Bytes{90, 90, 0xFF}));
  Owned decoded(decode(decompressBTC, stream).result);
  ASSERT_NE(decoded.get(), nullptr);
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t c = 0; c < 6; ++c)
      EXPECT_EQ(pixel(decoded.get(), 0, r, c), r % 3 == 2 && c % 3 == 2 ? 0 : 90) << r << "," << c;
}

// The stream is written by hand, so this checks the decoder without the encoder. In band 0 the
// first block has levels 1 and 2 with plane F0 00, which puts 2 in its top row; the second has 3
// and 4 with plane 00 0F, which puts 4 in its bottom row. In band 1, 0x80 sets the first pixel
// alone to the high level, 6.
TEST_F(Btc, DecodesEachBandsBlocksInStreamOrder) {
  // Two bands of 4 x 8: band 0's two blocks, then band 1's.
  Bytes stream = header(4, 8, 4, 2);
  append(stream, {1, 2, 0xF0, 0x00, 3, 4, 0x00, 0x0F, 5, 6, 0x80, 0x00, 7, 8, 0xFF, 0xFF});
  Owned decoded(decode(decompressBTC, stream).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->color_space, RGB);
  EXPECT_EQ(bandBytes(decoded.get(), 0), (Bytes{2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1, 3, 3, 3, 3,
                                                1, 1, 1, 1, 3, 3, 3, 3, 1, 1, 1, 1, 4, 4, 4, 4}));
  EXPECT_EQ(bandBytes(decoded.get(), 1), (Bytes{6, 5, 5, 5, 8, 8, 8, 8, 5, 5, 5, 5, 8, 8, 8, 8,
                                                5, 5, 5, 5, 8, 8, 8, 8, 5, 5, 5, 5, 8, 8, 8, 8}));
}

// A 2 x 2 block has four pixels, too few for one byte of bit plane, so 3 is the smallest size
// accepted. A refusal must leave no output file behind.
TEST_F(Btc, BlockSizesBelowThreeAreRefused) {
  for (int B : {0, 1, 2}) {
    SCOPED_TRACE(B);
    const auto run = encodeTo("s.btc", [&](const char* p) { return compressBTC(grayPicture(8, 8, Bytes(64, 5)), p, B); });
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.out, "The block size is too small. \n");
    EXPECT_FALSE(std::filesystem::exists(file("s.btc")));
  }
}

TEST_F(Btc, OtherDataTypesAreCodedAsBytesAndKeepTheirType) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 4, 4, DAXO_SHORT, REAL);
  // Indexing 16 elements from row 0 relies on the rows lying one after another in memory.
  for (uint32_t i = 0; i < 16; ++i) reinterpret_cast<int16_t*>(image->image_ptr[0]->real_rows[0])[i] = i < 8 ? -5 : 300;
  const auto run = encodeTo("s.btc", [&](const char* p) { return compressBTC(image, p, 4); });
  ASSERT_EQ(run.result, 0);
  const Bytes stream = readFile(file("s.btc"));
  EXPECT_EQ(stream, concat(blockHeader("btc", PGM, GRAY_SCALE, 1, 4, 4, DAXO_SHORT, REAL, 4), {0, 255, 0x00, 0xFF}));
  Owned decoded(decode(decompressBTC, stream).result);
  ASSERT_NE(decoded.get(), nullptr);
  ASSERT_EQ(decoded->image_ptr[0]->data_type, DAXO_SHORT);
  const int16_t* values = reinterpret_cast<const int16_t*>(decoded->image_ptr[0]->real_rows[0]);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(values[i], i < 8 ? 0 : 255) << i;
}

TEST_F(Btc, AFailedWriteIsReportedAndReturned) {
  // /dev/full can be opened, but writes to it fail for lack of space. This stream is just 51
  // bytes, so with a buffered FILE the error may first show when the data is flushed or the file
  // closed. The text may come on either stream; the second call below fails at opening instead.
  const auto full = captured([] { return compressBTC(grayPicture(8, 8, Bytes(64, 5)), "/dev/full", 4); });
  EXPECT_EQ(full.result, -1);
  EXPECT_NE(full.err + full.out, "");
  const std::string missing = file("no/such/folder/b.btc");
  const auto closed = captured([&] { return compressBTC(grayPicture(8, 8, Bytes(64, 5)), missing.c_str(), 4); });
  EXPECT_EQ(closed.result, -1);
  EXPECT_EQ(closed.out, "cannot open file to write\n");
}

// The block size 4 is read from the redirected standard input. A side of 20 is five whole blocks,
// so no zero margin pulls the PSNR down.
TEST_F(Btc, InteractiveRoundTripWritesTheCodecFileInTheCurrentFolder) {
  feedAnswers(file("answers"), "4\n");
  Image* original = codecs_test::smoothPicture(1, 20, 20);
  // The output name is relative, so the run must happen inside the scratch folder. It gets its own
  // copy of the picture, which leaves original for the comparison.
  Image* decoded = inFolder(dir_, [] { return captured([] { return runBTC(codecs_test::smoothPicture(1, 20, 20)); }).result; });
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(std::filesystem::exists(file("__btc")));
  // Offset 31 is the low byte of the block size: 3 bytes of magic plus seven numbers of 4 bytes.
  EXPECT_EQ(readFile(file("__btc"))[31], 4);
  EXPECT_GT(codecs_test::psnr(original, decoded), 25);
  delete_Image(original);
  delete_Image(decoded);
}

// The exact match on the output means that nothing but the refusal reaches the standard output,
// the prompt included.
TEST_F(Btc, SetupGivesNoNameWhenTheEncoderRefuses) {
  feedAnswers(file("answers"), "2\n");
  const auto run = inFolder(dir_, [] { return captured([] { return setupBTC(grayPicture(8, 8, Bytes(64, 1))); }); });
  EXPECT_EQ(run.result, nullptr);
  EXPECT_EQ(run.out, "The block size is too small. \n");
  EXPECT_FALSE(std::filesystem::exists(file("__btc")));
}

// These are globals because the exit handler is a plain function that receives nothing but the
// status.
std::jmp_buf backToTest;
int endStatus = -1;
void jumpBack(int status) {
  endStatus = status;
  // Jumping instead of returning keeps the set-up from running on after it has asked for the
  // program to end.
  std::longjmp(backToTest, 1);
}

// The block-size prompt ends the program when the standard input ends; the image the set-up was
// given goes with it (the sanitizer build would report it leaked otherwise).
// Runs a set-up with the end of the program intercepted.
void runIntercepted(char* (*setup)(Image*), Image* image) {
  // setjmp gives 0 on the first pass and 1 after jumpBack, so both ways lead to a normal return.
  // The jump is taken while this frame is still active, as longjmp requires. If the set-up returns
  // by itself, endStatus stays -1 and the test fails.
  if (setjmp(backToTest) == 0) setup(image);
}

TEST_F(Btc, SetupsReleaseTheImageWhenTheAnswersEnd) {
  for (char* (*setup)(Image*) : {setupBTC, setupBTC2, setupBTC3}) {
    feedAnswers(file("answers"), "");
    // Reset for each set-up, or the 1 left by the previous round would hide a set-up that did not
    // end the program.
    endStatus = -1;
    Image* image = grayPicture(8, 8, Bytes(64, 3));
    ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
    testing::internal::CaptureStderr();
    runIntercepted(setup, image);
    testing::internal::GetCapturedStderr();
    setExitHandler_DAXO(previous);
    EXPECT_EQ(endStatus, 1);
    // No clean-up may stay registered after the jump, since it would refer to an image that is
    // already released.
    EXPECT_EQ(daxo::pendingCleanups(), 0);
  }
}

TEST_F(Btc, MalformedStreamsAreRefused) {
  // This valid stream is 43 bytes, a header and two 4-byte records, and several cases below are
  // cut from it. A file's size can be checked beforehand, so a missing byte gives "ends too soon";
  // from memory the same cut is noticed while reading the bit plane.
  const Bytes good = concat(header(4, 8, 4), {1, 2, 0xF0, 0x00, 3, 4, 0x00, 0x0F});
  struct Case {
    const char* name;
    Bytes stream;
    Source source;
    const char* out;  // what the standard output must say ("" for nothing)
    const char* err;  // part of what the error stream must say
  };
  const Case cases[] = {
      {"wrong magic", concat(Bytes{'b', 't', 'x'}, Bytes(good.begin() + 3, good.end())), Source::file, "", "Wrong image format\n"},
      {"header cut in the block size", Bytes(good.begin(), good.begin() + 33), Source::file, "cannot read\n", ""},
      {"block size 0", concat(header(4, 8, 0), Bytes(8, 0)), Source::file, "", "block size 0"},
      {"negative block size", concat(header(4, 8, -4), Bytes(8, 0)), Source::file, "", "block size -4"},
      {"negative rows", header(-4, 8, 4), Source::file, "", "nothing to decode"},
      {"zero bands", header(4, 8, 4, 0), Source::file, "", "nothing to decode"},
      {"rows beyond the pixel limit", header(1 << 30, 1 << 30, 4), Source::file, "", "above the limit"},
      {"data format 2", blockHeader("btc", PGM, GRAY_SCALE, 1, 4, 8, DAXO_BYTE, 2, 4), Source::file, "", "data format 2"},
      {"data type 9", blockHeader("btc", PGM, GRAY_SCALE, 1, 4, 8, 9, REAL, 4), Source::file, "", "data type 9"},
      {"colour space 12", blockHeader("btc", PGM, 12, 1, 4, 8, DAXO_BYTE, REAL, 4), Source::file, "", "colour space 12"},
      {"more blocks than the file holds", Bytes(good.begin(), good.end() - 1), Source::file, "", "ends too soon"},
      {"cut in a level", Bytes(good.begin(), good.end() - 3), Source::memory, "cannot read tempLevel\n", ""},
      {"cut in a bit plane", Bytes(good.begin(), good.end() - 1), Source::memory, "cannot read tempByte2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The standard output is compared whole, while err needs only to be found, so an empty err
    // accepts any error text.
    expectRefused(decompressBTC, c.stream, c.source, c.out, c.err);
  }
}

TEST_F(Btc, FileDecoderSaysWhenItCanNotOpen) {
  const auto run = captured([&] { return decompressFileBTC(file("missing").c_str()); });
  EXPECT_EQ(run.result, nullptr);
  EXPECT_EQ(run.out, "cannot open file to read\n");
}

}  // namespace
