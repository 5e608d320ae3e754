// TIFF files that the scanline reader does not take (tiles, YCbCr with and without JPEG
// compression, CMYK, Lab, 16 bits, gray with alpha, orientations other than top-left) are read
// through libtiff's RGBA interface: each must give the picture libtiff's own tiff2rgba makes of
// it. Signed and floating-point samples are refused by name. The fixtures are made by libtiff's
// tools and ImageMagick from a small picture written here.
#include <tiffio.h>

#include "helpers.h"

namespace formats_test {
namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

class TiffThroughRgba : public ScratchDir {
 protected:
  // A 13 x 9 colour picture whose bands all differ, as PPM and as a plain strip TIFF, and its
  // gray version as PGM.
  void SetUp() override {
    ScratchDir::SetUp();
    Bytes ppm = bytesOf("P6\n13 9\n255\n");
    Bytes pgm = bytesOf("P5\n13 9\n255\n");
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        ppm.push_back(static_cast<unsigned char>(x * 19 + y * 3));
        ppm.push_back(static_cast<unsigned char>(255 - y * 28));
        ppm.push_back(static_cast<unsigned char>((x * y * 7) % 256));
        pgm.push_back(static_cast<unsigned char>(x * 17 + y * 5));
      }
    writeFile(file("colour.ppm"), ppm);
    writeFile(file("gray.pgm"), pgm);
  }
};

TEST_F(TiffThroughRgba, EveryKindGivesWhatTiff2rgbaMakesOfIt) {
  REQUIRE_TOOL(convert, "convert");
  REQUIRE_TOOL(tiffcp, "tiffcp");
  REQUIRE_TOOL(tiff2rgba, "tiff2rgba");
  REQUIRE_TOOL(tifftopnm, "tifftopnm");
  const std::string colour = quoted(file("colour.ppm"));
  const std::string gray = quoted(file("gray.pgm"));
  const std::string strips = quoted(file("strips.tif"));
  ASSERT_EQ(std::system((convert + " " + colour + " -compress none " + strips).c_str()), 0);
  struct Case {
    const char* name;
    std::string command;  // makes the fixture at OUT
    bool gray;
    const char* notice;   // what the notice names
  } cases[] = {
      {"tiled", tiffcp + " -t -w 16 -l 16 " + strips + " OUT", false, "tiled"},
      {"tiled_jpeg", tiffcp + " -t -c jpeg " + strips + " OUT", false, "tiled, YCbCr"},
      {"jpeg_ycbcr", tiffcp + " -c jpeg " + strips + " OUT", false, "YCbCr"},
      {"ycbcr", convert + " " + colour + " -compress none -colorspace YCbCr OUT", false, "YCbCr"},
      {"cmyk", convert + " " + colour + " -colorspace CMYK OUT", false, "CMYK"},
      {"lab", convert + " " + colour + " -colorspace Lab OUT", false, "L*a*b*"},
      {"rgb16", convert + " " + colour + " -depth 16 OUT", false, "16 bits per sample"},
      {"gray16", convert + " " + gray + " -depth 16 OUT", true, "16 bits per sample"},
      {"gray_alpha", convert + " " + gray + " -alpha set OUT", true, "gray with alpha"},
      {"bottom_right", convert + " " + colour + " -orient BottomRight OUT", false, "orientation 3"},
      {"left_top", convert + " " + colour + " -orient LeftTop OUT", false, "orientation 5"},
      // Several tiles, each of which libtiff turns by itself: the picture must be turned whole.
      {"tiled_right_top", convert + " " + colour + " -scale 300% -orient RightTop -define tiff:tile-geometry=16x16 OUT",
       false, "tiled, orientation 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(std::string(c.name) + ".tif");
    std::string command = c.command;
    command.replace(command.find("OUT"), 3, quoted(path));
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    const std::string reference = file(std::string(c.name) + ".rgba.tif");
    ASSERT_EQ(std::system((tiff2rgba + " -n " + quoted(path) + " " + quoted(reference)).c_str()), 0);
    ASSERT_EQ(std::system((tifftopnm + " " + quoted(reference) + " > " + quoted(reference + ".ppm") + " 2>/dev/null").c_str()), 0);
    ImageHolder expected(read_Image((reference + ".ppm").c_str(), 0));
    ASSERT_NE(expected.get(), nullptr);

    ::testing::internal::CaptureStderr();
    ImageHolder image(read_Image(path.c_str(), 0));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr) << err;
    EXPECT_NE(err.find(std::string(c.notice)), std::string::npos) << err;
    EXPECT_NE(err.find("read through libtiff's RGBA interface as 8-bit " + std::string(c.gray ? "gray" : "RGB")),
              std::string::npos) << err;
    EXPECT_EQ(image->image_format, TIF);
    EXPECT_EQ(image->color_space, c.gray ? GRAY_SCALE : RGB);
    ASSERT_EQ(image->bands, c.gray ? 1u : 3u);
    ASSERT_EQ(image->image_ptr[0]->rows, expected.get()->image_ptr[0]->rows);
    ASSERT_EQ(image->image_ptr[0]->cols, expected.get()->image_ptr[0]->cols);
    for (uint32_t b = 0; b < image->bands; ++b) EXPECT_EQ(band(image.get(), b), band(expected.get(), b)) << "band " << b;
    EXPECT_EQ(sampleMax_DAXO(image.get()), 255);
  }
}

// A 64 x 80 16-bit gray TIFF, written here byte by byte, whose one strip of 10240 bytes has only
// 9000 in the file: libtiff reads it in pieces of 8 KB, complains about the second and goes on
// with zeros for it. The read is then incomplete, not a whole picture.
TEST_F(TiffThroughRgba, AStripCutShortIsAnIncompleteRead) {
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
  const uint16_t tags[][3] = {{256, 3, 64}, {257, 3, 80}, {258, 3, 16}, {259, 3, 1}, {262, 3, 1},
                              {273, 4, 200}, {277, 3, 1}, {278, 3, 80}, {279, 4, 10240}};
  for (const auto& [tag, type, value] : tags) {
    for (const unsigned field : {unsigned{tag}, unsigned{type}})
      tiff.insert(tiff.end(), {static_cast<unsigned char>(field & 0xFF), static_cast<unsigned char>(field >> 8)});
    tiff.insert(tiff.end(), {1, 0, 0, 0, static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8), 0, 0});
  }
  tiff.resize(200, 0);  // no next directory, then nothing up to the strip
  for (int i = 0; i < 9000; ++i) tiff.push_back(static_cast<unsigned char>(i * 20));
  const std::string path = file("cut.tif");
  writeFile(path, tiff);
  const unsigned long errorsBefore = errorsReported_DAXO();
  ::testing::internal::CaptureStderr();
  ImageHolder image(read_Image(path.c_str(), 0));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_GT(errorsReported_DAXO(), errorsBefore) << err;
  EXPECT_NE(err.find("libtiff reported errors in"), std::string::npos) << err;
}

// A one-row 8-bit gray TIFF whose samples have the given sample format.
void writeTiffWithSampleFormat(const std::string& path, uint16_t format, uint16_t bits) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  unsigned char row[16] = {0x80, 0xFF, 0x01, 0x7F};
  ASSERT_EQ(TIFFWriteScanline(tiff, row, 0, 0), 1);
  TIFFClose(tiff);
}

TEST_F(TiffThroughRgba, SignedAndFloatingPointSamplesAreRefusedByName) {
  struct Case {
    const char* name;
    uint16_t format;
    uint16_t bits;
    const char* message;
  } cases[] = {
      {"signed", SAMPLEFORMAT_INT, 8, "holds signed integer samples .sample format 2.; the library reads unsigned integer samples only"},
      {"float", SAMPLEFORMAT_IEEEFP, 32, "holds floating-point samples .sample format 3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(std::string(c.name) + ".tif");
    writeTiffWithSampleFormat(path, c.format, c.bits);
    EXPECT_EXIT(read_Image(path.c_str(), 0), ::testing::ExitedWithCode(1), c.message);
  }
  // Unsigned samples, said so or not, are read as they are.
  const std::string unsignedPath = file("unsigned.tif");
  writeTiffWithSampleFormat(unsignedPath, SAMPLEFORMAT_UINT, 8);
  ImageHolder image(read_Image(unsignedPath.c_str(), 0));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{0x80, 0xFF, 0x01, 0x7F}));
}

// What the readers record of the range of the samples they keep as the file has them.
TEST_F(TiffThroughRgba, ReadersRecordTheRangeOfTheirSamples) {
  REQUIRE_TOOL(convert, "convert");
  struct Case {
    const char* name;
    std::string command;
    int maxval;
  } cases[] = {
      {"bilevel.tif", convert + " " + quoted(file("gray.pgm")) + " -threshold 50% -monochrome -compress group4 OUT", 1},
      {"four_bit.tif", convert + " " + quoted(file("gray.pgm")) + " -depth 4 OUT", 15},
      {"maxval15.pgm", convert + " " + quoted(file("gray.pgm")) + " -depth 4 OUT", 15},
      {"palette.tif", convert + " " + quoted(file("gray.pgm")) + " -type Palette OUT", 255},
      {"colour.jpg", convert + " " + quoted(file("colour.ppm")) + " OUT", 0},  // JPEG records nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name);
    std::string command = c.command;
    command.replace(command.find("OUT"), 3, quoted(path));
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    ::testing::internal::CaptureStderr();
    ImageHolder image(read_Image(path.c_str(), 0));
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(sampleMax_DAXO(image.get()), c.maxval);
  }
  // Another picture is not the one the range was recorded for.
  ImageHolder other(patternImage(PGM, GRAY_SCALE, 1, 9, 13, [](int, uint32_t, uint32_t) { return 0; }));
  EXPECT_EQ(sampleMax_DAXO(other.get()), 0);
}

}  // namespace
}  // namespace formats_test
