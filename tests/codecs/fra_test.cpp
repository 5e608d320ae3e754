// The block fractal codec FRA: the stream layout, decoding by iteration from a flat picture,
// and the malformed streams the decoder refuses.
#include "codec_helpers.h"

namespace {

using namespace codecs_test;

class Fra : public CodecTest {};

// Pins the layout: magic and version in bytes 0 to 3, rows at 12 and columns at 16 with the high
// byte first, then range block side, domain step and iteration count at 20 to 22. Each 5-byte map
// that follows holds a two-byte domain number, a contrast byte and a two-byte offset. The domain
// number is left unchecked, since on a flat picture every domain fits equally well.
TEST_F(Fra, FlatPictureMapsEveryBlockToItsOffset) {
  const std::string path = file("flat.fra");
  auto flat = [](auto...) { return 77.0; };
  ASSERT_EQ(compressFRA(picture(1, 16, 16, flat), path.c_str(), 4), 0);
  // 23 header bytes and 80 bytes of maps give 103. Fatal, because the fixed indices and the
  // five-byte steps below rely on this size.
  const Bytes bytes = readFile(path);
  // 16 range blocks of 4 x 4; 3 x 3 domains of 8 x 8 at a step of 4.
  ASSERT_EQ(bytes.size(), 4u + 16 + 3 + 16 * 5);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'f', 'r', 'a', 1}));
  EXPECT_EQ(getBE32(bytes, 12), 16u);
  EXPECT_EQ(bytes[20], 4);
  EXPECT_EQ(bytes[21], 4);
  EXPECT_EQ(bytes[22], 16);
  // A flat domain has no contrast to fit: contrast 0, offset 77 (616 eighths).
  for (size_t at = 23; at < bytes.size(); at += 5)
    EXPECT_EQ(Bytes(bytes.begin() + at + 2, bytes.begin() + at + 5), (Bytes{0, 0x02, 0x68})) << at;
  EXPECT_EQ(getFormat_DAXO(path.c_str()), FRA);
  Image* decoded = decodeFile(decompressFRA, path);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->image_format, FRA);
  // Built again for the comparison, as no pointer to the picture passed to compressFRA was kept.
  Image* original = picture(1, 16, 16, flat);
  EXPECT_TRUE(samePixels(original, decoded));
  delete_Image(original);
  delete_Image(decoded);
}

// 37 and 45 both leave 1 when divided by 4, so range blocks of side 4 can't tile this picture
// evenly.
TEST_F(Fra, SmoothPictureDecodesAtItsSizeAndImprovesWithIterations) {
  const std::string path = file("smooth.fra");
  ASSERT_EQ(compressFRA(smoothPicture(3, 37, 45), path.c_str(), 4), 0);
  Image* decoded = decodeFile(decompressFRA, path);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->bands, 3u);
  EXPECT_EQ(decoded->image_ptr[0]->rows, 37u);
  EXPECT_EQ(decoded->image_ptr[0]->cols, 45u);
  Image* original = smoothPicture(3, 37, 45);
  const double iterated = psnr(original, decoded);
  EXPECT_GT(iterated, 28.0);
  delete_Image(decoded);

  // One round from the flat picture is far from the fixed point.
  Bytes once = readFile(path);
  // Lowers the iteration count and leaves the block maps as they were, so the lost quality comes
  // from the missing rounds alone.
  once[22] = 1;
  std::string err;
  decoded = decodeBytes(decompressFRA, once, &err);
  ASSERT_NE(decoded, nullptr);
  EXPECT_LT(psnr(original, decoded), iterated - 5);
  delete_Image(decoded);
  delete_Image(original);
}

TEST_F(Fra, EncoderRefusesWhatAStreamCanNotHold) {
  struct Case {
    const char* name;
    int type;
    uint32_t rows, cols;
    int side;
    const char* message;
  };
  // Each case breaks one rule: 64 x 64 leaves room for the 34 x 34 domains that go with side 17,
  // so only the side can be at fault there.
  const Case cases[] = {
      {"DoublePicture", DAXO_DOUBLE, 16, 16, 4, "the codec takes REAL DAXO_BYTE images, not REAL DAXO_DOUBLE ones"},
      {"SideOne", DAXO_BYTE, 16, 16, 1, "range block side 1 is not between 2 and 16"},
      {"SideSeventeen", DAXO_BYTE, 64, 64, 17, "range block side 17 is not between 2 and 16"},
      {"PictureSmallerThanADomain", DAXO_BYTE, 3, 16, 4, "a 3 x 16 picture is smaller than one 8 x 8 domain block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("refused.fra");
    testing::internal::CaptureStderr();
    EXPECT_EQ(compressFRA(new_Image(PGM, GRAY_SCALE, 1, c.rows, c.cols, c.type, REAL), path.c_str(), c.side), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The refusal has to come before the output is created. The cases share one path, so a file
    // left by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(Fra, MalformedStreamsAreRefused) {
  const std::string path = file("valid.fra");
  ASSERT_EQ(compressFRA(smoothPicture(1, 16, 16), path.c_str(), 4), 0);
  const Bytes valid = readFile(path);
  const char* range = "out of range";
  // The valid stream has 3 x 3 = 9 domains, so 0 to 8 are legal numbers and 9 is the first bad
  // one. Setting the rows to 4 leaves less than one 8-row domain. 0x10000 x 0x10000 is 2^32
  // pixels, which wraps to 0 in 32 bits, so a product of that width would slip under the limit.
  const Malformed cases[] = {
      {"WrongMagic", [](Bytes& b) { b[0] = 'F'; }, "Wrong image format"},
      {"UnknownVersion", [](Bytes& b) { b[3] = 0; }, "Wrong image format"},
      {"TruncatedHeader", [](Bytes& b) { b.resize(21); }, "the stream ends inside its header"},
      {"SideOne", [](Bytes& b) { b[20] = 1; }, range},
      {"SideSeventeen", [](Bytes& b) { b[20] = 17; }, range},
      {"DomainStepZero", [](Bytes& b) { b[21] = 0; }, range},
      {"NoIterations", [](Bytes& b) { b[22] = 0; }, range},
      {"TooManyIterations", [](Bytes& b) { b[22] = 101; }, range},
      {"PictureWithoutADomain", [](Bytes& b) { putBE32(b, 12, 4); }, "a 4 x 16 picture has no 8 x 8 domain block"},
      {"DomainBeyondTheGrid", [](Bytes& b) { b[23] = 0, b[24] = 9; }, "a block map names domain 9 of 9"},
      {"TruncatedMaps", [](Bytes& b) { b.pop_back(); }, "ends too soon"},
      {"SizeAboveThePixelLimit", [](Bytes& b) { putBE32(b, 12, 0x10000), putBE32(b, 16, 0x10000); }, "above the limit"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so damage from one can't hide what the next one tests.
    Bytes bytes = valid;
    c.patch(bytes);
    std::string err;
    EXPECT_EQ(decodeBytes(decompressFRA, bytes, &err), nullptr);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  std::string err;
  // The same one-byte cut as TruncatedMaps, but read through decodeMemory: the shortage is
  // reported with a different message, so both ways of noticing it are covered.
  EXPECT_EQ(decodeMemory(decompressFRA, Bytes(valid.begin(), valid.end() - 1), &err), nullptr);
  EXPECT_NE(err.find("the stream ends inside the block maps"), std::string::npos) << err;
}

}  // namespace
