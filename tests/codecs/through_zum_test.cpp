// Every codec's stream carried by a compressed ZUM file: the write dispatcher copies the codec
// output file behind the ZUM header, and read_Image, from a file or from a pipe on the standard
// input, gives back what the codec's own decoder makes of that file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../support/child_process.h"
#include "byte_codec_helpers.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::psnr;
using codecs_test::readFile;
using codecs_test::samePixels;
using codecs_test::smoothPicture;

struct Route {
  const char* name;
  int format;
  int (*encode)(Image* image, const char* path);
  Image* (*decode)(FILE* stream);
  Image* (*decodeFile)(const char* path);  // the codec's own file decoder, where it has one
  // The decoded picture against the original: 99 for the lossless routes, which must give it
  // back exactly; 0 where blocks leave the picture's margins uncovered at the sizes used here.
  double lowestPsnr;
  // Bytes to take off the end of the file before data is lost: the GLR stream's closing byte
  // and the codes that push out the ZVL end code's last bits carry nothing.
  size_t cut;
  // Samples of other types are coded as bytes after a notice, and come back as DAXO_BYTE.
  bool codesOtherTypesAsBytes;
};

const Route kRoutes[] = {
    {"Btc", BTC, [](Image* image, const char* path) { return compressBTC(image, path, 4); }, decompressBTC,
     decompressFileBTC, 0, 1, false},
    {"Btc2", BTC2, [](Image* image, const char* path) { return compressBTC2(image, path, 3); }, decompressBTC2,
     decompressFileBTC2, 0, 1, false},
    {"Btc3", BTC3, [](Image* image, const char* path) { return compressBTC3(image, path, 5); }, decompressBTC3,
     decompressFileBTC3, 0, 1, false},
    {"Glr", GLR, [](Image* image, const char* path) { return compressGLR(image, path, 4); }, decompressGLR,
     decompressFileGLR, 30, 2, false},
    {"Brc", BRC, [](Image* image, const char* path) { return compressBRC(image, path, 0xFC); }, decompressBRC,
     decompressFileBRC, 30, 1, false},
    {"Huf", HUF, compressHUF, decompressHUF, decompressFileHUF, 99, 1, true},
    {"Zvl", ZVL, compressZVL, decompressZVL, decompressFileZVL, 99, 4, true},
    {"DpcLossless", DPC, [](Image* image, const char* path) { return compressDPC(image, path, 0.9, 3, 0, 0, 2, 0); },
     decompressDPC, decompressFileDPC, 99, 1, true},
    {"DpcQuantised", DPC, [](Image* image, const char* path) { return compressDPC(image, path, 0.9, 4, 1, 1, 3, 5); },
     decompressDPC, decompressFileDPC, 30, 1, false},
    {"Zon", ZON, [](Image* image, const char* path) { return compressZON(image, path, 2, 8, 5); }, decompressZON,
     nullptr, 30, 1, false},
    {"Zon2", ZON2, [](Image* image, const char* path) { return compressZON2(image, path, 2, 8, 4.0); }, decompressZON2,
     nullptr, 30, 1, false},
    {"Fra", FRA, [](Image* image, const char* path) { return compressFRA(image, path, 4); }, decompressFRA, nullptr, 28,
     1, false},
    {"Vq", VQ, [](Image* image, const char* path) { return compressVQ(image, path, 4, 128); }, decompressVQ, nullptr,
     28, 1, false},
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

// The pictures coded: both band counts, and sizes that are and are not whole numbers of blocks.
struct Shape {
  uint32_t bands, rows, cols;
};
const Shape kShapes[] = {{1, 23, 34}, {3, 23, 34}, {3, 40, 52}};

class CodecsThroughZum : public ByteCodecTest, public testing::WithParamInterface<Route> {
 protected:
  Image* decodeCodecFile(const std::string& path) {
    const Route& route = GetParam();
    return route.decodeFile != nullptr ? route.decodeFile(path.c_str()) : codecs_test::decodeFile(route.decode, path);
  }

  // Writes a smooth picture of shape as a compressed ZUM file at path; returns the codec file's
  // bytes and leaves the codec file's own decoding in *own.
  Bytes writeZum(const std::string& path, const Shape& shape, Image** own) {
    const Bytes payload =
        writeCompressedZum(path, GetParam().format, GetParam().encode, shape.bands, shape.rows, shape.cols);
    char* codecFile = codecOutputName_DAXO(path.c_str(), GetParam().format);
    *own = codecFile == nullptr ? nullptr : captured([&] { return decodeCodecFile(codecFile); }).result;
    std::free(codecFile);
    return payload;
  }
};

TEST_P(CodecsThroughZum, CompressedFileReadsBackAsTheCodecFile) {
  const Route& route = GetParam();
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(testing::Message() << shape.bands << " bands of " << shape.rows << " x " << shape.cols);
    const std::string path = file("picture.zum");
    Image* own = nullptr;
    const Bytes payload = writeZum(path, shape, &own);
    Owned fromCodec(own);
    const Bytes zum = readFile(path);
    ASSERT_GT(zum.size(), payload.size());
    EXPECT_EQ(std::string(zum.begin(), zum.begin() + 3), "ZuM");
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), zum.end() - static_cast<long>(payload.size())));

    Owned fromZum(captured([&] { return read_Image(path.c_str(), 0); }).result);
    ASSERT_NE(fromZum.get(), nullptr);
    ASSERT_NE(fromCodec.get(), nullptr);
    EXPECT_EQ(fromZum->image_format, route.format);
    EXPECT_EQ(fromZum->color_space, shape.bands == 1 ? GRAY_SCALE : RGB);
    ASSERT_EQ(fromZum->bands, shape.bands);
    EXPECT_EQ(fromZum->image_ptr[0]->rows, shape.rows);
    EXPECT_EQ(fromZum->image_ptr[0]->cols, shape.cols);
    for (uint32_t k = 0; k < shape.bands; ++k) EXPECT_EQ(bandBytes(fromZum.get(), k), bandBytes(fromCodec.get(), k));
    Owned original(smoothPicture(shape.bands, shape.rows, shape.cols));
    if (route.lowestPsnr == 99) {
      EXPECT_TRUE(samePixels(original.get(), fromZum.get()));
    } else if (route.lowestPsnr > 0) {
      EXPECT_GT(psnr(original.get(), fromZum.get()), route.lowestPsnr);
    }
  }
}

TEST_P(CodecsThroughZum, ACutPayloadIsRefused) {
  const std::string path = file("cut.zum");
  Image* own = nullptr;
  writeZum(path, {1, 16, 16}, &own);
  Owned fromCodec(own);
  Bytes zum = readFile(path);
  zum.resize(zum.size() - GetParam().cut);
  codecs_test::writeFile(path, zum);
  const auto run = captured([&] { return read_Image(path.c_str(), 0); });
  EXPECT_EQ(run.result, nullptr);
  if (run.result != nullptr) delete_Image(run.result);
}

TEST_P(CodecsThroughZum, CompressedFileReadsFromAPipeOnTheStandardInput) {
  // The decoder can not learn the pipe's size: it meets the end of its stream only by reading.
  const Route& route = GetParam();
  const std::string path = file("piped.zum");
  Image* own = nullptr;
  writeZum(path, {1, 16, 16}, &own);
  Owned fromCodec(own);
  ASSERT_NE(fromCodec.get(), nullptr);
  const Bytes zum = readFile(path);
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole file" : "file cut short");
    const std::string input(zum.begin(), whole ? zum.end() : zum.end() - static_cast<long>(route.cut));
    ChildResult child = runInChild(input, [&] {
      Image* decoded = read_Image("-", 0);
      if (decoded == nullptr) return 1;
      Image* original = smoothPicture(1, 16, 16);
      const bool right = decoded->image_format == route.format && decoded->image_ptr[0]->rows == 16 &&
                         decoded->image_ptr[0]->cols == 16 && bandBytes(decoded, 0) == bandBytes(fromCodec.get(), 0) &&
                         (route.lowestPsnr == 0 || psnr(original, decoded) > 25);
      return right ? 0 : 2;
    });
    EXPECT_EQ(child.status, whole ? 0 : 1) << child.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecsThroughZum, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// Samples of other types are coded as bytes by the library's conversion rule (rounded, limited
// to 0..255), after a notice; the decoded picture is DAXO_BYTE.
class ByteCodingThroughZum : public CodecsThroughZum {};

TEST_P(ByteCodingThroughZum, OtherSampleTypesAreCodedAsBytes) {
  const Route& route = GetParam();
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 1, 4, DAXO_FLOAT, REAL);
  const float values[4] = {12.6f, 300.0f, -5.0f, 12.6f};
  std::memcpy(image->image_ptr[0]->real_rows[0], values, sizeof values);
  const std::string path = file("float.codec");
  setVerbose_DAXO();
  const auto run = captured([&] { return route.encode(image, path.c_str()); });
  setQuiet_DAXO();
  ASSERT_EQ(run.result, 0);
  EXPECT_NE((run.out + run.err).find("coding the DAXO_FLOAT samples as bytes"), std::string::npos)
      << run.out << run.err;
  Owned decoded(captured([&] { return decodeCodecFile(path); }).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->image_ptr[0]->data_type, DAXO_BYTE);
  EXPECT_EQ(bandBytes(decoded.get(), 0), (Bytes{13, 255, 0, 13}));
}

std::vector<Route> byteCodingRoutes() {
  std::vector<Route> routes;
  for (const Route& route : kRoutes)
    if (route.codesOtherTypesAsBytes) routes.push_back(route);
  return routes;
}

INSTANTIATE_TEST_SUITE_P(Codecs, ByteCodingThroughZum, testing::ValuesIn(byteCodingRoutes()),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
