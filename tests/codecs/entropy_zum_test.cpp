// The HUF, ZVL and DPC streams carried by compressed ZUM files: the write dispatcher copies the
// codec output file, and read_Image gives back what the codec's own file decoder gives.
#include <algorithm>

#include "byte_codec_helpers.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

// One codec setting under test: how to encode a picture to a codec file, how to decode that file,
// and whether the pixels must survive exactly. Each test of the suite runs once per row of
// kRoutes.
struct Route {
  const char* name;
  int format;
  int (*encode)(Image* image, const char* path);
  Image* (*decodeFile)(const char* path);
  bool lossless;
};

// Two rows share the DPC format and its decoder but not the encoder settings, so lossless belongs
// to the settings, not to the format. The lambdas capture nothing, which lets them convert to the
// plain function pointer in Route.
const Route kRoutes[] = {
    {"Huf", HUF, compressHUF, decompressFileHUF, true},
    {"Zvl", ZVL, compressZVL, decompressFileZVL, true},
    {"DpcLossless", DPC, [](Image* image, const char* path) { return compressDPC(image, path, 0.9, 3, 0, 0, 2, 0); },
     decompressFileDPC, true},
    {"DpcQuantised", DPC, [](Image* image, const char* path) { return compressDPC(image, path, 0.9, 4, 1, 1, 3, 5); },
     decompressFileDPC, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// without it the parameter would be dumped as raw bytes.
void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

class EntropyCodecsThroughZum : public ByteCodecTest, public testing::WithParamInterface<Route> {
 protected:
  Bytes writeZum(const std::string& path, uint32_t bands, uint32_t rows, uint32_t cols) {
    return writeCompressedZum(path, GetParam().format, GetParam().encode, bands, rows, cols);
  }
};

TEST_P(EntropyCodecsThroughZum, CompressedFileReadsBackAsTheCodecFile) {
  const Route& route = GetParam();
  for (uint32_t bands : {1u, 3u}) {
    SCOPED_TRACE(bands);
    const std::string path = file("picture.zum");
    const Bytes payload = writeZum(path, bands, 23, 34);
    const Bytes zum = readFile(path);
    // Fatal, because the next check steps back payload.size() bytes from the end, which is valid
    // only if the ZUM file is at least that long.
    ASSERT_GT(zum.size(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), zum.end() - static_cast<long>(payload.size())));

    // The name is allocated for the caller, so it is freed once the codec's own decoder has read
    // the file.
    char* codecFile = codecOutputName_DAXO(path.c_str(), route.format);
    Owned fromZum(captured([&] { return read_Image(path.c_str(), 0); }).result);
    Owned fromCodec(captured([&] { return route.decodeFile(codecFile); }).result);
    std::free(codecFile);
    ASSERT_NE(fromZum.get(), nullptr);
    ASSERT_NE(fromCodec.get(), nullptr);
    EXPECT_EQ(fromZum->image_format, route.format);
    EXPECT_EQ(fromZum->color_space, bands == 1 ? GRAY_SCALE : RGB);
    ASSERT_EQ(fromZum->bands, bands);
    EXPECT_EQ(fromZum->image_ptr[0]->rows, 23u);
    EXPECT_EQ(fromZum->image_ptr[0]->cols, 34u);
    for (uint32_t k = 0; k < bands; ++k) EXPECT_EQ(bandBytes(fromZum.get(), k), bandBytes(fromCodec.get(), k));
    Owned original(codecs_test::smoothPicture(bands, 23, 34));
    // Lossless rows must match pixel for pixel; the quantised one only has to stay above 30 dB.
    if (route.lossless)
      EXPECT_TRUE(codecs_test::samePixels(original.get(), fromZum.get()));
    else
      EXPECT_GT(codecs_test::psnr(original.get(), fromZum.get()), 30);
  }
}

TEST_P(EntropyCodecsThroughZum, ACutPayloadIsRefused) {
  const std::string path = file("cut.zum");
  writeZum(path, 1, 16, 16);
  Bytes zum = readFile(path);
  // Past the trailing bytes that only push out the ZVL end code.
  zum.resize(zum.size() - 6);
  codecs_test::writeFile(path, zum);
  const auto run = captured([&] { return read_Image(path.c_str(), 0); });
  EXPECT_EQ(run.result, nullptr);
  // There is a picture to free only when the expectation above has failed.
  if (run.result != nullptr) delete_Image(run.result);
}

// Samples of other types are coded as bytes by the library's conversion rule (rounded, limited
// to 0..255), after a notice; the decoded picture is DAXO_BYTE.
TEST_P(EntropyCodecsThroughZum, OtherSampleTypesAreCodedAsBytes) {
  const Route& route = GetParam();
  // Exact byte values are expected below, which a quantising setting can't promise.
  if (!route.lossless) return;
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 1, 4, DAXO_FLOAT, REAL);
  // 12.6 rounds to 13, 300 is limited to 255 and -5 to 0.
  const float values[4] = {12.6f, 300.0f, -5.0f, 12.6f};
  std::memcpy(image->image_ptr[0]->real_rows[0], values, sizeof values);
  const std::string path = file("float.codec");
  // The notice is looked for with verbose output on; quiet is restored before the first ASSERT, so
  // an early return can't leave later tests verbose.
  setVerbose_DAXO();
  const auto run = captured([&] { return route.encode(image, path.c_str()); });
  setQuiet_DAXO();
  ASSERT_EQ(run.result, 0);
  EXPECT_NE((run.out + run.err).find("coding the DAXO_FLOAT samples as bytes"), std::string::npos) << run.out << run.err;
  Owned decoded(captured([&] { return route.decodeFile(path.c_str()); }).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->image_ptr[0]->data_type, DAXO_BYTE);
  EXPECT_EQ(bandBytes(decoded.get(), 0), (Bytes{13, 255, 0, 13}));
}

INSTANTIATE_TEST_SUITE_P(Codecs, EntropyCodecsThroughZum, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
