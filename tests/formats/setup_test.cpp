// The PNM write dialogue, answered through the standard input.
#include "helpers.h"

namespace formats_test {
namespace {

class PnmSetup : public ScratchDir {
 protected:
  // Runs an interactive write with the given answers; returns what the dialogue printed.
  std::string writeAsked(Image* image, const std::string& path, int retain, int format, const std::string& answers,
                         int* result) {
    feedStandardInput(file("answers.txt"), bytesOf(answers));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    *result = DAXOwriteimage(image, path.c_str(), retain, 1, format, 0);
    stdout_ = ::testing::internal::GetCapturedStdout();
    return ::testing::internal::GetCapturedStderr();
  }
  std::string stdout_;
};

const char* kGrayMenu =
    "\npnm_setup: converting from GRAYSCALE PGM format to PNM format.\n"
    "pnm_setup: available PNM image formats for this type of conversion:\n"
    "pnm_setup: (1) PBM.\n"
    "pnm_setup: (2) PGM.\n"
    "pnm_setup: convert to which format (1 <-> 2)?";

TEST_F(PnmSetup, GrayImageIsOfferedTwoKindsAndAskedAgainOutOfRange) {
  Image* image = patternImage(PGM, GRAY_SCALE, 1, 2, 2, [](int, int r, int c) { return 10 * r + c; });
  int result = -1;
  std::string err = writeAsked(image, file("out.dat"), 0, PGM, "3\nx\n2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err, std::string(kGrayMenu) + kGrayMenu + kGrayMenu);
  EXPECT_TRUE(readFile(file("out.dat")).empty());
  EXPECT_EQ(readFile(file("out.pgm")), (Bytes{'P', '5', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n', 0, 1, 10, 11}));
}

// Left half black, right half white.
Image* halves(int space, int bands) {
  return patternImage(space == RGB ? PPM : PGM, space, bands, 8, 16, [](int, int, int c) { return c < 8 ? 0 : 255; });
}

// Left half red, right half cyan: luminance 76 and 178, while band 0 alone would be 255 and 0.
Image* redAndCyan() {
  return patternImage(PPM, RGB, 3, 8, 16, [](int b, int, int c) { return (c < 8) == (b == 0) ? 255 : 0; });
}

TEST_F(PnmSetup, RgbToBitmapGoesThroughLuminanceAndHalftoning) {
  int result = -1;
  std::string err = writeAsked(redAndCyan(), file("pic.ppm"), 0, PPM, "1\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(err.find("pnm_setup: (3) PPM.\npnm_setup: convert to which format (1 <-> 3)?"), std::string::npos) << err;
  EXPECT_TRUE(readFile(file("pic.ppm")).empty());

  setQuiet_DAXO();
  ImageHolder bitmap(read_Image(file("pic.pbm").c_str(), 0));
  ASSERT_NE(bitmap.get(), nullptr);
  EXPECT_EQ(bitmap->image_format, PBM);
  int whiteLeft = 0, whiteRight = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c) (c < 8 ? whiteLeft : whiteRight) += bitmap->image_ptr[0]->real_rows[r][c] == 255;
  // Error diffusion starts from random errors, so the counts vary a little around 64 × 76 / 255
  // and 64 × 178 / 255; halftoning band 0 alone, or swapped weights, falls well outside.
  EXPECT_GE(whiteLeft, 12);
  EXPECT_LE(whiteLeft, 23);
  EXPECT_GE(whiteRight, 41);
  EXPECT_LE(whiteRight, 52);
}

TEST_F(PnmSetup, RgbToGraymapAndPixmap) {
  // Y = 0.587 G + 0.299 R + 0.114 B, truncated: each weight is seen alone in the top row, and a
  // rounding (150, 141, 16) or a swap of two weights changes the row below as well.
  static constexpr int kPixels[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                           {{100, 150, 200}, {200, 150, 100}, {16, 16, 16}}};
  auto colours = [](int b, int r, int c) { return kPixels[r][c][b]; };
  int result = -1;
  writeAsked(patternImage(PPM, RGB, 3, 2, 3, colours), file("g.jpg"), 0, PPM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFile(file("g.pgm")), (Bytes{'P', '5', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n', 76, 149, 29, 140, 159, 15}));

  writeAsked(patternImage(PPM, RGB, 3, 1, 1, [](int b, int, int) { return 7 + b; }), file("c"), 0, PPM, "3\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFile(file("c.ppm")), (Bytes{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 7, 8, 9}));
}

// Colour spaces beyond the three the dialogue knows are named in full; they are not converted.
TEST_F(PnmSetup, OtherColourSpacesAreNamedInFull) {
  int result = -1;
  std::string err = writeAsked(halves(HSV, 3), file("hsv.dat"), 0, PGM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err.rfind("\npnm_setup: converting from HSV PGM format to PNM format.\n", 0), 0u) << err;
  EXPECT_EQ(err.find("(3) PPM"), std::string::npos);
  EXPECT_EQ(getFormat_DAXO(file("hsv.pgm").c_str()), PGM);
}

TEST_F(PnmSetup, RetainedImageIsUntouchedByTheConversion) {
  ImageHolder image(halves(RGB, 3));
  int result = -1;
  writeAsked(image.get(), file("kept.ppm"), 1, PPM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(image->color_space, RGB);
  EXPECT_EQ(image->image_format, PPM);
  ASSERT_EQ(image->bands, 3u);
  EXPECT_EQ(image->image_ptr[2]->real_rows[0][15], 255);
  EXPECT_FALSE(readFile(file("kept.pgm")).empty());
}

TEST_F(PnmSetup, EndOfInputWritesNothingAndKeepsTheImage) {
  ImageHolder image(halves(GRAY_SCALE, 1));
  int result = -1;
  std::string err = writeAsked(image.get(), file("none.pgm"), 0, PGM, "", &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(err.find("<pnm_setup-error>: the standard input ended"), std::string::npos) << err;
  EXPECT_EQ(image->image_ptr[0]->real_rows[0][15], 255);  // not freed
}

TEST_F(PnmSetup, CodecFormatsAskTheSameQuestions) {
  int result = -1;
  std::string err = writeAsked(halves(GRAY_SCALE, 1), file("pic.btc"), 0, BTC, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(stdout_, "File is transfered to PNM format\n");
  EXPECT_EQ(err, kGrayMenu);
  EXPECT_EQ(getFormat_DAXO(file("pic.pgm").c_str()), PGM);
}

TEST_F(PnmSetup, StandardOutputGetsThePictureItself) {
  int result = -1;
  writeAsked(patternImage(PGM, GRAY_SCALE, 1, 1, 2, [](int, int, int c) { return c + 1; }), "-", 0, PGM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(stdout_, std::string("P5\n2 1\n255\n\1\2"));
  EXPECT_FALSE(std::filesystem::exists("-.pgm"));
}

TEST_F(PnmSetup, UnopenableRenamedOutputIsReported) {
  Image* image = halves(GRAY_SCALE, 1);
  int out = -1;
  {
    feedStandardInput(file("answers.txt"), bytesOf("2\n"));
    ::testing::internal::CaptureStderr();
    out = pnm_setup(&image, file("missing/dir/x.dat").c_str(), stderr, 0) ;
    ::testing::internal::GetCapturedStderr();
  }
  // stderr is a standard stream: the picture goes there and nothing is renamed.
  EXPECT_EQ(out, 1);

  feedStandardInput(file("answers.txt"), bytesOf("2\n"));
  std::string path = file("missing/dir/x.dat");
  FILE* dummy = std::tmpfile();
  ::testing::internal::CaptureStderr();
  out = pnm_setup(&image, path.c_str(), dummy, 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::fclose(dummy);
  EXPECT_EQ(out, 0);
  EXPECT_NE(err.find("<pnm_setup-error>: could not open file " + file("missing/dir/x.pgm") + " for \t\twriting.\n"),
            std::string::npos)
      << err;
  delete_Image(image);
}

}  // namespace
}  // namespace formats_test
