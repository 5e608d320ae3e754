// The block-truncation and run-length streams carried by compressed ZUM files: the write
// dispatcher copies the codec output file, and read_Image gives back what the codec's own file
// decoder gives.
#include <algorithm>

#include "byte_codec_helpers.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;

// Gives the five codecs one shape, so the same tests can run on them all.
struct Route {
  const char* name;
  int format;
  int (*encode)(Image* image, const char* path);
  Image* (*decodeFile)(const char* path);
};

// Each lambda fixes its codec's extra parameter. Having no captures, it converts to the plain
// function pointer that Route holds.
const Route kRoutes[] = {
    {"Btc", BTC, [](Image* image, const char* path) { return compressBTC(image, path, 4); }, decompressFileBTC},
    {"Btc2", BTC2, [](Image* image, const char* path) { return compressBTC2(image, path, 3); }, decompressFileBTC2},
    {"Btc3", BTC3, [](Image* image, const char* path) { return compressBTC3(image, path, 5); }, decompressFileBTC3},
    {"Glr", GLR, [](Image* image, const char* path) { return compressGLR(image, path, 4); }, decompressFileGLR},
    {"Brc", BRC, [](Image* image, const char* path) { return compressBRC(image, path, 0xFC); }, decompressFileBRC},
};

// GoogleTest finds this overload by argument lookup and prints the codec's name instead of the
// bytes of the struct.
void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

class ByteCodecsThroughZum : public ByteCodecTest, public testing::WithParamInterface<Route> {};

// The codecs may lose detail, so the reference is the codec's own file decoder and not the
// original picture.
TEST_P(ByteCodecsThroughZum, CompressedFileReadsBackAsTheCodecFile) {
  const Route& route = GetParam();
  for (uint32_t bands : {1u, 3u}) {
    SCOPED_TRACE(bands);
    const std::string path = file("picture.zum");
    const Bytes payload = writeCompressedZum(path, route.format, route.encode, bands, 23, 34);
    const Bytes zum = readFile(path);
    ASSERT_GT(zum.size(), payload.size());
    // The payload must be the unchanged tail of the ZUM file. The size check above keeps the start
    // iterator inside zum.
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), zum.end() - static_cast<long>(payload.size())));

    // The name matches the file that writeCompressedZum encoded, which is still there after the
    // ZUM is written. The caller frees the string.
    char* codecFile = codecOutputName_DAXO(path.c_str(), route.format);
    Owned fromZum(captured([&] { return read_Image(path.c_str(), 0); }).result);
    Owned fromCodec(captured([&] { return route.decodeFile(codecFile); }).result);
    std::free(codecFile);
    ASSERT_NE(fromZum.get(), nullptr);
    ASSERT_NE(fromCodec.get(), nullptr);
    EXPECT_EQ(fromZum->image_format, route.format);
    EXPECT_EQ(fromZum->color_space, bands == 1 ? GRAY_SCALE : RGB);
    // An ASSERT, because the loop below indexes the bands by this count.
    ASSERT_EQ(fromZum->bands, bands);
    EXPECT_EQ(fromZum->image_ptr[0]->rows, 23u);
    EXPECT_EQ(fromZum->image_ptr[0]->cols, 34u);
    for (uint32_t k = 0; k < bands; ++k) EXPECT_EQ(bandBytes(fromZum.get(), k), bandBytes(fromCodec.get(), k));
  }
}

TEST_P(ByteCodecsThroughZum, ACutPayloadIsRefused) {
  const Route& route = GetParam();
  const std::string path = file("cut.zum");
  writeCompressedZum(path, route.format, route.encode, 1, 16, 16);
  Bytes zum = readFile(path);
  // The payload ends the file, so these three bytes come from the codec's data and the ZUM header
  // stays intact.
  zum.resize(zum.size() - 3);
  codecs_test::writeFile(path, zum);
  const auto run = captured([&] { return read_Image(path.c_str(), 0); });
  EXPECT_EQ(run.result, nullptr);
  if (run.result != nullptr) delete_Image(run.result);
}

// The codec name becomes the last part of the test name, as in
// Codecs/ByteCodecsThroughZum.ACutPayloadIsRefused/Glr, so it must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Codecs, ByteCodecsThroughZum, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
