// daxoconv on the kinds of files users have: output that shows what the input shows (samples of
// a smaller range stretched to 0-255, bilevel TIFFs white where they are white), judged by
// ImageMagick's view of the input; gray TIFFs written in 8 bits; pictures with alpha written to
// formats without it; every format on a piped standard input; messages as whole lines.
#include <filesystem>

#include "helpers.h"

namespace formats_test {
namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs daxoconv with arguments; shell is put before it (a pipe into it, for instance).
Outcome daxoconv(const std::string& arguments, const std::string& dir, const std::string& shell = "") {
  const std::string err = dir + "/.stderr";
  Outcome outcome;
  run(shell + "'" + DAXOCONV_EXECUTABLE + "' " + arguments + " >/dev/null 2>'" + err + "'", &outcome.status);
  const Bytes bytes = readFile(err);
  outcome.err.assign(bytes.begin(), bytes.end());
  std::filesystem::remove(err);
  return outcome;
}

// A picture as ImageMagick sees it: 8-bit samples of the given kind ("gray" or "rgb").
Bytes seenByImageMagick(const std::string& convert, const std::string& path, const std::string& kind,
                        const std::string& dir) {
  const std::string raw = dir + "/.seen";
  run(convert + " " + quoted(path) + " -depth 8 " + kind + ":" + quoted(raw));
  Bytes bytes = readFile(raw);
  std::filesystem::remove(raw);
  return bytes;
}

int largestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

class RealFiles : public ScratchDir {
 protected:
  // A 16 x 6 graymap of maxval 15 holding every level, written as netpbm writes it.
  std::string maxval15() {
    Bytes pgm = bytesOf("P5\n16 6\n15\n");
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 16; ++x) pgm.push_back(static_cast<unsigned char>((x + y) % 16));
    const std::string path = file("maxval15.pgm");
    writeFile(path, pgm);
    return path;
  }
};

TEST_F(RealFiles, SmallerRangesAreShownAsTheirFilesMeanThem) {
  REQUIRE_TOOL(convert, "convert");
  const std::string gray = maxval15();
  ASSERT_EQ(std::system((convert + " " + quoted(gray) + " -threshold 50% -monochrome -compress group4 " +
                         quoted(file("bilevel.tif"))).c_str()), 0);
  ASSERT_EQ(std::system((convert + " " + quoted(gray) + " -depth 4 " + quoted(file("four_bit.tif"))).c_str()), 0);
  for (const char* input : {"bilevel.tif", "maxval15.pgm", "four_bit.tif"}) {
    const Bytes expected = seenByImageMagick(convert, file(input), "gray", dir_);
    ASSERT_EQ(expected.size(), 96u);
    // The lossy output (at quality 100) may differ by a few levels, the others not at all.
    for (const auto& [extension, tolerance] : {std::pair{"ppm", 0}, {"gif", 0}, {"jpg", 4}, {"pgm", 0}, {"tif", 0}}) {
      SCOPED_TRACE(std::string(input) + " to " + extension);
      const std::string output = file(std::string("out.") + extension);
      const std::string quality = std::string(extension) == "jpg" ? "--quality 100 " : "";
      const Outcome outcome = daxoconv("--quiet " + quality + quoted(file(input)) + " " + quoted(output), dir_);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_LE(largestDifference(seenByImageMagick(convert, output, "gray", dir_), expected), tolerance);
    }
  }
}

TEST_F(RealFiles, KeepValuesWritesTheSamplesAsRead) {
  const std::string gray = maxval15();
  const std::string output = file("kept.pgm");
  const Outcome outcome = daxoconv("--quiet --keep-values " + quoted(gray) + " " + quoted(output), dir_);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ImageHolder in(read_Image(gray.c_str(), 0));
  ImageHolder out(read_Image(output.c_str(), 0));
  ASSERT_NE(out.get(), nullptr);
  EXPECT_EQ(band(out.get(), 0), band(in.get(), 0));
  // Without it the levels are v x 255 / 15: 0, 17, 34, ...
  ASSERT_EQ(daxoconv(quoted(gray) + " " + quoted(output), dir_).status, 0);
  ImageHolder scaled(read_Image(output.c_str(), 0));
  std::vector<int> expected = band(in.get(), 0);
  for (int& v : expected) v *= 17;
  EXPECT_EQ(band(scaled.get(), 0), expected);
}

// A gray picture goes to TIFF as 8-bit gray with its values, whatever its largest value: other
// programs refuse or misread the narrower depths the library's writer picks for it by itself.
TEST_F(RealFiles, GrayTiffKeepsEightBitsAndTheValues) {
  REQUIRE_TOOL(tiffinfo, "tiffinfo");
  Bytes pgm = bytesOf("P5\n100 1\n255\n");
  for (int x = 0; x < 100; ++x) pgm.push_back(static_cast<unsigned char>(x));  // a ramp up to 99
  const std::string in = file("ramp.pgm");
  writeFile(in, pgm);
  const std::string out = file("ramp.tif");
  const Outcome outcome = daxoconv("--quiet " + quoted(in) + " " + quoted(out), dir_);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string info = run(tiffinfo + " " + quoted(out) + " 2>&1");
  EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
  EXPECT_NE(info.find("min-is-black"), std::string::npos) << info;
  ImageHolder back(read_Image(out.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->color_space, GRAY_SCALE);
  ImageHolder original(read_Image(in.c_str(), 0));
  EXPECT_EQ(band(back.get(), 0), band(original.get(), 0));
}

// IRIS files with alpha, as other programs write them for any picture with alpha: the outputs
// that hold one or three bands get the colour or the gray, with a notice.
TEST_F(RealFiles, AlphaIsDroppedForOutputsWithoutIt) {
  REQUIRE_TOOL(convert, "convert");
  Bytes ppm = bytesOf("P6\n4 3\n255\n");
  for (int i = 0; i < 12; ++i) {
    ppm.push_back(static_cast<unsigned char>(i * 20));
    ppm.push_back(static_cast<unsigned char>(200 - i * 10));
    ppm.push_back(static_cast<unsigned char>(i * 7));
  }
  writeFile(file("colour.ppm"), ppm);
  ASSERT_EQ(std::system((convert + " " + quoted(file("colour.ppm")) + " -alpha set -channel A -evaluate set 50% " +
                         quoted(file("rgba.sgi"))).c_str()), 0);
  const Bytes colour = seenByImageMagick(convert, file("rgba.sgi"), "rgb", dir_);
  for (const char* extension : {"ppm", "gif", "sgi", "tif"}) {
    SCOPED_TRACE(std::string("rgba.sgi to ") + extension);
    const std::string output = file(std::string("out.") + extension);
    const Outcome outcome = daxoconv(quoted(file("rgba.sgi")) + " " + quoted(output), dir_);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("has 4 bands; its first three are written as colour\n"), std::string::npos) << outcome.err;
    EXPECT_EQ(seenByImageMagick(convert, output, "rgb", dir_), colour);
  }

  // Gray and alpha, 4 x 3, verbatim: channel 0 the gray (file rows from the bottom), channel 1
  // the alpha.
  Bytes iris = {0x01, 0xDA, 0, 1, 0, 3, 0, 4, 0, 3, 0, 2};
  iris.resize(512, 0);
  for (int i = 0; i < 12; ++i) iris.push_back(static_cast<unsigned char>(i * 21));
  for (int i = 0; i < 12; ++i) iris.push_back(128);
  writeFile(file("gray_alpha.sgi"), iris);
  std::vector<int> gray;
  for (int row = 2; row >= 0; --row)
    for (int col = 0; col < 4; ++col) gray.push_back((row * 4 + col) * 21);
  for (const auto& [extension, tolerance] : {std::pair{"pgm", 0}, {"ppm", 0}, {"jpg", 3}, {"sgi", 0}, {"tif", 0}}) {
    SCOPED_TRACE(std::string("gray_alpha.sgi to ") + extension);
    const std::string output = file(std::string("out.") + extension);
    const std::string quality = std::string(extension) == "jpg" ? "--quality 100 " : "";
    const Outcome outcome = daxoconv(quality + quoted(file("gray_alpha.sgi")) + " " + quoted(output), dir_);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("has 2 bands; its first (gray) band is written as gray\n"), std::string::npos)
        << outcome.err;
    const Bytes seen = seenByImageMagick(convert, output, "gray", dir_);
    EXPECT_LE(largestDifference(seen, Bytes(gray.begin(), gray.end())), tolerance);
  }
}

// Formats whose readers seek (JPEG, IRIS, TIFF) come through a pipe as well as from a file; a
// tiled TIFF, which the reader opens a second time, too.
TEST_F(RealFiles, StandardInputOfAnyFormatThroughAPipe) {
  REQUIRE_TOOL(convert, "convert");
  Bytes ppm = bytesOf("P6\n5 4\n255\n");
  for (int i = 0; i < 60; ++i) ppm.push_back(static_cast<unsigned char>(i * 4));
  writeFile(file("colour.ppm"), ppm);
  for (const auto& [name, options] : {std::pair{"in.jpg", ""}, {"in.sgi", ""}, {"in.tif", ""},
                                      {"tiled.tif", "-define tiff:tile-geometry=16x16 "}, {"in.gif", ""},
                                      {"in.ppm", ""}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(std::system((convert + " " + quoted(file("colour.ppm")) + " " + options + quoted(file(name))).c_str()), 0);
    const std::string output = file("out.ppm");
    const Outcome outcome = daxoconv("--quiet - " + quoted(output), dir_, "cat " + quoted(file(name)) + " | ");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(seenByImageMagick(convert, output, "rgb", dir_), seenByImageMagick(convert, file(name), "rgb", dir_));
  }
}

// A CMYK JPEG, as ImageMagick writes one (inverted inks behind an Adobe marker), shows the
// colours ImageMagick shows, within a few levels.
TEST_F(RealFiles, CmykJpegShowsItsColours) {
  REQUIRE_TOOL(convert, "convert");
  Bytes ppm = bytesOf("P6\n8 6\n255\n");
  for (int i = 0; i < 48; ++i) {
    ppm.push_back(static_cast<unsigned char>(i * 5));
    ppm.push_back(static_cast<unsigned char>(240 - i * 3));
    ppm.push_back(static_cast<unsigned char>((i * 37) % 256));
  }
  writeFile(file("colour.ppm"), ppm);
  ASSERT_EQ(std::system((convert + " " + quoted(file("colour.ppm")) + " -colorspace CMYK -quality 95 " +
                         quoted(file("cmyk.jpg"))).c_str()), 0);
  const Outcome outcome = daxoconv("--quiet " + quoted(file("cmyk.jpg")) + " " + quoted(file("out.ppm")), dir_);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string raw = file("seen.rgb");
  run(convert + " " + quoted(file("cmyk.jpg")) + " -colorspace sRGB -depth 8 rgb:" + quoted(raw));
  EXPECT_LE(largestDifference(seenByImageMagick(convert, file("out.ppm"), "rgb", dir_), readFile(raw)), 3);
}

// What a reader prints ends with its line feed before daxoconv says it could not read the file.
TEST_F(RealFiles, MessagesAreWholeLines) {
  Bytes iris = {0x01, 0xDA, 0, 2, 0, 1, 0, 1, 0, 1, 0, 1};  // two bytes a channel
  iris.resize(600, 0);
  writeFile(file("wide.sgi"), iris);
  const Outcome outcome = daxoconv(quoted(file("wide.sgi")) + " " + quoted(file("out.ppm")), dir_);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("iristodaxo: image must have 1 byte per pix chan\ndaxoconv: could not read"),
            std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace formats_test
