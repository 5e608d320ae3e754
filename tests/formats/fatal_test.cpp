// What the readers and writers leave behind: no open descriptor after any read, whether it
// succeeded, was refused, or ended the program under an exit handler that jumps back (as tests
// and fuzzers install); pictures above the pixel limit refused before anything is decoded.
#include <csetjmp>

#include "helpers.h"
#include "core/cleanup.h"

namespace formats_test {
namespace {

std::jmp_buf backToTest;
int exitStatus = -1;
void jumpBack(int status) {
  exitStatus = status;
  std::longjmp(backToTest, 1);
}

// Reads path with the end of the program intercepted: true when the read ended it.
bool readEndsTheProgram(const char* path) {
  if (setjmp(backToTest) != 0) return true;
  Image* image = read_Image(path, 0);
  if (image != nullptr) delete_Image(image);
  return false;
}

// A small JPEG written by the library itself.
Bytes smallJpeg(const std::string& path) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(jpg_compress(patternImage(PGM, GRAY_SCALE, 1, 8, 8, [](int, int r, int c) { return r * 8 + c; }),
                         path.c_str(), 75, 0, 0, 0, 0, nullptr),
            0);
  ::testing::internal::GetCapturedStdout();
  return readFile(path);
}

// The offset of the frame header's marker.
size_t frameHeader(const Bytes& jpeg) {
  size_t i = 2;
  while (i + 1 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)) ++i;
  return i;
}

class Leftovers : public ScratchDir {};

TEST_F(Leftovers, ReadsThatReturnCloseWhatTheyOpened) {
  Bytes jpeg = smallJpeg(file("small.jpg"));
  struct Case {
    const char* label;
    const char* name;
    Bytes content;
    bool image;
  } cases[] = {
      {"graymap", "a.pgm", bytesOf(std::string("P5\n2 1\n255\n\x01\x02")), true},
      {"jpeg", "a.jpg", jpeg, true},
      {"unknown_format", "a.dat", bytesOf("nothing known"), false},
      {"codec_format", "a.glr", bytesOf("glr codec stream"), false},
      {"above_the_pixel_limit", "big.pgm", bytesOf("P5\n100000 100000\n255\n\x01"), false},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(c.name);
    writeFile(path, c.content);
    const int before = openDescriptors();
    ::testing::internal::CaptureStderr();
    Image* image = read_Image(path.c_str(), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(image != nullptr, c.image);
    if (image != nullptr) delete_Image(image);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(daxo::pendingCleanups(), 0);
  }
}

// A reader that closes the stream it is handed (IRIS) gets the dispatcher's stream, and closes it
// whether the file was whole or cut short.
TEST_F(Leftovers, ReadersThatCloseTheirStreamGetItAndCloseIt) {
  setQuiet_DAXO();
  const std::string path = file("a.sgi");
  ASSERT_EQ(DAXOwriteimage(patternImage(PGM, GRAY_SCALE, 1, 3, 4, [](int, int r, int c) { return 10 * r + c; }),
                           path.c_str(), 0, 0, IRIS, 0),
            1);
  const Bytes whole = readFile(path);
  for (size_t size : {whole.size(), whole.size() - 3}) {
    SCOPED_TRACE(size);
    writeFile(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
    const int before = openDescriptors();
    ::testing::internal::CaptureStderr();
    ImageHolder image(read_Image(path.c_str(), 0));
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->image_ptr[0]->real_rows[0][1], 1);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(daxo::pendingCleanups(), 0);
  }
}

// Fifty fatal reads in a row, each intercepted: the dispatcher's stream, libjpeg's state and
// the rows read so far are released every time (LeakSanitizer checks the memory in the
// sanitizer build), and the library still reads a good file afterwards.
TEST_F(Leftovers, InterceptedFatalReadsLeaveNothingOpen) {
  Bytes jpeg = smallJpeg(file("small.jpg"));
  Bytes brokenJpeg(jpeg.begin(), jpeg.begin() + static_cast<long>(frameHeader(jpeg)));  // ends before the frame
  struct Case {
    const char* label;
    const char* name;
    Bytes content;
  } cases[] = {
      {"truncated_graymap", "cut.pgm", bytesOf(std::string("P5\n4 4\n255\n\x01\x02"))},
      {"graymap_with_junk_header", "junk.pgm", bytesOf("P5\nx 2\n255\n")},
      {"broken_jpeg", "broken.jpg", brokenJpeg},
  };
  setQuiet_DAXO();
  ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(c.name);
    writeFile(path, c.content);
    const int before = openDescriptors();
    int ended = 0;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (int attempt = 0; attempt < 50; ++attempt) {
      exitStatus = -1;
      if (readEndsTheProgram(path.c_str())) ++ended;
    }
    ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ended, 50) << err;
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(daxo::pendingCleanups(), 0);
  }
  setExitHandler_DAXO(previous);
  writeFile(file("good.pgm"), std::string("P5\n1 1\n255\n\x07"));
  ImageHolder image(read_Image(file("good.pgm").c_str(), 0));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 0), std::vector<int>{7});
}

// A 169-byte file may claim a picture of hundreds of millions of pixels: refused from its
// header, before libjpeg decodes (or invents) any of it.
TEST_F(Leftovers, JpegFramesAboveThePixelLimitAreRefused) {
  Bytes jpeg = smallJpeg(file("small.jpg"));
  const size_t sof = frameHeader(jpeg);
  ASSERT_LT(sof + 9, jpeg.size());
  // Height 19728, width 24649: 486 million samples.
  jpeg[sof + 5] = 0x4D;
  jpeg[sof + 6] = 0x10;
  jpeg[sof + 7] = 0x60;
  jpeg[sof + 8] = 0x49;
  std::string path = file("huge.jpg");
  writeFile(path, jpeg);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_Image(path.c_str(), 0), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("<jpg_decompression-error>: 'JPEG stream' announces 19728 rows x 24649 columns x 1 bands, above the limit"),
            std::string::npos)
      << err;
}

// A picture larger than a JPEG frame can describe is refused before the file is created, and
// the program goes on.
TEST_F(Leftovers, PicturesTooLargeForJpegAreRefusedWithoutAFile) {
  struct Case {
    const char* label;
    uint32_t rows, cols;
  } cases[] = {{"too_wide", 1, 65501}, {"too_high", 65501, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(std::string(c.label) + ".jpg");
    ImageHolder image(new_Image(PGM, GRAY_SCALE, 1, c.rows, c.cols, DAXO_BYTE, REAL));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DAXOwriteimage(image.get(), path.c_str(), 0, 0, JPG, 0), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("<jpg_compress-error>: "), std::string::npos) << err;
    EXPECT_NE(err.find("larger than a JPEG picture can be (65500 by 65500)"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(image->bands, 1u);  // not freed: nothing was written
  }
  // The largest side JPEG allows is written.
  std::string path = file("widest.jpg");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(DAXOwriteimage(new_Image(PGM, GRAY_SCALE, 1, 1, 65500, DAXO_BYTE, REAL), path.c_str(), 0, 0, JPG, 0), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace formats_test
