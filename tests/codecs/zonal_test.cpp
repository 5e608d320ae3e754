// The zonal transform codecs ZON (one zone for all blocks) and ZON2 (a zone per block): the
// stream layout, round trips through every transform, and the malformed streams the decoders
// refuse.
#include <cstring>

#include "codec_helpers.h"

namespace {

using namespace codecs_test;

// Encodes small generated pictures with both zonal codecs, checks the bytes at fixed offsets, and
// decodes the files again to compare pixels or PSNR. The encoders consume the picture they are
// given, so each comparison builds the same picture a second time. Refusals are tested on both
// sides: bad encoder arguments must return -1, and a valid stream patched in one place must decode
// to a null image with a matching message. The two decoders share one table of malformed headers,
// which is shifted by the offset of the quantiser step because only ZON has a zone byte before it.
constexpr const char* kTransformNames[] = {"", "Fourier", "Cosine", "Walsh", "Hadamard"};

class Zon : public CodecTest {};

TEST_F(Zon, FlatPictureKeepingOnlyTheZeroFrequencyIsStoredAndDecodedExactly) {
  // Cosine, B = 4, zone 1: one coefficient per block, 2 v = 200, stored as 32000 steps of 200 / 32000.
  const std::string path = file("flat.zon");
  // An 8 x 8 picture in blocks of 4 gives 4 blocks, each with a single coefficient in zone 1.
  ASSERT_EQ(
      quietly([&] { return compressZON(picture(1, 8, 8, [](auto...) { return 100.0; }), path.c_str(), 2, 4, 1); }), 0);
  const Bytes bytes = readFile(path);
  // The header takes 27 bytes: magic 4, four 32-bit numbers 16, transform, block exponent and zone
  // 3, step 4. Each of the 4 coefficients adds 2 bytes.
  ASSERT_EQ(bytes.size(), 27u + 4 * 2);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZON1");
  EXPECT_EQ(getBE32(bytes, 4), uint32_t{GRAY_SCALE});
  EXPECT_EQ(getBE32(bytes, 8), 1u);
  EXPECT_EQ(getBE32(bytes, 12), 8u);
  EXPECT_EQ(getBE32(bytes, 16), 8u);
  EXPECT_EQ(bytes[20], 2);
  // The block size is stored as its exponent: 4 = 2^2.
  EXPECT_EQ(bytes[21], 2);
  EXPECT_EQ(bytes[22], 1);
  const float step = 200.0f / 32000.0f;
  uint32_t stepBits;
  // The step is compared as its bit pattern, so the stored float has to match to the last bit, not
  // just approximately.
  std::memcpy(&stepBits, &step, 4);
  EXPECT_EQ(getBE32(bytes, 23), stepBits);
  // Coefficients are 16-bit and big-endian, one for each block. The value 200 divided by the step
  // 200 / 32000 gives 32000.
  for (size_t i = 27; i < bytes.size(); i += 2) EXPECT_EQ(bytes[i] << 8 | bytes[i + 1], 32000) << i;

  Image* decoded = quietly([&] { return decodeFile(decompressZON, path); });
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->image_format, ZON);
  // The encoder consumed the first picture, so the reference is built afresh.
  Image* flat = picture(1, 8, 8, [](auto...) { return 100.0; });
  EXPECT_TRUE(samePixels(flat, decoded));
  delete_Image(flat);
  delete_Image(decoded);
}

TEST_F(Zon, EveryTransformRestoresASmoothPicture) {
  // 37 x 45 is no whole number of blocks: the margin blocks are padded and cut off again.
  for (int choice = 1; choice <= 4; ++choice)
    for (uint32_t bands : {1u, 3u}) {
      // The trace names the transform and band count in a failure message; the loops start at 1
      // because entry 0 of the names is only a placeholder.
      SCOPED_TRACE(std::string(kTransformNames[choice]) + " bands " + std::to_string(bands));
      const std::string path = file("smooth.zon");
      // Zone 4 of 8 x 8 blocks keeps 10 of 64 coefficients (Fourier: the 25 nearest the middle).
      ASSERT_EQ(quietly([&] { return compressZON(smoothPicture(bands, 37, 45), path.c_str(), choice, 8, 4); }), 0);
      EXPECT_EQ(getFormat_DAXO(path.c_str()), ZON);
      Image* decoded = quietly([&] { return decodeFile(decompressZON, path); });
      ASSERT_NE(decoded, nullptr);
      EXPECT_EQ(decoded->image_format, ZON);
      EXPECT_EQ(decoded->color_space, bands == 3 ? RGB : GRAY_SCALE);
      ASSERT_EQ(decoded->bands, bands);
      // The decoder must return the original 37 x 45, not the 40 x 48 that whole blocks of 8 would
      // cover.
      EXPECT_EQ(decoded->image_ptr[0]->rows, 37u);
      EXPECT_EQ(decoded->image_ptr[0]->cols, 45u);
      EXPECT_EQ(decoded->image_ptr[0]->data_type, DAXO_BYTE);
      Image* original = smoothPicture(bands, 37, 45);
      EXPECT_GT(psnr(original, decoded), 30.0);
      delete_Image(original);
      delete_Image(decoded);

      // The whole zone keeps every coefficient: only the 16-bit rounding is lost.
      ASSERT_EQ(quietly([&] { return compressZON(smoothPicture(bands, 37, 45), path.c_str(), choice, 8, 15); }), 0);
      // The second encoding wrote to the same path, so this reads the stream with zone 15 = 2 * 8
      // - 1, the largest for blocks of 8.
      decoded = quietly([&] { return decodeFile(decompressZON, path); });
      ASSERT_NE(decoded, nullptr);
      original = smoothPicture(bands, 37, 45);
      EXPECT_GT(psnr(original, decoded), 50.0);
      delete_Image(original);
      delete_Image(decoded);
    }
}

TEST_F(Zon, EncoderRefusesWhatAStreamCanNotHold) {
  struct Case {
    const char* name;
    int type, choice, B, zone;
    const char* message;
  };
  // Each row breaks one argument and leaves the others valid, so the message can only come from
  // that argument. The zone limit follows the block size: 2 * 8 - 1 = 15.
  const Case cases[] = {
      {"FloatPicture", DAXO_FLOAT, 2, 8, 4, "the codec takes REAL DAXO_BYTE images, not REAL DAXO_FLOAT ones"},
      {"UnknownTransform", DAXO_BYTE, 5, 8, 4, "transform 5 is not 1 (Fourier), 2 (cosine), 3 (Walsh) or 4 (Hadamard)"},
      {"BlockSizeNotPowerOfTwo", DAXO_BYTE, 2, 6, 4, "block size 6 is not a power of two from 2 to 64"},
      {"BlockSizeTooLarge", DAXO_BYTE, 2, 128, 4, "block size 128 is not a power of two from 2 to 64"},
      {"ZoneZero", DAXO_BYTE, 2, 8, 0, "zone 0 is not between 1 and 15"},
      {"ZoneTooLarge", DAXO_BYTE, 2, 8, 16, "zone 16 is not between 1 and 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample type comes from the case, which is how the float picture gets in; the other rows
    // use bytes.
    Image* image = new_Image(PGM, GRAY_SCALE, 1, 8, 8, c.type, REAL);
    const std::string path = file("refused.zon");
    testing::internal::CaptureStderr();
    EXPECT_EQ(compressZON(image, path.c_str(), c.choice, c.B, c.zone), -1);  // consumes the image
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // A refused call must not leave a file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// Overwrites four bytes with the big-endian bits of a float. Copying the bits lets NaN and
// infinity through unchanged, which a numeric conversion to an integer could not do.
void putStep(Bytes& bytes, size_t at, float step) {
  uint32_t bits;
  std::memcpy(&bits, &step, 4);
  putBE32(bytes, at, bits);
}

// Malformed streams shared by both zonal decoders: the picture header and the fields after it
// (stepAt: offset of the quantiser step).
std::vector<Malformed> commonMalformed(size_t stepAt) {
  // Offsets before the step are the same in both formats: colour space 4, bands 8, rows 12,
  // columns 16, transform 20, block exponent 21. The valid stream must have 8 columns, since the
  // ZeroRows message quotes them. Cutting at stepAt + 2 leaves half of the step. The lambdas that
  // need stepAt capture it by value because they are called after this function has returned.
  return {
      {"WrongMagic", [](Bytes& b) { b[1] = 'X'; }, "Wrong image format"},
      {"TruncatedPictureHeader", [](Bytes& b) { b.resize(10); }, "the stream ends inside its picture header"},
      {"TruncatedHeader", [=](Bytes& b) { b.resize(stepAt + 2); }, "the stream ends inside its header"},
      {"ColourSpaceOutOfRange", [](Bytes& b) { putBE32(b, 4, 10); }, "colour space 10 is not one of 0 to 9"},
      {"NoBands", [](Bytes& b) { putBE32(b, 8, 0); }, "0 bands: a stream holds 1 to 30"},
      {"ThirtyOneBands", [](Bytes& b) { putBE32(b, 8, 31); }, "31 bands: a stream holds 1 to 30"},
      {"ZeroRows", [](Bytes& b) { putBE32(b, 12, 0); }, "a picture of 0 x 8 pixels has nothing to decode"},
      {"SizeAboveThePixelLimit", [](Bytes& b) { putBE32(b, 12, 0x10000), putBE32(b, 16, 0x10000); }, "above the limit"},
      {"MorePixelsThanTheFileHolds", [](Bytes& b) { putBE32(b, 12, 1024), putBE32(b, 16, 1024); }, "ends too soon"},
      {"TransformZero", [](Bytes& b) { b[20] = 0; }, "transform 0 is not 1 (Fourier)"},
      {"TransformFive", [](Bytes& b) { b[20] = 5; }, "transform 5 is not 1 (Fourier)"},
      {"BlockExponentZero", [](Bytes& b) { b[21] = 0; }, "block size exponent 0 is not between 1 and 6"},
      {"BlockExponentSeven", [](Bytes& b) { b[21] = 7; }, "block size exponent 7 is not between 1 and 6"},
      {"StepNotANumber", [=](Bytes& b) { putStep(b, stepAt, NAN); },
       "the quantiser step is not a finite number above 0"},
      {"StepInfinite", [=](Bytes& b) { putStep(b, stepAt, INFINITY); },
       "the quantiser step is not a finite number above 0"},
      {"StepZero", [=](Bytes& b) { putStep(b, stepAt, 0.0f); }, "the quantiser step is not a finite number above 0"},
      {"StepNegative", [=](Bytes& b) { putStep(b, stepAt, -1.0f); },
       "the quantiser step is not a finite number above 0"},
  };
}

// Runs every patch on its own copy of the valid stream, so no case sees the damage of another. The
// decode callback lets this free function go through the test's fixture. A case passes when the
// image is null and the error text contains the expected message.
void expectRefused(Image* (*decoder)(FILE*), const Bytes& valid, const std::vector<Malformed>& cases,
                   std::function<Image*(Image* (*)(FILE*), const Bytes&, std::string*)> decode) {
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = valid;
    c.patch(bytes);
    std::string err;
    Image* image = decode(decoder, bytes, &err);
    EXPECT_EQ(image, nullptr);
    // EXPECT_EQ does not stop the loop, so an image that was decoded against expectation still has
    // to be released here.
    if (image != nullptr) delete_Image(image);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(Zon, MalformedStreamsAreRefused) {
  const std::string path = file("valid.zon");
  ASSERT_EQ(quietly([&] { return compressZON(smoothPicture(1, 8, 8), path.c_str(), 2, 4, 3); }), 0);
  const Bytes valid = readFile(path);
  // Zone 3 keeps 1 + 2 + 3 = 6 coefficients of a 4 x 4 block, so four blocks need 48 bytes after
  // the 27-byte header.
  ASSERT_EQ(valid.size(), 27u + 4 * 6 * 2);
  // The step starts at 23 here because the zone byte sits at 22.
  std::vector<Malformed> cases = commonMalformed(23);
  // Zone cases are added here because only ZON keeps the zone in its header. Blocks of 4 allow
  // zones 1 to 2 * 4 - 1 = 7.
  cases.push_back({"ZoneZero", [](Bytes& b) { b[22] = 0; }, "zone 0 is not between 1 and 7"});
  cases.push_back({"ZoneBeyondTheBlock", [](Bytes& b) { b[22] = 8; }, "zone 8 is not between 1 and 7"});
  cases.push_back({"TruncatedCoefficients", [](Bytes& b) { b.pop_back(); }, "ends too soon"});
  expectRefused(decompressZON, valid, cases,
                [this](auto decoder, const Bytes& b, std::string* err) { return decodeBytes(decoder, b, err); });
  // A stream that can not tell its size runs out while the coefficients are read.
  std::string err;
  // One byte less leaves the last coefficient half present. From a file the same cut is reported
  // as "ends too soon", before the coefficients are read.
  Bytes truncated(valid.begin(), valid.end() - 1);
  EXPECT_EQ(decodeMemory(decompressZON, truncated, &err), nullptr);
  EXPECT_NE(err.find("the stream ends inside the coefficients of band 0"), std::string::npos) << err;
}

class Zon2 : public CodecTest {};

TEST_F(Zon2, FlatBlocksKeepOneCoefficientAndBusyBlocksMore) {
  // Left half flat, right half a checkerboard: with Hadamard and B = 4 the flat blocks need only
  // the zero frequency (zone 1), the checkerboard blocks their highest sequency (zone 7).
  const std::string path = file("mixed.zon2");
  // The first four columns form one flat block of 90, the last four a block alternating between 40
  // and 200.
  auto value = [](uint32_t, uint32_t r, uint32_t c) { return c < 4 ? 90.0 : (r + c) % 2 ? 200.0 : 40.0; };
  ASSERT_EQ(quietly([&] { return compressZON2(picture(1, 4, 8, value), path.c_str(), 4, 4, 1.0); }), 0);
  const Bytes bytes = readFile(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZON2");
  EXPECT_EQ(getFormat_DAXO(path.c_str()), ZON2);
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[20], 4);
  EXPECT_EQ(bytes[21], 2);
  EXPECT_EQ(bytes[26], 1);  // the flat block: its zone, then one coefficient
  EXPECT_EQ(bytes[29], 7);  // the checkerboard: the whole zone, 16 coefficients
  // Each block is a zone byte followed by its coefficients: 3 bytes for the flat block, 33 for the
  // checkerboard, 62 in all with the 26-byte header.
  EXPECT_EQ(bytes.size(), 26u + 1 + 2 + 1 + 16 * 2);
  Image* decoded = quietly([&] { return decodeFile(decompressZON2, path); });
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->image_format, ZON2);
  Image* original = picture(1, 4, 8, value);
  EXPECT_TRUE(samePixels(original, decoded));
  delete_Image(original);
  delete_Image(decoded);
}

TEST_F(Zon2, EveryTransformRestoresASmoothPicture) {
  // Thresholds for the scale of each transform's coefficients: Fourier sums without scaling,
  // cosine coefficients are about twice the amplitude, Walsh and Hadamard ones divided by B^2.
  const double thresholds[] = {0, 200.0, 4.0, 3.0, 3.0};
  for (int choice = 1; choice <= 4; ++choice) {
    SCOPED_TRACE(kTransformNames[choice]);
    const std::string path = file("smooth.zon2");
    // The threshold is picked by transform number, so entry 0 of the table is never used.
    ASSERT_EQ(
        quietly([&] { return compressZON2(smoothPicture(3, 33, 41), path.c_str(), choice, 8, thresholds[choice]); }),
        0);
    Image* decoded = quietly([&] { return decodeFile(decompressZON2, path); });
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->image_format, ZON2);
    EXPECT_EQ(decoded->bands, 3u);
    // 33 x 41 is no multiple of 8 either, so the padding has to be cut off in both directions.
    EXPECT_EQ(decoded->image_ptr[0]->rows, 33u);
    EXPECT_EQ(decoded->image_ptr[0]->cols, 41u);
    Image* original = smoothPicture(3, 33, 41);
    EXPECT_GT(psnr(original, decoded), 30.0);
    // Fewer bytes than the pixels: the zones do drop coefficients.
    EXPECT_LT(readFile(path).size(), 3u * 33 * 41);
    delete_Image(original);
    delete_Image(decoded);
  }
}

TEST_F(Zon2, EncoderRefusesANegativeThreshold) {
  testing::internal::CaptureStderr();
  // Only the sign is wrong here: a threshold of 0 is valid and is used to build the stream in the
  // next test.
  EXPECT_EQ(compressZON2(smoothPicture(1, 8, 8), file("x.zon2").c_str(), 2, 8, -1.0), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("the threshold must be a number of 0 or more"),
            std::string::npos);
}

TEST_F(Zon2, MalformedStreamsAreRefused) {
  const std::string path = file("valid.zon2");
  ASSERT_EQ(quietly([&] { return compressZON2(smoothPicture(1, 8, 8), path.c_str(), 2, 4, 0.0); }), 0);
  const Bytes valid = readFile(path);
  // Threshold 0 makes each of the 4 blocks keep its whole zone, so a block is always 33 bytes and
  // the cuts below fall at known places.
  ASSERT_EQ(valid.size(), 26u + 4 * (1 + 16 * 2));
  // Without a zone byte in the header the step starts one byte earlier than in ZON.
  std::vector<Malformed> cases = commonMalformed(22);
  // Byte 26 is the zone of the first block, directly after the header.
  cases.push_back({"ZoneBeyondTheBlock", [](Bytes& b) { b[26] = 8; }, "zone 8 of a block of band 0 is above 7"});
  cases.push_back(
      {"TruncatedCoefficients", [](Bytes& b) { b.pop_back(); }, "the stream ends inside the coefficients of band 0"});
  // Header and first block end at 26 + 33 = 59, so the stream stops exactly where the zone byte of
  // the second block is due.
  cases.push_back(
      {"TruncatedAtAZone", [](Bytes& b) { b.resize(26 + 33); }, "the stream ends inside the coefficients of band 0"});
  expectRefused(decompressZON2, valid, cases,
                [this](auto decoder, const Bytes& b, std::string* err) { return decodeBytes(decoder, b, err); });
  std::string err;
  // The same cut of one byte, now from memory, must give the same message as from the file.
  Bytes truncated(valid.begin(), valid.end() - 1);
  EXPECT_EQ(decodeMemory(decompressZON2, truncated, &err), nullptr);
  EXPECT_NE(err.find("the stream ends inside the coefficients of band 0"), std::string::npos) << err;
}

}  // namespace
