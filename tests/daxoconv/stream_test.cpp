// daxoconv's streamed conversions: for every pair of formats whose rows stream, the same bytes
// (and the same notices on the standard output) as the whole-picture path (--whole), on odd
// sizes, colour, gray and bitmap pictures; a small peak memory whatever the picture's size; and
// nothing left behind when the input ends early.
#include <cstdlib>
#include <filesystem>

#include "daxoconv_run.h"

namespace formats_test {
namespace {

Result daxoconv(const std::string& arguments, const std::string& dir) {
  return runCatchingErrors("cd '" + dir + "' && '" + DAXOCONV_EXECUTABLE + "' " + arguments + " </dev/null", dir);
}

// Bytes of a fixed pseudo-random sequence.
Bytes noise(size_t count, uint32_t seed) {
  Bytes bytes(count);
  uint32_t state = seed * 2654435761u + 7;
  for (unsigned char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 16);
  }
  return bytes;
}

class Streaming : public ScratchDir {
 protected:
  // Inputs of 37 x 23 pixels in every kind the streaming readers take.
  std::vector<std::string> inputs() {
    const int cols = 37, rows = 23;
    Bytes ppm = bytesOf("P6\n37 23\n255\n");
    const Bytes rgb = noise(cols * rows * 3, 1);
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    writeFile(file("colour.ppm"), ppm);
    Bytes pgm = bytesOf("P5\n37 23\n255\n");
    const Bytes gray = noise(cols * rows, 2);
    pgm.insert(pgm.end(), gray.begin(), gray.end());
    writeFile(file("gray.pgm"), pgm);
    std::string plain = "P2\n37 23\n200\n";
    for (unsigned char v : noise(cols * rows, 3)) plain += std::to_string(v % 201) + " ";
    writeFile(file("plain.pgm"), plain + "\n");
    Bytes pbm = bytesOf("P4\n37 23\n");
    const Bytes bits = noise(5 * rows, 4);
    pbm.insert(pbm.end(), bits.begin(), bits.end());
    writeFile(file("bitmap.pbm"), pbm);
    std::string plainBits = "P1\n37 23\n";
    for (unsigned char v : noise(cols * rows, 5)) plainBits += (v & 1) ? "1 " : "0 ";
    writeFile(file("plain.pbm"), plainBits + "\n");
    int status = -1;
    run("cjpeg -quality 90 '" + file("colour.ppm") + "' > '" + file("colour.jpg") + "'", &status);
    EXPECT_EQ(status, 0);
    run("cjpeg -grayscale '" + file("colour.ppm") + "' > '" + file("gray.jpg") + "'", &status);
    EXPECT_EQ(status, 0);
    return {"colour.ppm", "gray.pgm", "plain.pgm", "bitmap.pbm", "plain.pbm", "colour.jpg", "gray.jpg"};
  }
};

TEST_F(Streaming, EveryPairWritesTheBytesOfTheWholePicturePath) {
  const std::vector<std::string> outputs = {"ppm", "pgm", "pnm", "jpg", "--quality 40 jpg"};
  for (const std::string& input : inputs()) {
    for (const std::string& output : outputs) {
      const std::string extension = output.substr(output.rfind(' ') + 1);
      const std::string options = output.find(' ') == std::string::npos ? "" : output.substr(0, output.rfind(' '));
      SCOPED_TRACE(input + " -> " + output);
      const Result streamed = daxoconv("--quiet " + options + " " + input + " streamed." + extension, dir_);
      const Result whole = daxoconv("--quiet --whole " + options + " " + input + " whole." + extension, dir_);
      ASSERT_EQ(streamed.status, 0) << streamed.err;
      ASSERT_EQ(whole.status, 0) << whole.err;
      EXPECT_EQ(readFile(file("streamed." + extension)), readFile(file("whole." + extension)));
      EXPECT_EQ(streamed.out, whole.out);  // the luminance notice, JPEG's size report
      EXPECT_EQ(streamed.err, whole.err);
    }
  }
  // A bitmap to a bitmap streams too; a gray or colour picture is halftoned whole.
  for (const char* input : {"bitmap.pbm", "plain.pbm"}) {
    SCOPED_TRACE(input);
    ASSERT_EQ(daxoconv(std::string("--quiet ") + input + " streamed.pbm", dir_).status, 0);
    ASSERT_EQ(daxoconv(std::string("--quiet --whole ") + input + " whole.pbm", dir_).status, 0);
    EXPECT_EQ(readFile(file("streamed.pbm")), readFile(file("whole.pbm")));
  }
}

// Peak resident memory of a daxoconv run in kilobytes (GNU time's figure).
long peakOf(const std::string& arguments, const std::string& dir, int* status) {
  const std::string report = dir + "/time.txt";
  run("cd '" + dir + "' && /usr/bin/time -o '" + report + "' -f %M '" + std::string(DAXOCONV_EXECUTABLE) + "' " +
          arguments + " >/dev/null 2>&1",
      status);
  const Bytes bytes = readFile(report);
  std::string figure(bytes.begin(), bytes.end());
  while (!figure.empty() && figure.back() == '\n') figure.pop_back();
  return std::atol(figure.substr(figure.rfind('\n') + 1).c_str());
}

// A streamed conversion's peak: under 10 MB, more under the address sanitizer, whose shadow
// memory and allocator come on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kStreamedPeak = 40 * 1024;
#else
constexpr long kStreamedPeak = 10 * 1024;
#endif

TEST_F(Streaming, PeakMemoryStaysSmallWhateverThePictureSize) {
  // 2400 x 2400 colour: 17 MB of samples, which the whole-picture path holds.
  Bytes ppm = bytesOf("P6\n2400 2400\n255\n");
  const Bytes rgb = noise(size_t{2400} * 2400 * 3, 6);
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  writeFile(file("big.ppm"), ppm);
  int status = -1;
  run("cjpeg '" + file("big.ppm") + "' > '" + file("big.jpg") + "'", &status);
  ASSERT_EQ(status, 0);
  for (const char* conversion : {"big.ppm out.jpg", "big.ppm out.pgm", "big.jpg out.ppm", "big.jpg out.pgm"}) {
    SCOPED_TRACE(conversion);
    const long streamed = peakOf(std::string("--quiet ") + conversion, dir_, &status);
    EXPECT_EQ(status, 0);
    const long whole = peakOf(std::string("--quiet --whole ") + conversion, dir_, &status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(streamed, 0);
    EXPECT_LT(streamed, kStreamedPeak);
    EXPECT_GT(whole - streamed, 12 * 1024);  // the measure tells the two paths apart
  }
}

TEST_F(Streaming, AnInputThatEndsEarlyLeavesNothingBehind) {
  Bytes ppm = bytesOf("P6\n37 23\n255\n");
  const Bytes rgb = noise(37 * 10 * 3, 7);  // 10 of 23 rows
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  // The file's size already tells that its raster is short, before any row is written.
  writeFile(file("short.ppm"), ppm);
  for (const char* output : {"out.pgm", "out.jpg", "out.ppm"}) {
    SCOPED_TRACE(output);
    const Result run = daxoconv(std::string("--quiet short.ppm ") + output, dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ends too soon"), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"short.ppm"});
  }
}

}  // namespace
}  // namespace formats_test
