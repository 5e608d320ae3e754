// Raw binary files: the six colour orders and three interleaves against layouts computed here
// from their definitions and against netpbm's and ImageMagick's raw readers, the size check,
// bad arguments, and the known sizes that bin_rsetup recognises.
#include <sstream>

#include "helpers.h"

namespace formats_test {
namespace {

// The position in this array is the order argument of bintodaxo and daxotobin, so 0 is RGB and 5
// is BGR. The letters also drive layout() and the rawtoppm options, so the entries can't be sorted
// or moved.
const char* const kOrders[] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
// Indexed by the interleave argument: 0 stores whole planes, 1 alternates rows, 2 alternates
// samples. The names are used just for trace labels; layout() branches on the same numbers.
const char* const kInterleaves[] = {"INTERPLANE", "INTERLINE", "INTERPIXEL"};

// Both helpers open and close the stream themselves, because bintodaxo and daxotobin leave the
// caller's stream open. Their last argument, 0, keeps progress lines off stderr, which the tests
// that compare captured text exactly depend on.
class RawFiles : public ScratchDir {
 protected:
  // Rows come before columns, the reverse of the tools' command lines. The result is null when the
  // arguments or the file size are refused; otherwise the caller must delete it, mostly through an
  // ImageHolder.
  Image* readRaw(const std::string& path, int bands, int order, int interleave, int rows, int cols) {
    FILE* in = std::fopen(path.c_str(), "rb");
    Image* image = bintodaxo(path.c_str(), in, bands, order, interleave, rows, cols, 0);
    std::fclose(in);
    return image;
  }
  // Returns daxotobin's result, 1 for a written file and 0 for a refusal. The "wb" mode empties
  // the file before the arguments are looked at, so a refused write leaves it with no bytes.
  int writeRaw(Image* image, const std::string& path, int order, int interleave) {
    FILE* out = std::fopen(path.c_str(), "wb");
    const int written = daxotobin(image, path.c_str(), out, order, interleave, 0);
    std::fclose(out);
    return written;
  }
};

// The file's bytes for bands (red, green, blue) of rows x cols, by the definitions: the order's
// letters name the components in file order.
Bytes layout(const Image* image, const std::string& order, int interleave) {
  const uint32_t rows = image->image_ptr[0]->rows, cols = image->image_ptr[0]->cols;
  // Turns the k-th component in file order into a band number by finding its letter in "RGB". For
  // "BRG", k = 0 gives B and band 2, k = 1 gives band 0 and k = 2 gives band 1.
  auto sample = [&](int k, uint32_t r, uint32_t c) {
    const int b = static_cast<int>(std::string("RGB").find(order[static_cast<size_t>(k)]));
    return image->image_ptr[b]->real_rows[r][c];
  };
  Bytes bytes;
  // The loop nesting alone sets where a sample lands. With 3 rows and 5 columns, component k = 1
  // at row 2, column 4 is byte 1*15 + 2*5 + 4 = 29 by plane, 2*15 + 1*5 + 4 = 39 by line, and
  // 3*(2*5 + 4) + 1 = 43 by pixel.
  if (interleave == 0) {
    for (int k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) bytes.push_back(sample(k, r, c));
  } else if (interleave == 1) {
    for (uint32_t r = 0; r < rows; ++r)
      for (int k = 0; k < 3; ++k)
        for (uint32_t c = 0; c < cols; ++c) bytes.push_back(sample(k, r, c));
  } else {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        for (int k = 0; k < 3; ++k) bytes.push_back(sample(k, r, c));
  }
  return bytes;
}

// The bands of a pixel lie 90 apart modulo 256, so swapped components can't go unnoticed. Band 2,
// row 2, column 4 gives 180 + 82 + 28 + 3 = 293, stored as 37. The caller owns the image.
Image* colourPicture(uint32_t rows, uint32_t cols) {
  return patternImage(PPM, RGB, 3, rows, cols, [](int b, int r, int c) { return (b * 90 + r * 41 + c * 7 + 3) % 256; });
}

// Both images must be non-null. A failed ASSERT leaves just this helper, not the test that called
// it, so callers continue after a mismatch. The sizes are compared first, on band 0.
void expectSameBands(const Image* actual, const Image* expected) {
  ASSERT_EQ(actual->bands, expected->bands);
  ASSERT_EQ(actual->image_ptr[0]->rows, expected->image_ptr[0]->rows);
  ASSERT_EQ(actual->image_ptr[0]->cols, expected->image_ptr[0]->cols);
  for (uint32_t b = 0; b < expected->bands; ++b)
    EXPECT_EQ(band(actual, static_cast<int>(b)), band(expected, static_cast<int>(b))) << "band " << b;
}

TEST_F(RawFiles, EveryOrderAndInterleaveWritesAndReadsItsLayout) {
  ImageHolder picture(colourPicture(3, 5));
  const std::string path = file("layout.bin");
  for (int order = 0; order < 6; ++order)
    for (int interleave = 0; interleave < 3; ++interleave) {
      SCOPED_TRACE(std::string(kOrders[order]) + " " + kInterleaves[interleave]);
      ASSERT_EQ(writeRaw(picture.get(), path, order, interleave), 1);
      const Bytes expected = layout(picture.get(), kOrders[order], interleave);
      // Checked before reading back: a writer and a reader that shared the same wrong order would
      // still round-trip perfectly, and just this comparison with layout() would show it.
      EXPECT_EQ(readFile(path), expected);
      ImageHolder back(readRaw(path, 3, order, interleave, 3, 5));
      ASSERT_NE(back.get(), nullptr);
      EXPECT_EQ(back->image_format, BIN);
      EXPECT_EQ(back->color_space, RGB);
      expectSameBands(back.get(), picture.get());
    }
}

TEST_F(RawFiles, BgrInterpixelFileTakesBlueGreenRedOfEachPixel) {
  // 512 x 512 x 3 = 786432 bytes.
  Bytes bytes(786432);
  // Neighbouring bytes differ clearly, so a shift by one component is seen: bytes 0, 1 and 2 are
  // 0, 131 and 262 % 251 = 11, which makes the first pixel blue 0, green 131, red 11.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 131 + i / 512) % 251);
  const std::string path = file("big.bin");
  writeFile(path, bytes);
  ImageHolder image(readRaw(path, 3, 5, 2, 512, 512));
  ASSERT_NE(image.get(), nullptr);
  // The probes sit at the edges: the first two pixels, the end of row 0 (511), the start of row 1
  // (512) and the last pixel, 512 * 512 - 1 = 262143, whose red is the file's final byte, 786431.
  for (size_t p : {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{262143}}) {
    const uint32_t r = static_cast<uint32_t>(p / 512), c = static_cast<uint32_t>(p % 512);
    EXPECT_EQ(image->image_ptr[2]->real_rows[r][c], bytes[3 * p]) << "blue of pixel " << p;
    EXPECT_EQ(image->image_ptr[1]->real_rows[r][c], bytes[3 * p + 1]) << "green of pixel " << p;
    EXPECT_EQ(image->image_ptr[0]->real_rows[r][c], bytes[3 * p + 2]) << "red of pixel " << p;
  }
  const std::string again = file("again.bin");
  // Writing the image back compares all the bytes, where the loop above looked at five pixels.
  ASSERT_EQ(writeRaw(image.get(), again, 5, 2), 1);
  EXPECT_TRUE(readFile(again) == bytes);
}

TEST_F(RawFiles, InterlineFileOfTwoRowsHoldsEachRowOfEachComponentInTurn) {
  // Each list is one band, row after row: red is 1 2 over 3 4. The file therefore takes 1 2, 5 6
  // and 9 10 from the top rows before 3 4, 7 8 and 11 12 from the bottom ones.
  Image* image = makeImage(PPM, RGB, 2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  const std::string path = file("lines.bin");
  ASSERT_EQ(writeRaw(image, path, 0, 1), 1);
  delete_Image(image);
  EXPECT_EQ(readFile(path), (Bytes{1, 2, 5, 6, 9, 10, 3, 4, 7, 8, 11, 12}));
}

TEST_F(RawFiles, GrayFilesAreTheBandsBytes) {
  Image* image = makeImage(PGM, GRAY_SCALE, 2, 3, {{0, 1, 127, 128, 254, 255}});
  const std::string path = file("gray.bin");
  // Order and interleave mean nothing for one band.
  ASSERT_EQ(writeRaw(image, path, 9, 9), 1);
  EXPECT_EQ(readFile(path), (Bytes{0, 1, 127, 128, 254, 255}));
  // Order 6 and interleave 3 are already refused for three bands, so accepting 9 for both shows
  // that the one-band path does not check them.
  ImageHolder back(readRaw(path, 1, 9, 9, 2, 3));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->color_space, GRAY_SCALE);
  expectSameBands(back.get(), image);
  delete_Image(image);
}

// What rawtoppm, rawtopgm or ImageMagick make of a raw file, read as a PNM picture.
Image* readThroughTool(const std::string& command, const std::string& pnm) {
  // The command must print its picture on standard output, which is redirected into pnm and
  // replaces what was there. A failing status is recorded with EXPECT, since ASSERT can't be used
  // in a function that returns a value; callers then check the image for null.
  int status = 0;
  run(command + " > " + pnm + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << command;
  return read_Image(pnm.c_str(), 0);
}

// Works for capital letters alone: each character is shifted by 'a' - 'A', so 'R' (82) becomes 'r'
// (114), but a digit or a small letter would be changed as well. The strings from kOrders meet
// this.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c - 'A' + 'a');
  return s;
}

TEST_F(RawFiles, NetpbmAndImageMagickSeeTheSamePixels) {
  REQUIRE_TOOL(rawtoppm, "rawtoppm");
  REQUIRE_TOOL(rawtopgm, "rawtopgm");
  REQUIRE_TOOL(convert, "convert");
  setQuiet_DAXO();
  // Unequal sides matter: swapped dimensions would keep the byte count at 198 and pass the size
  // check, but move the pixels.
  constexpr int rows = 6, cols = 11;
  ImageHolder picture(colourPicture(rows, cols));
  const std::string raw = file("tool.bin"), pnm = file("tool.ppm");
  // The tools want width first: "11 6" for netpbm and "11x6" for ImageMagick, while readRaw takes
  // 6, 11.
  const std::string size = std::to_string(cols) + " " + std::to_string(rows);
  const std::string magickSize = std::to_string(cols) + "x" + std::to_string(rows);
  struct Tool {
    int order, interleave;
    std::string command;
  };
  std::vector<Tool> tools;
  for (int order = 0; order < 6; ++order) {
    // The option must agree with the interleave number beside it: -interpixel with 2 and -interrow
    // with 1. Six orders give twelve commands; the plane layout is added below through
    // ImageMagick, in RGB order alone.
    tools.push_back({order, 2, rawtoppm + " -" + lower(kOrders[order]) + " -interpixel " + size + " " + raw});
    tools.push_back({order, 1, rawtoppm + " -" + lower(kOrders[order]) + " -interrow " + size + " " + raw});
  }
  tools.push_back({0, 0, convert + " -size " + magickSize + " -depth 8 -interlace plane rgb:" + raw + " ppm:-"});
  // Each command is used in both directions: first on a file from daxotobin, which tests the
  // writer, then on bytes neither side produced, which tests the reader. The command text holds
  // the path of raw, so both files must be written under that name.
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.command);
    // Our file, read by the tool.
    ASSERT_EQ(writeRaw(picture.get(), raw, t.order, t.interleave), 1);
    ImageHolder seen(readThroughTool(t.command, pnm));
    ASSERT_NE(seen.get(), nullptr);
    expectSameBands(seen.get(), picture.get());
    // A file of other bytes, read by the tool and by us.
    Bytes other(rows * cols * 3);
    for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<unsigned char>(255 - (i * 29) % 256);
    writeFile(raw, other);
    ImageHolder theirs(readThroughTool(t.command, pnm));
    ImageHolder ours(readRaw(raw, 3, t.order, t.interleave, rows, cols));
    ASSERT_NE(theirs.get(), nullptr);
    ASSERT_NE(ours.get(), nullptr);
    expectSameBands(ours.get(), theirs.get());
  }

  // Gray: rawtopgm, and ImageMagick reading what the dispatcher writes for a colour picture
  // (RGB, by pixel).
  ImageHolder gray(patternImage(PGM, GRAY_SCALE, 1, rows, cols, [](int, int r, int c) { return r * 40 + c; }));
  // The largest gray sample is 5 * 40 + 10 = 210, so the pattern needs no modulo to fit a byte.
  ASSERT_EQ(writeRaw(gray.get(), raw, 0, 0), 1);
  ImageHolder grayByNetpbm(readThroughTool(rawtopgm + " " + size + " " + raw, pnm));
  ASSERT_NE(grayByNetpbm.get(), nullptr);
  expectSameBands(grayByNetpbm.get(), gray.get());

  ASSERT_EQ(DAXOwriteimage(picture.get(), raw.c_str(), 1, 0, BIN, 0), 1);
  ImageHolder byMagick(readThroughTool(convert + " -size " + magickSize + " -depth 8 rgb:" + raw + " ppm:-", pnm));
  ASSERT_NE(byMagick.get(), nullptr);
  expectSameBands(byMagick.get(), picture.get());
}

TEST_F(RawFiles, FilesWrittenByImageMagickAreReadWithItsPixels) {
  REQUIRE_TOOL(convert, "convert");
  setQuiet_DAXO();
  // The sources are PNM files made here byte by byte.
  auto pnm = [](const char* magic, int bands, int cols, int rows) {
    // Exactly one newline may follow 255: the binary samples begin right after it, and a further
    // byte would count as the first sample.
    Bytes bytes = bytesOf(std::string(magic) + "\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n");
    for (int i = 0; i < cols * rows * bands; ++i) bytes.push_back(static_cast<unsigned char>((i * 37 + i / 7 + 11) % 256));
    return bytes;
  };
  const std::string ppm = file("source.ppm"), pgm = file("source.pgm"), raw = file("magick.raw");
  writeFile(ppm, pnm("P6", 3, 7, 5));
  writeFile(pgm, pnm("P5", 1, 7, 5));
  // These images are the reference for the comparisons below, so a failure there can also come
  // from the PNM reader and not just from bintodaxo.
  ImageHolder colour(read_Image(ppm.c_str(), 0));
  ImageHolder gray(read_Image(pgm.c_str(), 0));
  ASSERT_NE(colour.get(), nullptr);
  ASSERT_NE(gray.get(), nullptr);
  // The options end in the format prefix, such as "rgb:", because the output path is appended to
  // them without a space. The three numbers describe the same layout to readRaw: none, line and
  // plane are interleave 2, 1 and 0, and bgr is order 5.
  struct Case {
    std::string options;
    int bands, order, interleave;
  } cases[] = {
      {"-interlace none rgb:", 3, 0, 2}, {"-interlace line rgb:", 3, 0, 1}, {"-interlace plane rgb:", 3, 0, 0},
      {"-interlace none bgr:", 3, 5, 2}, {"gray:", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    int status = 0;
    run(convert + " " + (c.bands == 3 ? ppm : pgm) + " -depth 8 " + c.options + raw, &status);
    ASSERT_EQ(status, 0);
    // Rows first here, 5 then 7, though the pnm lambda above was given 7 columns and then 5 rows.
    ImageHolder image(readRaw(raw, c.bands, c.order, c.interleave, 5, 7));
    ASSERT_NE(image.get(), nullptr);
    expectSameBands(image.get(), c.bands == 3 ? colour.get() : gray.get());
  }

  // A 64 x 64 colour file is one of the known sizes: read by its size alone, RGB by pixel.
  writeFile(ppm, pnm("P6", 3, 64, 64));
  ImageHolder known(read_Image(ppm.c_str(), 0));
  const std::string bin = file("known.bin");
  int status = 0;
  run(convert + " " + ppm + " -depth 8 rgb:" + bin, &status);
  ASSERT_EQ(status, 0);
  // No dimensions are passed. The file holds 64 * 64 * 3 = 12288 bytes, and a third of that, 4096,
  // is the known 64 x 64 size.
  ImageHolder found(read_Image(bin.c_str(), 0));
  ASSERT_NE(found.get(), nullptr);
  expectSameBands(found.get(), known.get());
}

TEST_F(RawFiles, VerboseRunsTellSizeOrderAndInterleave) {
  ImageHolder picture(colourPicture(3, 5));
  ImageHolder gray(patternImage(PGM, GRAY_SCALE, 1, 3, 5, [](int, int r, int c) { return r + c; }));
  const std::string path = file("told.bin");
  struct Case {
    const char* label;
    // Borrowed from the holders above, which must outlive the table; nothing here deletes them.
    Image* image;
    int bands, order, interleave;
    // The whole text is compared, blank line included. Sizes are told as columns x rows x bands,
    // so 3 rows of 5 appear as 5x3x3, and a gray picture has neither order nor interleave lines.
    std::string written, read;
  } cases[] = {
      {"colour", picture.get(), 3, 5, 1,
       "daxotobin: writing 5x3x3 raw bytes of image data to file - " + path + ".\n"
       "daxotobin: color order - BGR.\n"
       "daxotobin: interleave scheme - INTERLINE.\n"
       "daxotobin: 8 bits per sample.\n"
       "daxotobin: 3 samples per pixel.\n\n",
       "bintodaxo: loading 5x3x3 raw bytes of image data from file - " + path + ".\n"
       "bintodaxo: color order - BGR.\n"
       "bintodaxo: interleave scheme - INTERLINE.\n"
       "bintodaxo: 8 bits per sample.\n"
       "bintodaxo: 3 samples per pixel.\n\n"},
      {"gray", gray.get(), 1, 0, 0,
       "daxotobin: writing 5x3 raw bytes of image data to file - " + path + ".\n"
       "daxotobin: 8 bits per sample. - GRAYSCALE\n"
       "daxotobin: 1 sample per pixel.\n\n",
       "bintodaxo: loading 5x3 raw bytes of image data from file - " + path + ".\n"
       "bintodaxo: 8 bits per sample. - GRAYSCALE\n"
       "bintodaxo: 1 sample per pixel.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FILE* out = std::fopen(path.c_str(), "wb");
    // Googletest allows one stderr capture at a time, so the text of the write must be fetched
    // before the capture for the read begins. The functions are called directly since writeRaw and
    // readRaw would pass 0 as the last argument and give no progress lines.
    testing::internal::CaptureStderr();
    EXPECT_EQ(daxotobin(c.image, path.c_str(), out, c.order, c.interleave, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
    std::fclose(out);
    FILE* in = std::fopen(path.c_str(), "rb");
    testing::internal::CaptureStderr();
    Image* back = bintodaxo(path.c_str(), in, c.bands, c.order, c.interleave, 3, 5, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.read);
    std::fclose(in);
    ASSERT_NE(back, nullptr);
    delete_Image(back);
  }
}

TEST_F(RawFiles, BandsOfWiderTypesAreWrittenAsLimitedBytes) {
  Image* image = new_Image(PPM, RGB, 3, 1, 3, DAXO_SHORT, REAL);
  // Indexed by band, then column. The values -5, 300 and 256 lie outside a byte and must become 0,
  // 255 and 255; plain truncation would give 251, 44 and 0. By pixel, the second one is 300, 255,
  // 2 and is written as 255, 255, 2.
  const int16_t samples[3][3] = {{-5, 300, 128}, {0, 255, 256}, {1, 2, 3}};
  for (int b = 0; b < 3; ++b)
    for (int c = 0; c < 3; ++c) elementRow<int16_t>(image->image_ptr[b], 0)[c] = samples[b][c];
  const std::string path = file("short.bin");
  FILE* out = std::fopen(path.c_str(), "wb");
  EXPECT_EQ(daxotobin(image, path.c_str(), out, 0, 2, 0), 1);
  std::fclose(out);
  delete_Image(image);
  EXPECT_EQ(readFile(path), (Bytes{0, 0, 1, 255, 255, 2, 128, 255, 3}));
}

TEST_F(RawFiles, AFileOfAnotherSizeIsRefusedWithBothCounts) {
  const std::string path = file("long.bin");
  // One byte more than the 2 * 2 * 3 = 12 that the arguments call for.
  writeFile(path, Bytes(13, 1));
  testing::internal::CaptureStderr();
  Image* image = readRaw(path, 3, 0, 2, 2, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DAXO ERROR/bintodaxo: specified height and width does not correspond with\n"
            "DAXO ERROR/bintodaxo: the number of bytes found in the file.\n"
            "DAXO ERROR/bintodaxo: found 13 bytes, should be 12 bytes ... sorry!\n\n");
  EXPECT_EQ(image, nullptr);
  // Holds an image just when the expectation above has failed, since EXPECT lets the test go on.
  if (image != nullptr) delete_Image(image);
}

TEST_F(RawFiles, BadArgumentsGiveAMessageAndNothing) {
  const std::string path = file("args.bin");
  struct Case {
    const char* label;
    int bands, order, interleave, rows, cols;
    const char* message;
  } cases[] = {
      {"two bands", 2, 0, 2, 2, 3, "DAXO ERROR/bintodaxo: improper number of data bands (1 or 3 only).\n\n"},
      {"order 6", 3, 6, 2, 2, 1, "arrange_pointers: DAXO ERROR/invalid ordering of RGB pointers.\n"},
      {"order -1", 3, -1, 2, 2, 1, "arrange_pointers: DAXO ERROR/invalid ordering of RGB pointers.\n"},
      {"interleave 3", 3, 0, 3, 2, 1,
       "DAXO ERROR/bintodaxo: invalid interleave scheme: must be INTERPLANE, INTERLINE or INTERPIXEL\n\n"},
      {"negative sizes", 1, 0, 0, -2, -3, "above the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The file gets exactly the size the arguments imply, so the size check can't hide the error
    // under test. This holds for the negative sizes too: -2 * -3 * 1 is 6 bytes.
    writeFile(path, Bytes(static_cast<size_t>(c.rows * c.cols * c.bands), 7));
    testing::internal::CaptureStderr();
    Image* image = readRaw(path, c.bands, c.order, c.interleave, c.rows, c.cols);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(image, nullptr);
    if (image != nullptr) delete_Image(image);
  }

  ImageHolder colour(colourPicture(2, 2));
  ImageHolder twoBands(new_Image(PPM, RGB, 2, 2, 2, DAXO_BYTE, REAL));
  struct WriteCase {
    const char* label;
    Image* image;
    int order, interleave;
    const char* message;
  } writes[] = {
      {"order 6", colour.get(), 6, 2, "arrange_pointers: DAXO ERROR/invalid ordering of RGB pointers.\n"},
      {"interleave -1", colour.get(), 0, -1,
       "DAXO ERROR/daxotobin: invalid interleave scheme: must be INTERPLANE, INTERLINE or INTERPIXEL\n\n"},
      {"two bands", twoBands.get(), 0, 2, "DAXO ERROR/daxotobin: improper number of data bands (1 or 3 only).\n\n"},
  };
  for (const WriteCase& c : writes) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStderr();
    EXPECT_EQ(writeRaw(c.image, path, c.order, c.interleave), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // The read cases left bytes under this path. Finding none shows that the file was emptied on
    // opening and that the refusal came before any output.
    EXPECT_EQ(readFile(path).size(), 0u);
  }
}

// Linux only, through /proc. The directory iterator holds a descriptor of its own while counting,
// so the result is meant for comparison with another call, not as an exact number.
size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(RawFiles, KnownSizesTellTheDimensionsOfFilesFoundByTheirExtension) {
  setQuiet_DAXO();
  struct Case {
    const char* name;
    size_t size;
    uint32_t bands, rows, cols;  // bands 0: not read
    // A part of the expected stderr text, used when bands is 0. For 196609 bytes, a whole-number
    // division by 3 gives 65536, hence 256 x 256 in three bands; that needs 196608 bytes, and the
    // spare byte is refused.
    const char* message;
  } cases[] = {
      {"gray.bin", 4096, 1, 64, 64, ""},
      {"wide.pic", 220020, 1, 386, 570, ""},
      {"tall.BIN", 196608 * 3, 3, 768, 256, ""},
      // 196608 / 3 is 65536, an earlier entry than 196608 itself.
      {"by-division.bin", 196608, 3, 256, 256, ""},
      {"colour.bin", 786432, 3, 512, 512, ""},
      {"unknown.bin", 1000, 0, 0, 0, "bin_rsetup: can't determine the image size?"},
      {"one-too-many.bin", 196609, 0, 0, 0, "found 196609 bytes, should be 196608 bytes"},
      {"empty.bin", 0, 0, 0, 0, "bin_rsetup: can't determine the image size?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes(c.size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 253);
    const std::string path = file(c.name);
    writeFile(path, bytes);
    testing::internal::CaptureStderr();
    // Both counts are taken while stderr is being captured, because the capture keeps a descriptor
    // open itself. A count before it started or after it ended would differ without any leak.
    const size_t descriptors = openDescriptors();
    ImageHolder image(read_Image(path.c_str(), 0));
    // The second stream that measured the file is closed again.
    EXPECT_EQ(openDescriptors(), descriptors);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.bands == 0) {
      EXPECT_EQ(image.get(), nullptr);
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      continue;
    }
    ASSERT_NE(image.get(), nullptr) << err;
    EXPECT_EQ(image->image_format, BIN);
    // Must stop the case on a mismatch: the loop below indexes image_ptr by the expected number of
    // bands.
    ASSERT_EQ(image->bands, c.bands);
    EXPECT_EQ(image->image_ptr[0]->rows, c.rows);
    EXPECT_EQ(image->image_ptr[0]->cols, c.cols);
    // Colour files are RGB, by pixel.
    const uint32_t last = c.rows * c.cols - 1;
    // Row 0 is indexed past its own end, which relies on a band's rows lying one after another in
    // memory. For colour.bin, last is 262143, so the three bands are compared with bytes 786429 to
    // 786431, the end of the file.
    for (uint32_t b = 0; b < c.bands; ++b)
      EXPECT_EQ(image->image_ptr[b]->real_rows[0][last], bytes[static_cast<size_t>(last) * c.bands + b]);
  }
}

}  // namespace
}  // namespace formats_test
