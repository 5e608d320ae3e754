// The read and write dispatchers: what they refuse, what they leave behind, what they free.
#include <algorithm>
#include <cctype>
#include <set>

#include "helpers.h"
#include "formats/format_module.h"

namespace formats_test {
namespace {

// These tests read through read_Image, by path or, with "-", from standard input. Where a
// refusal's captured standard error is checked, the whole text is compared, so one extra, missing
// or reordered message fails the test.
class ReadDispatch : public ScratchDir {};

TEST_F(ReadDispatch, RefusedFormatsGiveNull) {
  // Three kinds of refusal must end in the same message: a magic of a codec or close to one, a
  // codec's extension on a file without any magic, and content that nothing identifies.
  struct Case {
    const char* label;
    const char* name;
    std::string content;
  } cases[] = {
      {"zon2", "a.dat", "ZON2 codec data"},
      {"zon", "a.dat", "ZONx codec data"},
      {"codec_by_extension", "a.glr", "no magic"},
      {"unknown", "a.dat", "no magic at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(c.name);
    writeFile(path, c.content);
    ::testing::internal::CaptureStderr();
    // No ImageHolder is needed here, since a null result leaves nothing to free.
    EXPECT_EQ(read_Image(path.c_str(), 1), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "<read_Image-error>: not a valid DAXO image format\n\n");
  }
}

// Two messages are expected in this order: the system's reason for the failed open, then the
// general refusal. The caller sees the same null as for an unknown format, so the first line is
// what tells the two apart.
TEST_F(ReadDispatch, MissingFileReportsTheOpenErrorFirst) {
  std::string path = file("absent.pgm");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_Image(path.c_str(), 1), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "DAXO ERROR/read_Image: " + path + " - No such file or directory\n"
            "<read_Image-error>: not a valid DAXO image format\n\n");
}

// Formats whose readers seek or open the file by name (TIFF, JPEG, IRIS) are read from a
// standard input that is a file or a pipe alike: a pipe is copied to a temporary file first.
// Nothing is left open afterwards, and the standard input is the pipe again, at its end.
TEST_F(ReadDispatch, StandardInputOfEveryFormatIsRead) {
  // With 3 bands, 5 rows and 7 columns the largest sample is 2 * 80 + 4 * 9 + 6 * 4 = 220, so each
  // value fits in a byte without wrapping, and the bands differ from one another.
  const auto sample = [](int b, uint32_t r, uint32_t c) { return b * 80 + static_cast<int>(r * 9 + c * 4); };
  struct Case {
    const char* name;
    int format;
  } cases[] = {{"picture.tif", TIF}, {"picture.jpg", JPG}, {"picture.sgi", IRIS}, {"picture.ppm", PPM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The third argument is 0, so a successful write frees the pattern image, which is why no
    // holder keeps it. ASSERT is used because the rest of the case reads this file.
    ASSERT_EQ(DAXOwriteimage(patternImage(PPM, RGB, 3, 5, 7, sample), path.c_str(), 0, 0, c.format, 0), 1);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // The reference is the written file read by name, not the pattern: JPEG is lossy, so its
    // samples need not equal the pattern, but decoding the same bytes twice must give the same
    // picture.
    ImageHolder expected(read_Image(path.c_str(), 0));
    ASSERT_NE(expected.get(), nullptr);
    const Bytes bytes = readFile(path);
    for (bool pipe : {false, true}) {
      SCOPED_TRACE(pipe ? "pipe" : "file");
      if (pipe) feedStandardInputThroughPipe(bytes);
      else feedStandardInput(file("stdin.dat"), bytes);
      // Counted after standard input has been redirected, so that the redirection itself is not
      // taken for a descriptor left open by the read.
      const int descriptors = openDescriptors();
      ::testing::internal::CaptureStderr();
      ImageHolder image(read_Image("-", 0));
      const std::string err = ::testing::internal::GetCapturedStderr();
      // Stops the case before the image is dereferenced, and shows the captured error text as the
      // reason.
      ASSERT_NE(image.get(), nullptr) << err;
      EXPECT_EQ(image->image_format, c.format);
      for (int b = 0; b < 3; ++b) EXPECT_EQ(band(image.get(), b), band(expected.get(), b)) << "band " << b;
      EXPECT_EQ(openDescriptors(), descriptors);
      if (pipe) {
        // Bytes left over in the stream or the pipe would show up here as a character instead of
        // EOF.
        EXPECT_EQ(std::fgetc(stdin), EOF);
        // A pipe cannot be seeked, so lseek gives -1; if descriptor 0 were still the temporary
        // copy, it would give an offset.
        EXPECT_EQ(lseek(0, 0, SEEK_CUR), -1) << "the pipe is standard input again";
      }
    }
  }
}

TEST_F(ReadDispatch, StandardInputOfNoKnownFormatOrABrokenTiff) {
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "file");
    // Five bytes that match no format. Both ways of feeding them must give the same two messages,
    // so a caller cannot tell from the text whether a pipe was copied first.
    if (pipe) feedStandardInputThroughPipe(bytesOf("hello"));
    else feedStandardInput(file("stdin.dat"), bytesOf("hello"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_Image("-", 1), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "<read_Image-error>: ERROR reading stdin ...\n\n"
              "<read_Image-error>: can't determine file type from magic number.\n\n");
  }
  // DAXOgetmagic itself still refuses a TIFF on a stream.
  feedStandardInput(file("stdin.tif"), Bytes{'I', 'I', 42, 0, 8, 0});
  int magic = 0;
  ::testing::internal::CaptureStderr();
  // Here the stream is handed to DAXOgetmagic directly, without read_Image around it, so the
  // refusal comes from the identification step alone.
  EXPECT_EQ(DAXOgetmagic("-", &magic, stdin), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DAXOgetmagic: can not read TIFF file from \"stdin\"... sorry.\n");
  // The magic is stored even though the call returns -1: 'I' is 0x49, so the first two bytes give
  // 0x4949 in either byte order. A caller can thus still learn that the stream held a TIFF.
  EXPECT_EQ(magic, 0x4949);
  // A TIFF header without a picture behind it is the TIFF reader's to refuse.
  EXPECT_EXIT(
      {
        feedStandardInputThroughPipe(Bytes{'I', 'I', 42, 0, 8, 0});
        read_Image("-", 0);
      },
      ::testing::ExitedWithCode(1), "error opening standard input as TIFF file");
}

// The dispatcher's table and the record layer's names and extensions describe the same formats:
// every format value has a display name, every codec format the extension its codec output file
// is named with, and the dialogue support bits are those the formats document.
TEST(FormatTables, AgreeForEveryFormatValue) {
  std::set<std::string> names;
  for (int format = 0; format < kImageFormatCount; ++format) {
    SCOPED_TRACE(format);
    const std::string name = imageFormatName(format);
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "unknown");
    // insert gives false in second when the name is already in the set, so two formats sharing a
    // display name fail at the later one.
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    if (isCodecFormat_DAXO(format)) {
      const std::string extension = imageFormatExtension(format);
      EXPECT_NE(std::find(std::begin(kCompressedExtensions), std::end(kCompressedExtensions), extension),
                std::end(kCompressedExtensions))
          << name << " has no codec extension";
      // The name is derived from the extension: an extension abc would need the display name
      // ZUM/ABC. Renaming one without the other fails here.
      EXPECT_EQ(name, "ZUM/" + [&] { std::string upper; for (char ch : extension) upper += static_cast<char>(std::toupper(ch)); return upper; }());
    }
  }
  // Indexed by the format's number, with bits 1, 2 and 4 combined, so 7 has all three set. It has
  // twelve entries and the loop below runs up to and including ZUM, so ZUM must not exceed 11; a
  // format inserted before it needs its own entry at the matching place.
  const int support[] = {1, 2, 4, 2, 7, 4, 7, 2, 7, 4, 7, 7};
  for (int format = 0; format <= ZUM; ++format) EXPECT_EQ(formatSupport_DAXO(format), support[format]) << format;
  for (int format : {GLR, BTC, BRC, HUF, ZVL, BTC2, BTC3, DPC, ZON, ZON2, FRA, VQ}) EXPECT_EQ(isCodecFormat_DAXO(format), 1) << format;
  // The last two values lie just outside the valid range, on either side, and must give 0 instead
  // of a table access. The int{} gives the braced list a single element type, which the loop needs
  // beside -1.
  for (int format : {int{PBM}, int{ZUM}, int{ARITH}, int{SAFVR}, int{JPG}, int{WVQ}, -1, kImageFormatCount}) EXPECT_EQ(isCodecFormat_DAXO(format), 0) << format;
  EXPECT_EQ(formatSupport_DAXO(-1), 0);
  EXPECT_EQ(formatSupport_DAXO(kImageFormatCount), 0);
}

// In these tests the arguments after the path are: keep the image, ask through the dialogue, the
// format, and be verbose. An ImageHolder is used where the image must outlive the call; where the
// write is to free the image, it is passed directly.
class WriteDispatch : public ScratchDir {};

// Two rows of three samples numbered 0 to 5 in row order, so a freed or altered image shows at
// once when its band is compared. The caller owns the result and must free it or give it to a
// write that does.
Image* grayImage() { return patternImage(PGM, GRAY_SCALE, 1, 2, 3, [](int, int r, int c) { return r * 3 + c; }); }

TEST_F(WriteDispatch, RefusedFormatsLeaveAnEmptyFileAndTheImage) {
  for (int format : {int{ARITH}, int{SAFVR}, int{WVQ}, kImageFormatCount, -1}) {
    SCOPED_TRACE(format);
    ImageHolder image(grayImage());
    std::string path = file("refused.out");
    ::testing::internal::CaptureStderr();
    // The image is not to be kept (third argument 0), yet a refusal must not free it; otherwise
    // the band check below would read freed memory and the holder would free it a second time.
    EXPECT_EQ(DAXOwriteimage(image.get(), path.c_str(), 0, 0, format, 1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DAXOwriteimage: not a valid DAXO image format\n");
    EXPECT_TRUE(std::filesystem::exists(path));
    // The file is there but has no bytes: the output is opened before the format is refused, and
    // nothing is written to it.
    EXPECT_TRUE(readFile(path).empty());
    EXPECT_EQ(band(image.get(), 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));  // still alive
  }
}

// What the modules tell is whole: a format written has its dialogue too, a codec both coders,
// and the identification rules of different formats never share a place in the order (which
// would leave the order between them to the table).
TEST(FormatTables, ModulesAreComplete) {
  // Two separate sets, because rules for files and rules for streams are ordered independently:
  // the same number may occur once in each.
  std::set<int> fileOrders, streamOrders;
  for (int format = 0; format < kImageFormatCount; ++format) {
    SCOPED_TRACE(imageFormatName(format));
    const daxo::FormatModule* module = daxo::formatModule(format);
    ASSERT_NE(module, nullptr);
    // Both pointers must be set or both null, so having one of them implies the other; the coder
    // pair below is checked in the same way.
    EXPECT_EQ(module->write != nullptr, module->setup != nullptr);
    EXPECT_EQ(module->decoder != nullptr, module->encoder != nullptr);
    if (module->decoder != nullptr) {
      EXPECT_NE(*module->shortExtension, '\0');
    }
    for (const auto& [rules, seen] : {std::pair{module->magic, &fileOrders}, std::pair{module->streamMagic, &streamOrders}}) {
      // Collects the orders of one format first, so that several rules of the same format may
      // share a number. With 3 and 3 in one format, 3 is inserted once below; a second format
      // using 3 then fails.
      std::set<int> own;
      for (const daxo::MagicRule& rule : rules) own.insert(rule.order);
      for (int order : own) EXPECT_TRUE(seen->insert(order).second) << "order " << order << " taken twice";
    }
  }
}

TEST_F(WriteDispatch, InteractiveWriteRefusesGrayForColourOnlyFormats) {
  ImageHolder image(grayImage());
  std::string path = file("gray.ppm");
  ::testing::internal::CaptureStderr();
  // The fourth argument 1 asks for the dialogue. The refusal comes before any byte is written, and
  // the image stays with the caller although it was not to be kept.
  EXPECT_EQ(DAXOwriteimage(image.get(), path.c_str(), 0, 1, PPM, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "\nwrite_Image: conversion from GRAYSCALE PGM to PPM is not supported.\n"
            "write_Image: must do pseudo color mapping first.\n\n");
  EXPECT_TRUE(readFile(path).empty());
  EXPECT_EQ(image->bands, 1u);
}

TEST_F(WriteDispatch, CodecFormatsAreWrittenAsPnm) {
  ImageHolder image(grayImage());
  std::string path = file("picture.zon");
  ::testing::internal::CaptureStdout();
  // Asking for a codec format here succeeds, but what is written is plain PNM, and the message on
  // standard output is the only sign of the change.
  EXPECT_EQ(DAXOwriteimage(image.get(), path.c_str(), 1, 0, ZON, 0), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "File is transfered to PNM format\n");
  // For one gray band this is a binary PGM: P5, the columns before the rows (3 2), the maximum
  // 255, then six raw bytes.
  EXPECT_EQ(readFile(path), (Bytes{'P', '5', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n', 0, 1, 2, 3, 4, 5}));
}

TEST_F(WriteDispatch, JpegHasNoDialogue) {
  ImageHolder image(grayImage());
  std::string path = file("asked.jpg");
  ::testing::internal::CaptureStdout();
  // With the dialogue asked for, JPEG fails with 0 and leaves an empty file and a living image.
  // Its message goes to standard output, not to standard error.
  EXPECT_EQ(DAXOwriteimage(image.get(), path.c_str(), 0, 1, JPG, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "daxo_setup has not to be written\n");
  EXPECT_TRUE(readFile(path).empty());
  EXPECT_EQ(band(image.get(), 0).size(), 6u);
}

TEST_F(WriteDispatch, JpegWriteKeepsTheCallersImageWhenRetained) {
  ImageHolder image(grayImage());
  std::string path = file("kept.jpg");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(DAXOwriteimage(image.get(), path.c_str(), 1, 0, JPG, 0), 1);
  ::testing::internal::GetCapturedStdout();
  // The samples, not just the pointer, must survive: a writer that converted or reordered the
  // caller's rows in place would fail here.
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(getFormat_DAXO(path.c_str()), JPG);
}

TEST_F(WriteDispatch, UnopenableOutputIsReported) {
  ImageHolder image(grayImage());
  // The parent directories do not exist, so opening for writing fails whatever the user's rights
  // are.
  std::string path = file("no/such/dir/out.pgm");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DAXOwriteimage(image.get(), path.c_str(), 0, 0, PGM, 0), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The message is searched for instead of compared whole, so other text, such as the system's
  // reason, may stand around it.
  EXPECT_NE(err.find("<write_Image-error>: could not open file " + path + " for writing.\n\n"), std::string::npos) << err;
}

TEST_F(WriteDispatch, FreesTheImageUnlessRetainedAndSaysSoWhenVerbose) {
  std::string path = file("freed.pgm");
  ::testing::internal::CaptureStderr();
  // The new image is passed without a holder, since this successful write takes it over; a holder
  // would free it twice.
  EXPECT_EQ(DAXOwriteimage(grayImage(), path.c_str(), 0, 0, PGM, 1), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("write_Image: freeing image structure.\n"), std::string::npos) << err;

  ImageHolder kept(grayImage());
  ::testing::internal::CaptureStderr();
  // The same verbose write with the keep argument set must not mention freeing, and the band must
  // still be readable afterwards.
  EXPECT_EQ(DAXOwriteimage(kept.get(), path.c_str(), 1, 0, PGM, 1), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("freeing"), std::string::npos);
  EXPECT_EQ(band(kept.get(), 0).size(), 6u);
}

// A write that did not reach the file is reported and is no success: 0, and the image is not
// freed.
TEST_F(WriteDispatch, WriteErrorIsAFailureAndKeepsTheImage) {
  // Opening /dev/full works, but writing to it fails for lack of space. The picture is 17 bytes
  // (11 of header, 6 samples), small enough to wait in a stdio buffer, so the error may appear
  // only when the buffer is flushed; a writer checking just its single writes could miss it.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
  setProgram_DAXO("read_Image", 1);
  ImageHolder image(grayImage());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DAXOwriteimage(image.get(), "/dev/full", 0, 0, PGM, 1), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("freeing image structure"), std::string::npos) << err;
  EXPECT_NE(err.find("<write_Image-error>: writing /dev/full failed"), std::string::npos) << err;
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(WriteDispatch, StandardOutputIsWrittenAndStaysOpen) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(DAXOwriteimage(grayImage(), "-", 0, 0, PGM, 0), 1);
  // Fails to reach the capture if the write closed stdout as it would an ordinary output file.
  std::fputs("still open", stdout);
  // The length 27 is 11 bytes of header, 6 samples and the 10 characters of "still open". It must
  // be given because the first sample is a zero byte, which would otherwise end the string.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("P5\n3 2\n255\n\0\1\2\3\4\5still open", 27));
}

TEST_F(WriteDispatch, NullOrEmptyImagesAreRefused) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DAXOwriteimage(nullptr, file("x.pgm").c_str(), 0, 0, PGM, 0), 0);
  // No bands and no band pointers, and it lives on the stack: the write must refuse it without
  // freeing it, though the keep argument is 0.
  Image empty{PGM, GRAY_SCALE, 0, nullptr, nullptr};
  EXPECT_EQ(DAXOwriteimage(&empty, file("x.pgm").c_str(), 0, 0, PGM, 0), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NULL pointer passed."), std::string::npos);
  EXPECT_NE(err.find("Invalid structure passed."), std::string::npos);
  // Unlike a refused format, a refused image is found out before the output is opened, so no empty
  // file is left.
  EXPECT_FALSE(std::filesystem::exists(file("x.pgm")));
}

}  // namespace
}  // namespace formats_test
