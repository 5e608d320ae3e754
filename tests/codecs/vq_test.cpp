// The block vector quantiser VQ: the stream layout, what the trained codebook keeps, and the
// malformed streams the decoder refuses.
#include "codec_helpers.h"

namespace {

using namespace codecs_test;

class Vq : public CodecTest {};

// 4 x 4 pixels of two distinct 2 x 2 blocks: a flat 10 block and a 0/200 diagonal one.
double twoBlocks(uint32_t, uint32_t r, uint32_t c) {
  // Block row plus block column is odd for two of the four blocks, so in row order they are flat,
  // diagonal, diagonal, flat. Pixel (0, 2) lies in block (0, 1) and has both remainders 0, which
  // gives 200; pixel (0, 3) gives 0.
  const bool diagonal = (r / 2 + c / 2) % 2 == 1;
  return diagonal ? (r % 2 == c % 2 ? 200.0 : 0.0) : 10.0;
}

// There are as many codewords as distinct blocks, so each block can have an exact codeword and the
// decoded picture must match pixel for pixel.
TEST_F(Vq, TwoDistinctBlocksMakeATwoWordCodebookAndDecodeExactly) {
  const std::string path = file("two.vq");
  ASSERT_EQ(compressVQ(picture(1, 4, 4, twoBlocks), path.c_str(), 2, 2), 0);
  // The codeword count takes two bytes, high byte first, because 256 does not fit in one; a
  // block's codeword number is at most 255 and does.
  const Bytes bytes = readFile(path);
  // clang-format off
  const Bytes expected = {'v', 'q', 1,
                          0, 0, 0, 1,  0, 0, 0, 1,  0, 0, 0, 4,  0, 0, 0, 4,  // gray, 1 band, 4 x 4
                          2,  0, 2,                                           // side 2, 2 codewords
                          10, 10, 10, 10,  200, 0, 0, 200,                    // the codebook
                          0, 1, 1, 0};                                        // one codeword per block
  // clang-format on
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(getFormat_DAXO(path.c_str()), VQ);
  Image* decoded = decodeFile(decompressVQ, path);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->image_format, VQ);
  Image* original = picture(1, 4, 4, twoBlocks);
  EXPECT_TRUE(samePixels(original, decoded));
  delete_Image(original);
  delete_Image(decoded);
}

// Neither 37 nor 45 is a multiple of 2 or 4, so blocks at the lower and right edges reach past the
// picture, yet the decoded size must be exact.
TEST_F(Vq, SmoothPictureDecodesAtItsSizeWithAReasonableError) {
  struct Case {
    int side, codewords;
    double lowestPsnr;
  };
  // With a single codeword all blocks of a band decode to the same pixels, so that case asks for
  // only 10 dB.
  for (const Case& c : {Case{4, 256, 30.0}, Case{2, 64, 30.0}, Case{4, 1, 10.0}}) {
    SCOPED_TRACE(std::to_string(c.side) + " side, " + std::to_string(c.codewords) + " codewords");
    const std::string path = file("smooth.vq");
    ASSERT_EQ(compressVQ(smoothPicture(3, 37, 45), path.c_str(), c.side, c.codewords), 0);
    Image* decoded = decodeFile(decompressVQ, path);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->bands, 3u);
    EXPECT_EQ(decoded->color_space, RGB);
    EXPECT_EQ(decoded->image_ptr[0]->rows, 37u);
    EXPECT_EQ(decoded->image_ptr[0]->cols, 45u);
    Image* original = smoothPicture(3, 37, 45);
    EXPECT_GT(psnr(original, decoded), c.lowestPsnr);
    delete_Image(original);
    delete_Image(decoded);
  }
}

TEST_F(Vq, EncoderRefusesWhatAStreamCanNotHold) {
  struct Case {
    const char* name;
    int type, side, codewords;
    const char* message;
  };
  // Each case breaks one rule and keeps the rest valid; sides 0 and 9 and counts 0 and 257 lie
  // just outside the limits.
  const Case cases[] = {
      {"ShortPicture", DAXO_SHORT, 4, 16, "the codec takes REAL DAXO_BYTE images, not REAL DAXO_SHORT ones"},
      {"SideZero", DAXO_BYTE, 0, 16, "block side 0 is not between 1 and 8"},
      {"SideNine", DAXO_BYTE, 9, 16, "block side 9 is not between 1 and 8"},
      {"NoCodewords", DAXO_BYTE, 4, 0, "0 codewords: a codebook holds 1 to 256"},
      {"TooManyCodewords", DAXO_BYTE, 4, 257, "257 codewords: a codebook holds 1 to 256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("refused.vq");
    testing::internal::CaptureStderr();
    EXPECT_EQ(compressVQ(new_Image(PGM, GRAY_SCALE, 1, 8, 8, c.type, REAL), path.c_str(), c.side, c.codewords), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // A refused call must leave no file behind, not even an empty one. The cases share one path,
    // so a leftover file fails the later cases too.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(Vq, MalformedStreamsAreRefused) {
  const std::string path = file("valid.vq");
  ASSERT_EQ(compressVQ(picture(1, 4, 4, twoBlocks), path.c_str(), 2, 2), 0);
  const Bytes valid = readFile(path);
  // In the 34 valid bytes rows are at 11, columns at 15, the side at 19, the codeword count at 20,
  // the codebook from 22 and the block numbers from 30. So b[31] = 2 points the second block one
  // past codewords 0 and 1, and 0x10000 x 0x10000 pixels would wrap to 0 in 32 bits.
  const Malformed cases[] = {
      {"WrongMagic", [](Bytes& b) { b[0] = 'w'; }, "Wrong image format"},
      {"UnknownVersion", [](Bytes& b) { b[2] = 2; }, "Wrong image format"},
      {"TruncatedPictureHeader", [](Bytes& b) { b.resize(12); }, "the stream ends inside its picture header"},
      {"TruncatedHeader", [](Bytes& b) { b.resize(20); }, "the stream ends inside its header"},
      {"SideZero", [](Bytes& b) { b[19] = 0; }, "block side 0 is not between 1 and 8"},
      {"SideNine", [](Bytes& b) { b[19] = 9; }, "block side 9 is not between 1 and 8"},
      {"NoCodewords", [](Bytes& b) { b[20] = 0, b[21] = 0; }, "0 codewords: a codebook holds 1 to 256"},
      {"TooManyCodewords", [](Bytes& b) { b[20] = 1, b[21] = 1; }, "257 codewords: a codebook holds 1 to 256"},
      {"CodewordBeyondTheCodebook", [](Bytes& b) { b[31] = 2; }, "block of band 0 names codeword 2 of a codebook of 2"},
      {"TruncatedCodewordNumbers", [](Bytes& b) { b.pop_back(); }, "ends too soon"},
      {"SizeAboveThePixelLimit", [](Bytes& b) { putBE32(b, 11, 0x10000), putBE32(b, 15, 0x10000); }, "above the limit"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    // Each patch works on a fresh copy, so one case's damage does not reach the next.
    Bytes bytes = valid;
    c.patch(bytes);
    std::string err;
    EXPECT_EQ(decodeBytes(decompressVQ, bytes, &err), nullptr);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // Streams that can not tell their size run out while they are read.
  const std::pair<size_t, const char*> cuts[] = {{25, "the stream ends inside its codebook"},
                                                 {32, "the stream ends inside the codeword numbers of band 0"}};
  for (const auto& [size, message] : cuts) {
    SCOPED_TRACE(message);
    std::string err;
    // The first 25 bytes include three of the eight codebook bytes, and the first 32 include two
    // of the four block numbers.
    EXPECT_EQ(decodeMemory(decompressVQ, Bytes(valid.begin(), valid.begin() + size), &err), nullptr);
    EXPECT_NE(err.find(message), std::string::npos) << err;
  }
}

}  // namespace
