// EPS writing (the fixed header, the data lines, the band choice) checked byte for byte and by
// rendering the files with Ghostscript; EPS reading of both header forms, colour and malformed
// files.
#include <sstream>

#include "helpers.h"

namespace formats_test {
namespace {

// Calls daxotoeps and epstodaxo directly on streams opened here, so that scale, band and exact
// messages can be tested without the dispatchers. The image given to writeEps remains the
// caller's, and so does the one readEps returns, which may be null.
class EpsFiles : public ScratchDir {
 protected:
  // Writes image with daxotoeps into a file and returns its text; *result gets the return value.
  std::string writeEps(Image* image, const std::string& name, float hs, float vs, int band, int* result = nullptr) {
    const std::string path = file(name);
    FILE* out = std::fopen(path.c_str(), "wb");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_NE(out, nullptr);
    const int written = daxotoeps(image, path.c_str(), out, hs, vs, band, 0);
    // The stream must be closed before the file is read back, or the end of the output could still
    // be in its buffer.
    std::fclose(out);
    if (result != nullptr) *result = written;
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
  }

  Image* readEps(const std::string& name, const std::string& text) {
    const std::string path = file(name);
    writeFile(path, text);
    FILE* in = std::fopen(path.c_str(), "rb");
    Image* image = epstodaxo(path.c_str(), in, 0);
    // The stream is closed here on success and on failure alike, as the reader leaves it open.
    std::fclose(in);
    return image;
  }
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line feed, and a text ending in one gives no empty last line, so the size of
  // the result is the number of line feeds. A carriage return would stay in the line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two lower case digits per byte, the high half first: 171 is 10 * 16 + 11 and gives "ab". Values
// must lie in 0 to 255, or the index leaves the digit string.
std::string hexOf(const std::vector<int>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Starts 11, 48, 85 and wraps at 256. The default step is odd, so 256 samples pass before a value
// repeats, and a shifted or swapped byte shows in the comparison.
std::vector<int> ramp(size_t n, int step = 37) {
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int>((i * step + 11) % 256);
  return v;
}

TEST_F(EpsFiles, TenByTenFileIsTheHeaderThenTwoDataLines) {
  const std::vector<int> samples = ramp(100);
  Image* image = makeImage(PGM, GRAY_SCALE, 10, 10, {samples});
  const std::string path = file("ten.eps");
  // Scale 1 in both directions and band -1, meaning no band was chosen.
  const std::string text = writeEps(image, "ten.eps", 1, 1, -1);
  delete_Image(image);

  // 100 samples are 200 digits: the first data line takes 64 bytes or 128 digits, the second the
  // other 36 bytes.
  const std::string hex = hexOf(samples);
  const std::string expected =
      "%!PS-Adobe-2.0 EPSF-1.2\n"
      "%%Creator:DAXO Image Converter - daxotoeps()\n"
      "%%Title:" + path + "\n"
      "%%CreationDate Fri Jul 08 12:59:00 1966\n"
      "%%Origin:0 720\n"
      "%%BoundingBox: 0.000 0.000 10.000 10.000\n"
      "%%EndComments\n"
      "%ImageData: 10 10 8 1 0 10 0 \"beginimage\"\n"
      "/width 10 def\n"
      "/height 10 def\n"
      "/pixelwidth 10 def\n"
      "/pixelheight 10 def\n"
      "/xlate 0 def\n"
      "/ylate 0 def\n"
      "/picstr width string def\n"
      "/dopic {\n"
      "\tgsave\n"
      "\twidth height 8\n"
      "\t[width 0 0 height neg 0 height]\n"
      "\t{ currentfile picstr readhexstring pop }\n"
      "\timage\n"
      "\tgrestore\n"
      "\t} def\n"
      "xlate ylate translate\n"
      "pixelwidth pixelheight scale\n"
      "dopic\n" +
      hex.substr(0, 128) + "\n" + hex.substr(128) + "\n"
      "showpage\n";
  EXPECT_EQ(text, expected);
}

TEST_F(EpsFiles, ControlCharactersOfThePathStayInsideTheTitleComment) {
  Image* image = makeImage(PGM, GRAY_SCALE, 1, 2, {{1, 2}});
  const std::string path = file("title.eps");
  FILE* out = std::fopen(path.c_str(), "wb");
  // The name passed is not that of the open file: it is used for the title, while the bytes go to
  // the stream. With the line feed copied as it is, "erasepage" would start a line of its own and
  // be run as PostScript.
  ASSERT_EQ(daxotoeps(image, "odd\nerasepage\r.eps", out, 1, 1, -1, 0), 1);
  std::fclose(out);
  delete_Image(image);
  const Bytes bytes = readFile(path);
  const std::vector<std::string> lines = linesOf(std::string(bytes.begin(), bytes.end()));
  // 26 header lines, one data line and showpage. A line feed that got through from the name would
  // make it 29.
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[2], "%%Title:odd?erasepage?.eps");
}

TEST_F(EpsFiles, ALineFeedPrecedesEveryByteNumberedAMultipleOf65) {
  struct Case {
    uint32_t rows, cols;
    std::vector<size_t> lineBytes;  // bytes per data line
  } cases[] = {
      {1, 1, {1}},         {1, 64, {64}},          {1, 65, {64, 1}},      {5, 26, {64, 65, 1}},
      {1, 129, {64, 65}},  {10, 13, {64, 65, 1}},  {2, 100, {64, 65, 65, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    Image* image = makeImage(PGM, GRAY_SCALE, c.rows, c.cols, {ramp(c.rows * c.cols)});
    const std::vector<std::string> lines = linesOf(writeEps(image, "lines.eps", 1, 1, -1));
    delete_Image(image);
    // 26 header lines, the data lines and showpage. ASSERT protects the indexing below if a line
    // is missing.
    ASSERT_EQ(lines.size(), 26 + c.lineBytes.size() + 1);
    // Each byte takes two digits, hence twice the byte count.
    for (size_t i = 0; i < c.lineBytes.size(); ++i) EXPECT_EQ(lines[26 + i].size(), 2 * c.lineBytes[i]) << "line " << i;
    EXPECT_EQ(lines.back(), "showpage");
  }
}

TEST_F(EpsFiles, ScaledSizesAreRoundedHalfUpThenCut) {
  struct Case {
    uint32_t rows, cols;
    float hs, vs;
    int width, height;
  } cases[] = {
      {3, 101, 0.5f, 1.0f, 51, 3},   // 50.5 + 0.5
      {4, 10, 2.0f, 0.3f, 20, 1},    // 1.2 + 0.5 = 1.7
      {7, 10, 0.25f, 0.5f, 3, 4},    // 2.5 + 0.5 = 3.0, 3.5 + 0.5 = 4.0
      {2, 10, -1.0f, 1.0f, -9, 2},   // -10 + 0.5 cut toward zero
  };
  // The horizontal scale applies to the columns and the vertical one to the rows, each as size *
  // scale + 0.5 cut to an integer. Cutting goes toward zero, so a negative size is not rounded the
  // way a positive one is: -9.5 becomes -9.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.hs));
    Image* image = makeImage(PGM, GRAY_SCALE, c.rows, c.cols, {ramp(c.rows * c.cols)});
    const std::vector<std::string> lines = linesOf(writeEps(image, "scaled.eps", c.hs, c.vs, -1));
    delete_Image(image);
    ASSERT_GE(lines.size(), 26u);
    const std::string w = std::to_string(c.width), h = std::to_string(c.height);
    // The box holds the rounded size, printed with three decimals, so it agrees with pixelwidth
    // and pixelheight below.
    EXPECT_EQ(lines[5], "%%BoundingBox: 0.000 0.000 " + w + ".000 " + h + ".000");
    // The ImageData line keeps the unscaled columns and rows, since it describes the samples in
    // the file and not the size on the page.
    EXPECT_EQ(lines[7], "%ImageData: " + std::to_string(c.cols) + " " + std::to_string(c.rows) + " 8 1 0 " +
                            std::to_string(c.cols) + " 0 \"beginimage\"");
    EXPECT_EQ(lines[10], "/pixelwidth " + w + " def");
    EXPECT_EQ(lines[11], "/pixelheight " + h + " def");
  }
}

TEST_F(EpsFiles, TheBandArgumentPicksTheBandOrTheLuminance) {
  const std::vector<int> red = {10, 200, 30, 255, 0, 90}, green = {40, 50, 60, 70, 80, 90},
                         blue = {255, 0, 128, 7, 99, 1};
  std::vector<int> luminance;
  // The fraction is cut off, not rounded. The first pixel is 40 * 0.587 + 10 * 0.299 + 255 * 0.114
  // = 23.48 + 2.99 + 29.07 = 55.54, which gives 55.
  for (size_t i = 0; i < red.size(); ++i)
    luminance.push_back(static_cast<int>(green[i] * 0.587 + red[i] * 0.299 + blue[i] * 0.114));
  struct Case {
    const char* label;
    int bands;
    int band;
    std::vector<int> written;  // empty: nothing written
  } cases[] = {
      {"rgb, no band: luminance", 3, -1, luminance},
      {"rgb, band 1: green", 3, 1, green},
      {"rgb, band 2: blue", 3, 2, blue},
      {"rgb, band 3: missing", 3, 3, {}},
      {"two bands, no band: the first", 2, -1, red},
      {"four bands, no band: the first", 4, -1, red},
      {"one band, any band: band 0", 1, 5, red},
  };
  // Without a band, luminance is used for three bands, while two or four bands give their first. A
  // band number past the end is refused when there are several bands, but ignored when there is
  // just one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the three-band image is marked RGB; the others are marked gray, whatever their number
    // of bands.
    Image* image = new_Image(PPM, c.bands == 3 ? RGB : GRAY_SCALE, c.bands, 2, 3, DAXO_BYTE, REAL);
    const std::vector<int>* sources[] = {&red, &green, &blue, &green};
    // The six samples are written through the pointer to row 0, which relies on the two rows of
    // three lying one behind the other in memory.
    for (int b = 0; b < c.bands; ++b)
      for (size_t i = 0; i < 6; ++i) image->image_ptr[b]->real_rows[0][i] = static_cast<unsigned char>((*sources[b])[i]);
    // Neither 0 nor 1, the two results expected below, so a result never stored is noticed.
    int result = -1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const std::string text = writeEps(image, "band.eps", 1, 1, c.band, &result);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The image given is not consumed, converted or not.
    EXPECT_EQ(band(image, 0), red);
    delete_Image(image);
    if (c.written.empty()) {
      EXPECT_EQ(result, 0);
      // Not even the header is written: the band is checked before the first output.
      EXPECT_EQ(text, "");
      EXPECT_EQ(err, "<daxotoeps-error>: the given band is not present\n");
      continue;
    }
    EXPECT_EQ(result, 1);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[26], hexOf(c.written));
    if (c.bands == 3 && c.band < 0) {
      EXPECT_NE(err.find("convert to gray level image by luminance transform"), std::string::npos);
    }
  }
}

// Ghostscript's rendering of an EPS file at one device pixel per point, as gray samples.
std::vector<int> renderedByGhostscript(const std::string& gs, const std::string& pngtopnm, const std::string& eps,
                                       const std::string& png, int* cols, int* rows) {
  int status = 0;
  // A PostScript unit is 1/72 inch, so -r72 makes one pixel per unit. -dEPSCrop cuts the page to
  // the bounding box, so the result has the size of the picture and not that of a sheet of paper.
  run(gs + " -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r72 -sDEVICE=pnggray -sOutputFile=" + png + " " + eps, &status);
  EXPECT_EQ(status, 0);
  const std::string pgm = run(pngtopnm + " " + png, &status);
  EXPECT_EQ(status, 0);
  std::istringstream in(pgm);
  std::string magic;
  int maxval = 0;
  in >> magic >> *cols >> *rows >> maxval;
  // The extraction of maxval stops at the single white space before the samples. It has to be
  // taken out here, or it would be read as the first sample and shift the rest by one.
  in.get();
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(maxval, 255);
  std::vector<int> samples;
  // get() reads raw bytes; the >> operator would skip samples whose value happens to be that of a
  // blank or line feed.
  for (int i = 0; i < *cols * *rows; ++i) samples.push_back(static_cast<unsigned char>(in.get()));
  return samples;
}

TEST_F(EpsFiles, GhostscriptRendersTheBandsExactGrayValues) {
  REQUIRE_TOOL(gs, "gs");
  REQUIRE_TOOL(pngtopnm, "pngtopnm");
  struct Case {
    uint32_t rows, cols;
    float scale;
  } cases[] = {{10, 10, 1}, {9, 70, 1}, {16, 16, 1}, {3, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " at " + std::to_string(c.scale));
    // Every gray value appears in the 16 x 16 picture.
    Image* image = patternImage(PGM, GRAY_SCALE, 1, c.rows, c.cols, [&](int, int r, int col) {
      // For 16 columns the samples count from 0 to 255, each once; the other sizes take a mixed
      // pattern reduced to a byte.
      return c.cols == 16 ? r * 16 + col : (r * 53 + col * 29 + 7) % 256;
    });
    const std::vector<int> samples = band(image, 0);
    const std::string eps = file("gs.eps");
    writeEps(image, "gs.eps", c.scale, c.scale, -1);
    delete_Image(image);
    int cols = 0, rows = 0;
    const std::vector<int> rendered = renderedByGhostscript(gs, pngtopnm, eps, file("gs.png"), &cols, &rows);
    const auto s = static_cast<uint32_t>(c.scale);
    // The sizes are asserted first because the loops below use them to index the samples.
    ASSERT_EQ(cols, static_cast<int>(c.cols * s));
    ASSERT_EQ(rows, static_cast<int>(c.rows * s));
    // At scale s each sample covers a block of s x s pixels, so dividing by s leads back to it.
    // For 3 x 5 at scale 2, the last pixel (5, 9) belongs to sample (2, 4), index 2 * 5 + 4 = 14,
    // the last one.
    for (int r = 0; r < rows; ++r)
      for (int col = 0; col < cols; ++col)
        ASSERT_EQ(rendered[r * cols + col], samples[(r / s) * c.cols + col / s]) << "row " << r << " col " << col;
  }
}

TEST_F(EpsFiles, WrittenFilesReadBackWithTheirSizeAndBytes) {
  setQuiet_DAXO();
  for (uint32_t cols : {1u, 2u, 7u, 65u, 300u}) {
    SCOPED_TRACE(cols);
    // One column comes with one row, giving the smallest picture: a single byte, whose data line
    // is just two digits.
    const uint32_t rows = cols == 1 ? 1 : 3;
    Image* image = patternImage(PGM, GRAY_SCALE, 1, rows, cols, [](int, int r, int c) { return (r * 91 + c * 13) % 256; });
    // The samples must be copied before the write, which frees the image because its keep argument
    // is 0.
    const std::vector<int> samples = band(image, 0);
    const std::string path = file("back.eps");
    // The sizes exercise the line breaks: 3 x 65 = 195 bytes end in a line of one byte (64, 65,
    // 65, 1), and 3 x 300 = 900 bytes take 14 data lines.
    ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, EPS, 0), 1);

    ImageHolder fromFile(read_Image(path.c_str(), 0));
    ASSERT_NE(fromFile.get(), nullptr);
    EXPECT_EQ(fromFile->image_format, EPS);
    EXPECT_EQ(fromFile->color_space, GRAY_SCALE);
    ASSERT_EQ(fromFile->bands, 1u);
    // Rows and columns are checked apart from the samples, as swapped sizes would give the same
    // flat list.
    EXPECT_EQ(fromFile->image_ptr[0]->rows, rows);
    EXPECT_EQ(fromFile->image_ptr[0]->cols, cols);
    EXPECT_EQ(fromFile->image_ptr[0]->data_type, DAXO_BYTE);
    EXPECT_EQ(band(fromFile.get(), 0), samples);

    // From a pipe, whose "%!" the identification takes.
    feedStandardInputThroughPipe(readFile(path));
    ImageHolder fromPipe(read_Image("-", 0));
    ASSERT_NE(fromPipe.get(), nullptr);
    EXPECT_EQ(band(fromPipe.get(), 0), samples);
  }
}

TEST_F(EpsFiles, VerboseRunsTellWhatIsWrittenAndRead) {
  // 2 rows and 3 columns; the messages below give the size the other way round, columns first, as
  // 3x2.
  Image* image = makeImage(PGM, GRAY_SCALE, 2, 3, {{1, 2, 3, 4, 5, 6}});
  const std::string path = file("told.eps");
  FILE* out = std::fopen(path.c_str(), "wb");
  testing::internal::CaptureStderr();
  EXPECT_EQ(daxotoeps(image, path.c_str(), out, 1, 1, -1, 1), 1);
  // Both verbose texts are compared whole, including the empty line that ends them.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "daxotoeps: opening Encapsulated PostScript(EPS) output file - " + path + ".\n"
            "daxotoeps: writing 3x2 gray scale image data.\n"
            "daxotoeps: 8 bits per sample.\n"
            "daxotoeps: 1 sample per pixel.\n\n");
  std::fclose(out);
  delete_Image(image);
  FILE* in = std::fopen(path.c_str(), "rb");
  testing::internal::CaptureStderr();
  // Reads back the file just written, so its size and depth come from the ImageData line of the
  // writer.
  Image* back = epstodaxo(path.c_str(), in, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "epstodaxo: loading 3x2 Encapsulated PostScript(EPS) image - " + path + "\n"
            "epstodaxo: 8 bits per sample - gray scale.\n"
            "epstodaxo: 1 sample per pixel.\n\n");
  std::fclose(in);
  ASSERT_NE(back, nullptr);
  delete_Image(back);
}

// The other header form: a line holding the dimensions, the matrix, the procedure, the image
// operator and one more line, passed over even though it begins like data.
std::string dimensionsFile(const std::string& operatorLine, const std::string& data) {
  // The size is 4 columns by 2 rows, so the data must hold 8 bytes. The operator line brings its
  // own line feed, which lets a case change any part of it, even a trailing blank.
  return "%!PS-Adobe-3.0 EPSF-3.0\n"
         "%%BoundingBox: 0 0 4 2\n"
         "/picstr 4 string def\n"
         "4 2 8 % dimensions of data\n"
         "[4 0 0 -2 0 2]\n"
         "{currentfile picstr readhexstring pop}\n" +
         operatorLine +
         "00000000 passed over\n" + data + "\nshowpage\n";
}

TEST_F(EpsFiles, DimensionsLineFormIsReadAndColourIsRefused) {
  setQuiet_DAXO();
  {
    // The digits mix upper and lower case and are split by a line end after four bytes; neither
    // may change the samples. Had the line before the data been read, the band would begin with
    // four zeros.
    ImageHolder image(readEps("gray.eps", dimensionsFile("image\n", "00FF7f80\n10a0B0c0")));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->image_ptr[0]->rows, 2u);
    EXPECT_EQ(image->image_ptr[0]->cols, 4u);
    EXPECT_EQ(band(image.get(), 0), (std::vector<int>{0x00, 0xff, 0x7f, 0x80, 0x10, 0xa0, 0xb0, 0xc0}));
  }
  struct Case {
    const char* label;
    const char* operatorLine;
    const char* message;
  } refused[] = {
      {"colour", "false 3 colorimage\n", "<epstodaxo-error>: color EPS format not supported\n"},
      {"other operator", "imagemask\n", "<epstodaxo-error>: unrecognizable EPS format\n"},
      {"operator with blanks", "image \n", "<epstodaxo-error>: unrecognizable EPS format\n"},
  };
  // The operator line is judged as a whole: "image" is accepted, but "image" with a blank after it
  // is refused like an unknown operator, while colorimage gets a message of its own.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStderr();
    Image* image = readEps("refused.eps", dimensionsFile(c.operatorLine, "00ff7f8010a0b0c0"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(image, nullptr);
    // Frees an image returned against expectation, so that a failing case does not also leak.
    if (image != nullptr) delete_Image(image);
  }
}

// The start of a file of 3 columns and 2 rows, so six bytes or twelve digits must follow. The
// tests append their own data to it. The comment has two percent signs here where the writer puts
// one; both forms are accepted.
const std::string kImageDataHead =
    "%!PS-Adobe-2.0 EPSF-1.2\n%%ImageData: 3 2 8 1 0 3 0 \"beginimage\"\n/width 3 def\n\tgsave\ndopic\n";

// The cases follow the reader through the file: no size found, a size that is no use, no image
// operator, no data. Each must return null with a message, without ending the program.
TEST_F(EpsFiles, MalformedFilesEndWithAMessageAndNoImage) {
  setQuiet_DAXO();
  struct Case {
    const char* label;
    std::string text;
    const char* message;  // part of what is reported
  } cases[] = {
      {"no dimensions at all", "%!PS-Adobe-2.0\n%%BoundingBox: 0 0 1 1\nshowpage\n", "ends before an ImageData"},
      {"ImageData without numbers", "%!PS\n%%ImageData: x y\n0000\n", "does not give the columns and rows"},
      {"ImageData with zero columns", "%!PS\n%%ImageData: 0 2\n0000\n", "does not give the columns and rows"},
      {"ImageData with one number", "%!PS\n%ImageData: 3\n0000\n", "does not give the columns and rows"},
      {"dimensions overflowing int", "%!PS\n99999999999 2 8 % dimensions of data\n", "does not begin with the columns"},
      {"file ends before the operator", "%!PS\n4 2 8 % dimensions of data\n[4 0 0 -2 0 2]\n", "ends before its image operator"},
      {"file ends after the operator", "%!PS\n4 2 8 % dimensions of data\na\nb\nimage\n", "ends before its image data"},
      {"file ends before the data", kImageDataHead + "showpage\n", "ends before its image data"},
      {"dimensions above the pixel limit", "%!PS\n%%ImageData: 100000 100000 8\n0000\n", "above the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStderr();
    // The sizes at fault must be refused before memory is taken for them: 100000 x 100000 would be
    // ten thousand million samples, and 99999999999 does not fit in an int.
    Image* image = readEps("bad.eps", c.text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image, nullptr);
    if (image != nullptr) delete_Image(image);
    // Looks for a part of the message, so the file's path and other wording around it are left
    // open.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// Colour, deeper samples, extra channels, binary data and the DOS binary form with a preview
// are refused, saying which, instead of being read as one gray band of whatever bytes they hold.
TEST_F(EpsFiles, FilesNotHoldingOneGrayBandOfHexadecimalDataAreRefusedSayingWhy) {
  setQuiet_DAXO();
  // The length is given because the fourth byte is zero and would otherwise end the string; the
  // same holds for the zero bytes in dosHeader.
  const std::string binaryData = std::string("\x01\x80\xff\x00\x10\x9a", 6);
  const std::string dosHeader = std::string("\xc5\xd0\xd3\xc6\x20\x00\x00\x00", 8) + "%!PS-Adobe-3.0 EPSF-3.0\n";
  // In these ImageData lines the numbers are columns, rows, bits per sample, channels and extra
  // channels. So "2 1 16 1 0" is refused for its depth, "2 1 8 4 0" for its channels and "2 1 8 1
  // 1" for its extra channel.
  struct Case {
    const char* label;
    std::string text;
    const char* message;
  } cases[] = {
      {"three channels", "%!PS\n%ImageData: 2 1 8 3 0 1 1 \"false 3 colorimage\"\n00ff7f80ff10\n",
       "describes 3 channels of 8 bits; only one 8-bit gray band is read"},
      {"four channels", "%!PS\n%ImageData: 2 1 8 4 0 1 1 \"false 4 colorimage\"\n00ff7f80ff10aabb\n",
       "describes 4 channels of 8 bits"},
      {"sixteen bits", "%!PS\n%ImageData: 2 1 16 1 0 1 1 \"image\"\n00ff7f80\n", "describes 1 channel of 16 bits"},
      {"extra channel", "%!PS\n%ImageData: 2 1 8 1 1 1 1 \"image\"\n00ff7f80\n", "of 8 bits with extra channels"},
      {"binary data", kImageDataHead + "beginimage\n" + binaryData + "\nshowpage\n", "image data of"},
      {"four-bit dimensions line", "%!PS\n2 1 4 % dimensions of data\na\nb\nimage\n0f\n", "gives 4 bits per sample"},
      {"DOS binary header", dosHeader + "%ImageData: 2 1 8 1 0 1 1 \"image\"\n00ff\n", "is a DOS binary EPS file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStderr();
    // The refused descriptions have hexadecimal data behind them, apart from the binary case, so a
    // reader that ignored the description could return an image; the null below rules that out.
    Image* image = readEps("refused.eps", c.text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image, nullptr);
    if (image != nullptr) delete_Image(image);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // One 8-bit gray band with the fields other writers put after the size reads as before.
  ImageHolder gray(readEps("gray.eps", "%!PS\n%ImageData: 2 1 8 1 0 1 1 \"image\"\n00ff\n"));
  ASSERT_NE(gray.get(), nullptr);
  // Two columns and one row need two bytes, and the numbers and text after the channel fields do
  // not disturb them.
  EXPECT_EQ(band(gray.get(), 0), (std::vector<int>{0x00, 0xff}));
}

TEST_F(EpsFiles, DataEndingEarlyLeaveZerosAndOneMessage) {
  setQuiet_DAXO();
  // The head asks for six samples and each case delivers three or four whole bytes. Short data is
  // not a refusal: the image is returned, with zeros for the rest.
  struct Case {
    const char* label;
    std::string data;
    std::vector<int> samples;
  } cases[] = {
      {"file ends", "0a0b0c", {0x0a, 0x0b, 0x0c, 0, 0, 0}},
      {"half a byte at the end", "0a0b0c0", {0x0a, 0x0b, 0x0c, 0, 0, 0}},
      {"showpage after too few bytes", "0a0b0c0d\nshowpage\n", {0x0a, 0x0b, 0x0c, 0x0d, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStderr();
    ImageHolder image(readEps("short.eps", kImageDataHead + c.data));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(band(image.get(), 0), c.samples);
    // The first and the last occurrence are the same when the text appears once, but also when it
    // is absent, since both searches then give npos. The next check excludes that, so together
    // they demand exactly one message, not one per missing byte.
    EXPECT_EQ(err.find("the missing bytes are 0"), err.rfind("the missing bytes are 0")) << err;
    EXPECT_NE(err.find("the missing bytes are 0"), std::string::npos) << err;
  }
}

TEST_F(EpsFiles, DataLinesAreFoundPastPostScriptAndReadAcrossLineEnds) {
  setQuiet_DAXO();
  // "dopic" and "def" start with hexadecimal digits but are no data; "abc" is too short a line
  // to start the data, while a short line of nothing but an even number of digits does.
  struct Case {
    const char* label;
    std::string body;
    std::vector<int> samples;
  } cases[] = {
      {"lines split anywhere", "dopic\ndef\n0a0b\n0c\r\n0d 0e\n0f\n", {10, 11, 12, 13, 14, 15}},
      {"upper case digits", "ABCDEF\n012345\n", {0xab, 0xcd, 0xef, 0x01, 0x23, 0x45}},
      {"a short line of digits", "abc\nffee\nddccbbaa\n", {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa}},
  };
  // The word "def" consists of hexadecimal digits alone, and is passed over because three digits
  // do not make whole bytes; "0a0b" has four and starts the data. From there on, line feeds,
  // carriage returns and blanks between the bytes are skipped until six samples are filled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ImageHolder image(readEps("found.eps", kImageDataHead + c.body));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(band(image.get(), 0), c.samples);
  }
  // The shortest possible data line: one sample, two digits. It must still be recognised as data
  // after "dopic", and the showpage that follows must not be read into it.
  ImageHolder single(readEps("one.eps", "%!PS\n%%ImageData: 1 1 8 1 0 1 0 \"beginimage\"\ndopic\n7f\nshowpage\n"));
  ASSERT_NE(single.get(), nullptr);
  EXPECT_EQ(band(single.get(), 0), std::vector<int>{0x7f});
}

}  // namespace
}  // namespace formats_test
