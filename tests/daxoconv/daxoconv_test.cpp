// daxoconv driven as a user drives it: formats by extension and by --to, standard input and
// output, --info, the exit statuses, and no file left behind when a conversion fails.
#include <filesystem>

#include "daxoconv_run.h"

namespace formats_test {
namespace {

// Runs daxoconv with arguments (the tests' own paths, quoted), input on its standard input.
Result daxoconv(const std::string& arguments, const std::string& dir, const std::string& input = "") {
  // The input goes through a file of dir, written even when there is none to give, so the program
  // never waits on the terminal. This file and the .stderr that runCatchingErrors makes there are
  // both gone before the return. That lets the tests compare filesIn(dir_) with an exact list
  // after a run.
  const std::string in = dir + "/.stdin";
  writeFile(in, input);
  const Result run = runCatchingErrors(std::string("'") + DAXOCONV_EXECUTABLE + "' " + arguments + " <'" + in + "'", dir);
  std::filesystem::remove(in);
  return run;
}

// The shell takes everything between single quotes literally, so spaces in a path are harmless.
// The path itself must hold no single quote, which would end the quoting early.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The fixture of all the tests here. Inputs and outputs go into the scratch folder dir_, with
// file() giving the path of a name in it, so one listing of dir_ shows whatever a run left.
class Daxoconv : public ScratchDir {
 protected:
  // A 2 x 3 colour picture with distinct bands.
  std::string colourPicture() {
    const std::string path = file("in.ppm");
    // The header gives the columns first: 3, then 2 rows. The first row is pure red, green and
    // blue; the second is (10, 20, 30), (200, 100, 50) and white. No two pixels are alike, so
    // swapped bands, rows or columns show up in the expected values of the tests.
    writeFile(path, Bytes{'P', '6', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n',
                          255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50, 255, 255, 255});
    return path;
  }
};

TEST_F(Daxoconv, WritesTheFormatOfTheExtensionInTheColourModelItHolds) {
  const std::string in = colourPicture();
  // The capitals of "out.PGM" check that the case of an extension does not matter. A ".pnm" can
  // hold any of the three models, and here it must take P6 because the input is in colour.
  struct Case {
    const char* name;
    const char* magic;
  } cases[] = {{"out.ppm", "P6\n3 2\n255\n"}, {"out.PGM", "P5\n3 2\n255\n"}, {"out.pbm", "P4\n3 2\n"},
               {"out.pnm", "P6\n3 2\n255\n"}};
  // The outputs stay in the folder after the loop, because the pixel checks below read out.PGM and
  // out.ppm back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result run = daxoconv("--quiet " + quoted(in) + " " + quoted(file(c.name)), dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    const Bytes bytes = readFile(file(c.name));
    const std::string magic(c.magic);
    // Stops the test on a file shorter than the header, since the string built next would
    // otherwise run past the end of bytes.
    ASSERT_GE(bytes.size(), magic.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(magic.size())), magic);
    EXPECT_EQ(std::filesystem::status(file(c.name)).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);  // not the private mode of a temporary file
  }
  // The gray file holds the luminance of each pixel, the colour file the pixels themselves.
  ImageHolder gray(read_Image(file("out.PGM").c_str(), 0));
  ASSERT_NE(gray.get(), nullptr);
  // The weights are 0.299, 0.587 and 0.114 for red, green and blue, with the fraction dropped:
  // green gives 0.587 * 255 = 149.7, so 149, and (200, 100, 50) gives 59.8 + 58.7 + 5.7 = 124.2,
  // so 124. White must still come out as 255.
  EXPECT_EQ(band(gray.get(), 0), (std::vector<int>{76, 149, 29, 18, 124, 255}));
  ImageHolder colour(read_Image(file("out.ppm").c_str(), 0));
  ASSERT_NE(colour.get(), nullptr);
  // Band 2 is the blue one: the third sample of each pixel, row by row.
  EXPECT_EQ(band(colour.get(), 2), (std::vector<int>{0, 0, 255, 30, 50, 255}));
}

TEST_F(Daxoconv, GrayPicturesBecomeColourForColourFormats) {
  const std::string in = file("in.pgm");
  writeFile(in, Bytes{'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 7, 200});
  // The extension ".img" does not say which format to write, so --to has to decide it.
  const Result run = daxoconv("--quiet --to ppm " + quoted(in) + " " + quoted(file("out.img")), dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  ImageHolder image(read_Image(file("out.img").c_str(), 0));
  ASSERT_NE(image.get(), nullptr);
  ASSERT_EQ(image->bands, 3u);
  // A gray value becomes colour by standing in all three bands, so each must hold the same 7 and
  // 200.
  for (int b = 0; b < 3; ++b) EXPECT_EQ(band(image.get(), b), (std::vector<int>{7, 200})) << b;
}

TEST_F(Daxoconv, JpegWithAndWithoutQuality) {
  const std::string in = colourPicture();
  // Both rounds write the same out.jpg, so the second also replaces an existing file. Only the
  // format is checked here; the effect of the quality on the tables belongs to
  // codec_options_test.cpp.
  for (const char* quality : {"", "--quality 95 "}) {
    SCOPED_TRACE(quality);
    const Result run = daxoconv(std::string("--quiet ") + quality + quoted(in) + " " + quoted(file("out.jpg")), dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(getFormat_DAXO(file("out.jpg").c_str()), JPG);
  }
}

TEST_F(Daxoconv, StandardInputAndOutput) {
  const Bytes ppm = readFile(colourPicture());
  for (const char* quiet : {"", "--quiet "}) {
    SCOPED_TRACE(quiet);
    // With "-" as output there is no extension to go by, hence --to. The six bytes expected after
    // the header are the luminances 76, 149, 29, 18, 124 and 255 in hexadecimal; none is zero, so
    // the literal is compared to its end.
    const Result run = daxoconv(std::string(quiet) + "--to pgm - -", dir_, std::string(ppm.begin(), ppm.end()));
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the picture on the standard output; the luminance notice went to the error stream,
    // unless --quiet silenced it.
    EXPECT_EQ(run.out, std::string("P5\n3 2\n255\n\x4c\x95\x1d\x12\x7c\xff"));
    // Compares two truth values: the notice must be there without --quiet and must be absent with
    // it, so either mistake fails.
    EXPECT_EQ(run.err.find("luminance") != std::string::npos, *quiet == '\0') << run.err;
  }
}

TEST_F(Daxoconv, InfoDescribesThePictureAndWritesNothing) {
  const std::string in = colourPicture();
  const Result run = daxoconv(quoted(in), dir_);  // a single operand needs --info
  EXPECT_EQ(run.status, 2);
  const Result info = daxoconv("--quiet --info " + quoted(in), dir_);
  EXPECT_EQ(info.status, 0) << info.err;
  // The labels are matched with their exact padding, so a change to the column layout of --info
  // has to be made here too.
  for (const char* line : {"format:       PPM", "colour space: RGB", "bands:        3", "rows:         2",
                           "columns:      3", "data type:    DAXO_BYTE REAL", "No Processing history"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"in.ppm"});
}

TEST_F(Daxoconv, UsageErrorsExitWithTwo) {
  const std::string in = colourPicture();
  // Each case breaks one rule of the command line. All must end with status 2, which sets misuse
  // apart from the status 1 of a conversion that was tried and failed.
  struct Case {
    const char* label;
    std::string arguments;
    const char* message;
  } cases[] = {
      {"unknown_option", "--frobnicate " + quoted(in) + " x.pgm", "unknown option '--frobnicate'"},
      {"option_without_value", quoted(in) + " x.pgm --quality", ""},
      {"value_out_of_range", "--quality 101 " + quoted(in) + " x.jpg", "--quality takes 1 to 100, not '101'"},
      {"unknown_extension", quoted(in) + " x.xyz", "can not tell the format of 'x.xyz'"},
      {"standard_output_without_format", quoted(in) + " -", "the standard output needs --to FORMAT"},
      {"unknown_format", "--to webp " + quoted(in) + " x", "unknown format 'webp'"},
      {"unknown_codec", "--codec zip " + quoted(in) + " x.zum", "unknown codec 'zip'"},
      {"codec_into_another_format", "--codec huf --to pgm " + quoted(in) + " x", "compressed ZUM file, not pgm"},
      {"missing_operand", quoted(in), "missing operand"},
      {"too_many_operands", quoted(in) + " a.pgm b.pgm", "too many operands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result run = daxoconv(c.arguments, dir_);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The usage text follows the particular message on the error stream. When asked for with
    // --help it goes to the standard output instead, with status 0, as checked below.
    EXPECT_NE(run.err.find("usage: daxoconv [options] INPUT OUTPUT"), std::string::npos) << run.err;
  }
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"in.ppm"});
  const Result help = daxoconv("--help", dir_);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--codec NAME"), std::string::npos);
  const Result version = daxoconv("--version", dir_);
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, newline included, so this line changes with the version number.
  EXPECT_EQ(version.out, "daxoconv 1.1\n");
}

TEST_F(Daxoconv, FailuresExitWithOneAndLeaveNothingBehind) {
  const std::string in = colourPicture();
  const std::string wide = file("wide.pgm");
  // libjpeg takes at most 65500 pixels a side, so one row of 65501 is a valid PGM that can be read
  // but not written as JPEG. The failure therefore comes in the writer, after the input was
  // accepted.
  writeFile(wide, std::string("P5\n65501 1\n255\n") + std::string(65501, '\x01'));
  // Serves two cases: as an input that is no picture despite its extension, and as an existing
  // output that a failed write must not damage.
  writeFile(file("old.jpg"), "what was there before");
  struct Case {
    const char* label;
    std::string arguments;
    const char* message;
  } cases[] = {
      {"unreadable_input", quoted(file("absent.ppm")) + " " + quoted(file("x.pgm")), "could not read"},
      {"not_a_picture", quoted(file("old.jpg")) + " " + quoted(file("x.pgm")), "could not read"},
      {"writer_refuses", quoted(wide) + " " + quoted(file("old.jpg")), "could not write"},
      {"no_such_folder", quoted(in) + " " + quoted(file("none/x.pgm")), "the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result run = daxoconv("--quiet " + c.arguments, dir_);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The same three names after every case: no x.pgm, no partial output and no temporary file,
    // and old.jpg not deleted either.
    EXPECT_EQ(filesIn(dir_), (std::vector<std::string>{"in.ppm", "old.jpg", "wide.pgm"}));
  }
  // The file that was there is untouched by the failed conversion.
  const Bytes old = readFile(file("old.jpg"));
  EXPECT_EQ(std::string(old.begin(), old.end()), "what was there before");
}

// Every output extension gives its format, and the picture comes back from it: pixel for pixel
// from the colour formats without loss, as its luminance from the gray ones, at its size from
// the lossy ones.
TEST_F(Daxoconv, EveryExtensionWritesItsFormat) {
  // 256 x 256 (a size every format takes, colour-cell files included) in six flat colours.
  const std::string in = file("in.ppm");
  std::string ppm = "P6\n256 256\n255\n";
  // Six colours fit easily in a GIF palette, so that format can return them exactly as well.
  const unsigned char colours[6][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {240, 240, 0}, {0, 0, 0}, {255, 255, 255}};
  // r / 64 runs from 0 to 3 and c / 96 from 0 to 2, so their sum covers 0 to 5 and all six colours
  // appear. The pixel at row 200, column 200, for example, takes 3 + 2 = 5, white.
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c)
      for (int k = 0; k < 3; ++k) ppm += static_cast<char>(colours[(r / 64 + c / 96) % 6][k]);
  writeFile(in, ppm);
  // Quiets the library in the test's own process, where read_Image is called; the daxoconv runs
  // are separate processes and need their own --quiet.
  setQuiet_DAXO();
  ImageHolder original(read_Image(in.c_str(), 0));
  ASSERT_NE(original.get(), nullptr);
  // The reference for the gray formats is the program's own PGM, whose luminance values are
  // checked against fixed numbers in the first test.
  ASSERT_EQ(daxoconv("--quiet " + quoted(in) + " " + quoted(file("gray.pgm")), dir_).status, 0);
  ImageHolder gray(read_Image(file("gray.pgm").c_str(), 0));
  ASSERT_NE(gray.get(), nullptr);

  // How much must survive the round trip: all three bands equal to the original, one band equal to
  // the gray reference, only the binary colour space, or only the 256 x 256 size that is checked
  // for every case.
  enum class Expect { colour, gray, bitmap, size };
  struct Case {
    const char* extension;
    int format;
    Expect expect;
  } cases[] = {
      {"ppm", PPM, Expect::colour}, {"tif", TIF, Expect::colour},  {"tiff", TIF, Expect::colour},
      {"gif", GIF, Expect::colour}, {"ras", RAS, Expect::colour},  {"sgi", IRIS, Expect::colour},
      {"iris", IRIS, Expect::colour}, {"rgb", IRIS, Expect::colour}, {"zum", ZUM, Expect::colour},
      {"bin", BIN, Expect::colour}, {"pgm", PGM, Expect::gray},
      {"eps", EPS, Expect::gray},   {"itx", ITX, Expect::gray},    {"pbm", PBM, Expect::bitmap},
      {"jpg", JPG, Expect::size},   {"jpeg", JPG, Expect::size},   {"ccc", CCC, Expect::size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string out = file(std::string("out.") + c.extension);
    const Result run = daxoconv("--quiet " + quoted(in) + " " + quoted(out), dir_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(getFormat_DAXO(out.c_str()), c.format);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ImageHolder back(read_Image(out.c_str(), 0));
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    // Checked only after both captures have ended: a failed assertion leaves the test at once, and
    // a stream still captured would break the next capture in this process.
    ASSERT_NE(back.get(), nullptr);
    ASSERT_EQ(back->image_ptr[0]->rows, 256u);
    ASSERT_EQ(back->image_ptr[0]->cols, 256u);
    switch (c.expect) {
      case Expect::colour:
        ASSERT_EQ(back->bands, 3u);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(band(back.get(), b), band(original.get(), b)) << "band " << b;
        break;
      case Expect::gray:
        ASSERT_EQ(back->bands, 1u);
        EXPECT_EQ(band(back.get(), 0), band(gray.get(), 0));
        break;
      case Expect::bitmap:
        EXPECT_EQ(back->color_space, BINARY);
        break;
      case Expect::size:
        break;
    }
    // Removed so that the listing at the end of the test can be exact.
    std::filesystem::remove(out);
  }
  // ".raw" is written as ".bin" is (only the latter names the format when it is read again).
  ASSERT_EQ(daxoconv("--quiet " + quoted(in) + " " + quoted(file("out.raw")), dir_).status, 0);
  // The loop deleted its own out.bin, so this one is written afresh for the comparison.
  ASSERT_EQ(daxoconv("--quiet " + quoted(in) + " " + quoted(file("out.bin")), dir_).status, 0);
  EXPECT_EQ(readFile(file("out.raw")), readFile(file("out.bin")));
  EXPECT_EQ(filesIn(dir_), (std::vector<std::string>{"gray.pgm", "in.ppm", "out.bin", "out.raw"}));
}

// Every codec makes a compressed ZUM file that reads back at the picture's size with the codec's
// format number, exactly for the lossless codecs and close for the others; the codec's own file
// made on the way is gone afterwards.
TEST_F(Daxoconv, CodecsMakeCompressedZumFilesThatReadBack) {
  const std::string in = file("smooth.pgm");
  std::string pgm = "P5\n48 32\n255\n";
  // The values run from 60 to 60 + 94 + 31 = 185, so they fit in a byte without wrapping, and
  // neighbours differ by at most 2 along a row and 1 down a column.
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 48; ++c) pgm += static_cast<char>(60 + 2 * c + r);
  writeFile(in, pgm);
  ImageHolder original(read_Image(in.c_str(), 0));
  ASSERT_NE(original.get(), nullptr);
  struct Case {
    const char* codec;
    int format;
    bool lossless;
  } cases[] = {{"zon", ZON, false},   {"zon2", ZON2, false}, {"vq", VQ, false},     {"fra", FRA, false},
               {"btc", BTC, false},   {"btc2", BTC2, false}, {"btc3", BTC3, false}, {"glr", GLR, false},
               {"brc", BRC, true},    {"huf", HUF, true},    {"zvl", ZVL, true},    {"dpc", DPC, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::string out = file(std::string("out_") + c.codec + ".zum");
    const Result run = daxoconv(std::string("--quiet --codec ") + c.codec + " " + quoted(in) + " " + quoted(out), dir_);
    ASSERT_EQ(run.status, 0) << run.err;
    // Two names only: the codec's intermediate file is gone, and the output of the previous case
    // was removed at the end of its round.
    EXPECT_EQ(filesIn(dir_), (std::vector<std::string>{std::string("out_") + c.codec + ".zum", "smooth.pgm"}));
    ::testing::internal::CaptureStdout();
    ImageHolder back(read_Image(out.c_str(), 0));
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(back.get(), nullptr);
    // The picture read back reports the codec that made the stream, not ZUM, the format of the
    // file around it.
    EXPECT_EQ(back->image_format, c.format);
    // The size is settled before the pixels are compared, because the loop below indexes expected
    // by the length of got.
    ASSERT_EQ(back->image_ptr[0]->rows, 32u);
    ASSERT_EQ(back->image_ptr[0]->cols, 48u);
    const std::vector<int> expected = band(original.get(), 0), got = band(back.get(), 0);
    if (c.lossless) {
      EXPECT_EQ(got, expected);
    } else {
      double squares = 0;
      for (size_t i = 0; i < got.size(); ++i) squares += (got[i] - expected[i]) * (got[i] - expected[i]);
      // A mean squared error of 100 is 10 * log10(255 * 255 / 100) = 28.1 dB. Being off by 9
      // everywhere gives 81 and passes; being off by 10 gives exactly 100 and fails.
      EXPECT_LT(squares / static_cast<double>(got.size()), 100.0);  // PSNR above 28 dB on a smooth ramp
    }
    std::filesystem::remove(out);
  }
}

}  // namespace
}  // namespace formats_test
