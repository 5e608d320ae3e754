// Each codec's stream carried by a compressed ZUM file: written by the write dispatcher from the
// codec output file, read back by read_Image through the decoder the file's header names.
#include <algorithm>

#include "../support/child_process.h"
#include "codec_helpers.h"

namespace {

using namespace codecs_test;

struct Route {
  const char* name;
  int format;
  int (*encode)(Image* image, const char* path);
  double lowestPsnr;
};

const Route kRoutes[] = {
    {"Zon", ZON, [](Image* image, const char* path) { return compressZON(image, path, 2, 8, 5); }, 30},
    {"Zon2", ZON2, [](Image* image, const char* path) { return compressZON2(image, path, 2, 8, 4.0); }, 30},
    {"Fra", FRA, [](Image* image, const char* path) { return compressFRA(image, path, 4); }, 28},
    {"Vq", VQ, [](Image* image, const char* path) { return compressVQ(image, path, 4, 128); }, 28},
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

class ThroughZum : public CodecTest, public testing::WithParamInterface<Route> {};

TEST_P(ThroughZum, CompressedFileReadsBackAsTheDecodedPicture) {
  const Route& route = GetParam();
  const std::string path = file("picture.zum");
  char* codecFile = codecOutputName_DAXO(path.c_str(), route.format);
  ASSERT_NE(codecFile, nullptr);
  ASSERT_EQ(quietly([&] { return route.encode(smoothPicture(3, 40, 52), codecFile); }), 0);
  const Bytes payload = readFile(codecFile);

  Image* image = smoothPicture(3, 40, 52);
  image->image_format = static_cast<ImageFormat>(route.format);
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, ZUM, 0), 1);
  const Bytes zum = readFile(path);
  ASSERT_GT(zum.size(), payload.size());
  EXPECT_EQ(std::string(zum.begin(), zum.begin() + 3), "ZuM");
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), zum.end() - static_cast<long>(payload.size())));

  Image* decoded = quietly([&] { return read_Image(path.c_str(), 0); });
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->image_format, route.format);
  EXPECT_EQ(decoded->color_space, RGB);
  ASSERT_EQ(decoded->bands, 3u);
  EXPECT_EQ(decoded->image_ptr[0]->rows, 40u);
  EXPECT_EQ(decoded->image_ptr[0]->cols, 52u);
  Image* original = smoothPicture(3, 40, 52);
  EXPECT_GT(psnr(original, decoded), route.lowestPsnr);
  delete_Image(original);
  delete_Image(decoded);
  std::free(codecFile);
}

TEST_P(ThroughZum, CompressedFileReadsFromAPipeOnTheStandardInput) {
  // The decoder can not learn the pipe's size: it meets the end of its stream only by reading.
  const Route& route = GetParam();
  const std::string path = file("piped.zum");
  char* codecFile = codecOutputName_DAXO(path.c_str(), route.format);
  ASSERT_NE(codecFile, nullptr);
  ASSERT_EQ(quietly([&] { return route.encode(smoothPicture(1, 16, 16), codecFile); }), 0);
  Image* image = smoothPicture(1, 16, 16);
  image->image_format = static_cast<ImageFormat>(route.format);
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, ZUM, 0), 1);
  const Bytes zum = readFile(path);
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole file" : "file cut short");
    const std::string input(zum.begin(), whole ? zum.end() : zum.end() - 1);
    ChildResult child = runInChild(input, [&] {
      Image* decoded = read_Image("-", 0);
      if (decoded == nullptr) return 1;
      Image* original = smoothPicture(1, 16, 16);
      const bool right = decoded->image_format == route.format && decoded->image_ptr[0]->rows == 16 &&
                         decoded->image_ptr[0]->cols == 16 && psnr(original, decoded) > 25;
      return right ? 0 : 2;
    });
    EXPECT_EQ(child.status, whole ? 0 : 1) << child.err;
  }
  std::free(codecFile);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ThroughZum, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
