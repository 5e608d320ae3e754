// GIF files: what giftopnm and ImageMagick make of the files we write, what we make of the files
// of pamtogif, ppmtogif and ImageMagick, the bytes of small files, and malformed files.
#include "helpers.h"

namespace formats_test {
namespace {

// Every pixel as red, green, blue, whatever the colour space.
std::vector<int> rgbPixels(const Image* image) {
  std::vector<int> out;
  const Matrix* m = image->image_ptr[0];
  for (uint32_t i = 0; i < m->rows * m->cols; ++i)
    for (int b = 0; b < 3; ++b) out.push_back(image->image_ptr[image->bands == 3 ? b : 0]->real_rows[0][i]);
  return out;
}

// A GIF made by hand: signature, screen, a global table of the given colours, then body.
Bytes gifFile(int width, int height, const std::vector<std::vector<int>>& colours, const Bytes& body,
              const char* version = "GIF87a", int aspect = 0) {
  const std::string signature(version);
  Bytes out(signature.begin(), signature.end());
  int bits = 1;
  while ((1 << bits) < static_cast<int>(colours.size())) ++bits;
  out.insert(out.end(), {static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
                         static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8)});
  out.push_back(colours.empty() ? 0 : static_cast<unsigned char>(0x80 | (bits - 1)));
  out.push_back(0);
  out.push_back(static_cast<unsigned char>(aspect));
  if (!colours.empty())
    for (int i = 0; i < (1 << bits); ++i)
      for (int k = 0; k < 3; ++k) out.push_back(i < static_cast<int>(colours.size()) ? static_cast<unsigned char>(colours[i][k]) : 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An image descriptor of width x height at 0,0 with flags.
Bytes descriptor(int width, int height, int flags = 0) {
  return {',', 0, 0, 0, 0, static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
          static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(flags)};
}

// LZW codes packed least significant bit first, in one data sub-block, with the terminator.
Bytes codes(int minimumCodeSize, const std::vector<std::pair<int, int>>& codeAndWidth, bool terminate = true) {
  Bytes data;
  uint32_t held = 0;
  int filled = 0;
  for (auto [code, width] : codeAndWidth) {
    held |= static_cast<uint32_t>(code) << filled;
    filled += width;
    while (filled >= 8) {
      data.push_back(static_cast<unsigned char>(held));
      held >>= 8;
      filled -= 8;
    }
  }
  if (filled > 0) data.push_back(static_cast<unsigned char>(held));
  Bytes out = {static_cast<unsigned char>(minimumCodeSize), static_cast<unsigned char>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  if (terminate) out.push_back(0);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::vector<int>> kFourColours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
// A 4 x 1 image of indexes 0, 1, 2, 3 at minimum code size 2: clear, the four literals, end.
// The codes widen to 4 bits once code 8 is the next free one.
const Bytes kFourPixels = codes(2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}});

class GifFiles : public ScratchDir {
 protected:
  // Writes image (not consumed) through daxotogif and returns the file's bytes.
  Bytes written(Image* image, int interlace = 0, const std::string& name = "out.gif") {
    const std::string path = file(name);
    FILE* stream = std::fopen(path.c_str(), "wb");
    daxotogif(image, path.c_str(), stream, interlace, 0);
    std::fclose(stream);
    return readFile(path);
  }
  Image* readBytes(const Bytes& bytes, int verbose = 0) {
    const std::string path = file("in.gif");
    writeFile(path, bytes);
    return read_Image(path.c_str(), verbose);
  }
  // The pixels a command line's PNM output holds.
  std::vector<int> pixelsOfCommand(const std::string& command) {
    int status = 0;
    run(command + " > " + file("tool.pnm") + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << command;
    if (status != 0) return {};  // a tool that failed leaves no picture to read
    ImageHolder image(read_Image(file("tool.pnm").c_str(), 0));
    return image.get() == nullptr ? std::vector<int>{} : rgbPixels(image.get());
  }
};

struct Picture {
  const char* label;
  int space;
  int bands;
  uint32_t rows, cols;
  int (*sample)(int b, int r, int c);
};
const Picture kPictures[] = {
    {"bitmap", BINARY, 1, 9, 13, [](int, int r, int c) { return (r * 3 + c) % 4 == 0 ? 0 : 255; }},
    {"gray_100_levels", GRAY_SCALE, 1, 10, 10, [](int, int r, int c) { return (r * 10 + c) * 2; }},
    {"two_colours", RGB, 3, 5, 7, [](int b, int r, int c) { return (r + c) % 2 == 0 ? 0 : 60 * (b + 1); }},
    {"few_colours", RGB, 3, 19, 21, [](int b, int r, int c) { return ((r * 5 + c) % 7) * (40 + b * 30) % 256; }},
    // 256 colours over 120000 pixels: the string table fills and is cleared many times.
    {"table_clears", RGB, 3, 300, 400,
     [](int b, int r, int c) { return b == 0 ? (r * 7 + c * 13) % 16 * 16 : b == 1 ? (r * c) % 16 * 16 : 99; }},
    // Long runs in one column: every string runs on over many rows.
    {"one_column", RGB, 3, 600, 1, [](int b, int r, int) { return (r / 150) % 2 == 1 ? 200 : 10 * b; }},
    {"one_pixel", RGB, 3, 1, 1, [](int b, int, int) { return 50 + b; }},
};

Image* pictureImage(const Picture& p) { return patternImage(GIF, p.space, p.bands, p.rows, p.cols, p.sample); }

// The length bytes of the image data sub-blocks of a written file (one image, no extensions),
// up to and without the terminator; empty when the file is not laid out so.
std::vector<int> dataSubBlockLengths(const Bytes& gif) {
  if (gif.size() < 13) return {};
  size_t at = 13 + ((gif[10] & 0x80) ? 3u * (2u << (gif[10] & 7)) : 0u);
  if (at + 11 > gif.size() || gif[at] != ',') return {};
  at += 11;  // separator, descriptor, flags, minimum code size
  std::vector<int> lengths;
  while (at < gif.size() && gif[at] != 0) {
    lengths.push_back(gif[at]);
    at += 1 + gif[at];
  }
  if (at + 2 != gif.size() || gif[at + 1] != ';') return {};  // terminator, trailer, end of file
  return lengths;
}

TEST_F(GifFiles, WrittenFilesReadBackThroughGiftopnmAndImageMagick) {
  REQUIRE_TOOL(giftopnm, "giftopnm");
  setQuiet_DAXO();
  const std::string convert = tool("convert");
  for (const Picture& p : kPictures) {
    for (int interlace : {0, 1}) {
      SCOPED_TRACE(std::string(p.label) + (interlace ? " interlaced" : ""));
      ImageHolder image(pictureImage(p));
      ::testing::internal::CaptureStdout();
      written(image.get(), interlace);
      ::testing::internal::GetCapturedStdout();
      const std::vector<int> expected = rgbPixels(image.get());
      EXPECT_EQ(pixelsOfCommand(giftopnm + " " + file("out.gif")), expected);
      if (!convert.empty()) {
        EXPECT_EQ(pixelsOfCommand(convert + " " + file("out.gif") + " -depth 8 ppm:-"), expected);
      }
      ImageHolder ours(read_Image(file("out.gif").c_str(), 0));
      ASSERT_NE(ours.get(), nullptr);
      EXPECT_EQ(ours->image_format, GIF);
      EXPECT_EQ(ours->color_space, RGB);
      EXPECT_EQ(rgbPixels(ours.get()), expected);
    }
  }
}

// The image data goes out in sub-blocks of 1 to 254 bytes, however much data there is.
TEST_F(GifFiles, EveryDataSubBlockHoldsAtMost254Bytes) {
  setQuiet_DAXO();
  for (const Picture& p : kPictures) {
    for (int interlace : {0, 1}) {
      SCOPED_TRACE(std::string(p.label) + (interlace ? " interlaced" : ""));
      ImageHolder image(pictureImage(p));
      ::testing::internal::CaptureStdout();
      const Bytes file = written(image.get(), interlace);
      ::testing::internal::GetCapturedStdout();
      const std::vector<int> lengths = dataSubBlockLengths(file);
      ASSERT_FALSE(lengths.empty());
      for (size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_GE(lengths[i], 1) << "sub-block " << i;
        EXPECT_LE(lengths[i], 254) << "sub-block " << i;
      }
    }
  }
}

// Each tool's file reads as giftopnm decodes it (which, but for ImageMagick's own reduction of
// gray pictures, is the picture itself).
TEST_F(GifFiles, ReadsFilesOfTheNetpbmToolsAndImageMagick) {
  REQUIRE_TOOL(pamtogif, "pamtogif");
  REQUIRE_TOOL(giftopnm, "giftopnm");
  setQuiet_DAXO();
  const std::string convert = tool("convert");
  const std::string ppmtogif = tool("ppmtogif");
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.label);
    ImageHolder image(pictureImage(p));
    const std::string source = file("source.pnm");
    FILE* stream = std::fopen(source.c_str(), "wb");
    daxotopnm(image.get(), source.c_str(), stream, 0);
    std::fclose(stream);
    std::vector<std::string> commands = {pamtogif + " " + source, pamtogif + " -interlace " + source,
                                         pamtogif + " -comment 'made by the test' " + source,
                                         pamtogif + " -transparent =#000000 " + source};
    if (!ppmtogif.empty()) commands.push_back(ppmtogif + " " + source);
    if (!convert.empty()) {
      commands.push_back(convert + " " + source + " gif:-");
      commands.push_back(convert + " " + source + " -interlace GIF gif:-");
    }
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      int status = 0;
      run(command + " > " + file("tool.gif") + " 2>/dev/null", &status);
      ASSERT_EQ(status, 0);
      ImageHolder back(read_Image(file("tool.gif").c_str(), 0));
      ASSERT_NE(back.get(), nullptr);
      const std::vector<int> decoded = pixelsOfCommand(giftopnm + " " + file("tool.gif"));
      EXPECT_EQ(rgbPixels(back.get()), decoded);
      if (command.find("convert") == std::string::npos || p.bands == 3) {
        EXPECT_EQ(decoded, rgbPixels(image.get()));
      }
    }
  }
}

// The whole file of a 4 x 1 picture of one colour: header, a 2-entry table, the codes clear, 0,
// 6, 0 and end, the last one a bit wider.
TEST_F(GifFiles, SmallFileByteForByte) {
  setQuiet_DAXO();
  ImageHolder image(makeImage(GIF, RGB, 1, 4, {{255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  const Bytes expected = {'G', 'I', 'F', '8', '7', 'a', 4, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
                          ',', 0, 0, 0, 0, 4, 0, 1, 0, 0, 2, 2, 0x84, 0x51, 0, ';'};
  EXPECT_EQ(written(image.get()), expected);
}

// Bits per pixel from the colour count: the flags byte, the table size and the minimum code size.
TEST_F(GifFiles, ColourCountSetsTheFlagsTableAndCodeSize) {
  struct Case {
    int colours;
    int flags;
    int tableEntries;
    int codeSize;
  } cases[] = {{2, 0x80, 2, 2}, {3, 0xA1, 4, 2}, {4, 0xA1, 4, 2}, {5, 0xC2, 8, 3}, {16, 0xE3, 16, 4},
               {100, 0xC6, 128, 7}, {129, 0xE7, 256, 8}, {256, 0xE7, 256, 8}};
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    ImageHolder image(patternImage(GIF, RGB, 3, 1, static_cast<uint32_t>(c.colours),
                                   [](int b, int, int col) { return b == 0 ? col : b == 1 ? 255 - col : 7; }));
    const Bytes file = written(image.get());
    ASSERT_GT(file.size(), 13u + 3u * c.tableEntries + 11u);
    EXPECT_EQ(file[10], c.flags);
    const size_t afterTable = 13 + 3 * static_cast<size_t>(c.tableEntries);
    EXPECT_EQ(file[afterTable], ',');
    EXPECT_EQ(file[afterTable + 10], c.codeSize);
    // Entries past the colour count are zero.
    for (size_t i = 13 + 3 * static_cast<size_t>(c.colours); i < afterTable; ++i) ASSERT_EQ(file[i], 0) << i;
  }
}

TEST_F(GifFiles, GrayImagesAreWrittenAsColour) {
  setQuiet_DAXO();
  ImageHolder image(pictureImage(kPictures[1]));  // 100 gray levels
  ::testing::internal::CaptureStdout();
  const Bytes file = written(image.get());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "daxotogif: Grayscale image converted to color image\n");
  EXPECT_EQ(file[10], 0xC6);  // 7 bits: a table of 128
  EXPECT_EQ(image->bands, 1u);  // the caller's image is left as it was
}

// A picture written to the standard output keeps the notice out of the file.
TEST_F(GifFiles, GrayNoticeStaysOutOfAPictureOnTheStandardOutput) {
  setQuiet_DAXO();
  ImageHolder image(makeImage(GIF, GRAY_SCALE, 1, 2, {{0, 255}}));
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  daxotogif(image.get(), "Standard Output", stdout, 0, 0);
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.substr(0, 6), "GIF87a");
  EXPECT_EQ(out.back(), ';');
  EXPECT_EQ(err, "daxotogif: Grayscale image converted to color image\n");
}

// Interlaced rows go in pass order: read back as if not interlaced, rows 0, 8, 4, 2, 6, 1, 3, 5,
// 7, 9 come out in that order.
TEST_F(GifFiles, InterlacedRowsAreWrittenAndReadInPassOrder) {
  setQuiet_DAXO();
  ImageHolder image(patternImage(GIF, RGB, 3, 10, 3, [](int b, int r, int) { return b == 0 ? r * 20 : 0; }));
  Bytes file = written(image.get(), 1);
  ASSERT_EQ(file[13 + 3 * 16 + 9], 0x40);
  ImageHolder interlaced(readBytes(file));
  ASSERT_NE(interlaced.get(), nullptr);
  EXPECT_EQ(rgbPixels(interlaced.get()), rgbPixels(image.get()));
  file[13 + 3 * 16 + 9] = 0;
  ImageHolder flat(readBytes(file));
  ASSERT_NE(flat.get(), nullptr);
  std::vector<int> rowOrder;
  for (uint32_t r = 0; r < 10; ++r) rowOrder.push_back(flat->image_ptr[0]->real_rows[r][0] / 20);
  EXPECT_EQ(rowOrder, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

TEST_F(GifFiles, MoreThan256ColoursAreQuantisedInTheCallersImage) {
  setQuiet_DAXO();
  ImageHolder image(patternImage(GIF, RGB, 3, 40, 50, [](int b, int r, int c) { return b == 0 ? r * 6 : b == 1 ? c * 5 : 128; }));
  ::testing::internal::CaptureStderr();
  written(image.get());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("too many colors - try quantizing to 256 colors\nusing median_cut_segment()\n"
                     "This might take a long time\n"),
            std::string::npos)
      << err;
  ColorHist* hist = new_ColorHist();
  ASSERT_EQ(compute_ColorHist(hist, image.get(), 256), 1);
  EXPECT_LE(hist->entries, 256u);
  EXPECT_GT(hist->entries, 200u);
  delete_ColorHist(hist);
  ImageHolder back(read_Image(file("out.gif").c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(rgbPixels(back.get()), rgbPixels(image.get()));
}

// Hand-made files: which table colours the pixels, and what the reader tells about the blocks
// around the image.
TEST_F(GifFiles, BlocksAroundTheImage) {
  struct Case {
    const char* label;
    Bytes file;
    std::vector<int> pixels;   // red, green, blue per pixel
    const char* message;       // expected on the error stream ("" for none checked)
  } cases[] = {
      {"screen_larger_than_image", gifFile(50, 40, kFourColours, cat({descriptor(4, 1), kFourPixels, {';'}})),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}, ""},
      {"local_table_wins",
       gifFile(4, 1, kFourColours,
               cat({descriptor(4, 1, 0x81), {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, kFourPixels, {';'}})),
       {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, ""},
      {"indexes_past_the_table_are_black", gifFile(4, 1, {{9, 9, 9}, {8, 8, 8}}, cat({descriptor(4, 1), kFourPixels})),
       {9, 9, 9, 8, 8, 8, 0, 0, 0, 0, 0, 0}, ""},
      // Nine-bit literals run to 511.
      {"literal_past_256_is_black",
       gifFile(4, 1, kFourColours,
               cat({descriptor(4, 1), codes(9, {{512, 10}, {300, 10}, {1, 10}, {2, 10}, {3, 10}, {513, 10}})})),
       {0, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0, 200}, ""},
      {"early_end_leaves_black", gifFile(4, 1, kFourColours, cat({descriptor(4, 1), codes(2, {{4, 3}, {1, 3}, {5, 3}})})),
       {200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"graphic_control_and_comment",
       gifFile(4, 1, kFourColours,
               cat({{'!', 0xF9, 4, 1, 0, 0, 0, 0}, {'!', 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0}, descriptor(4, 1), kFourPixels}),
               "GIF89a"),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}, "giftodaxo: gif comment: hello\n"},
      {"application_extension",
       gifFile(4, 1, kFourColours, cat({{'!', 0xFF, 3, 'a', 'b', 'c', 2, 1, 0, 0}, descriptor(4, 1), kFourPixels}), "GIF89a"),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}, "giftodaxo: got a 'Application Extension' extension\n"},
      {"unknown_extension", gifFile(4, 1, kFourColours, cat({{'!', 0x77, 0}, descriptor(4, 1), kFourPixels}), "GIF89a"),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}, "giftodaxo: got a 'UNKNOWN (0x77)' extension\n"},
      {"bogus_character", gifFile(4, 1, kFourColours, cat({{'x'}, descriptor(4, 1), kFourPixels})),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}, "giftodaxo: bogus character 0x78, ignoring\n"},
      {"too_much_data",
       gifFile(4, 1, kFourColours, cat({descriptor(4, 1), codes(2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {1, 4}, {5, 4}})})),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}, "giftodaxo: too much input data, ignoring extra...\n"},
      {"missing_terminator",
       gifFile(4, 1, kFourColours, cat({descriptor(4, 1), codes(2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}, false)})),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}, "giftodaxo: missing EOD in data stream (common occurence)\n"},
      {"non_square_pixels", gifFile(4, 1, kFourColours, cat({descriptor(4, 1), kFourPixels}), "GIF89a", 113),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200},
       "giftodaxo: warning - non-square pixels; to fix do a 'pnmscale -xscale 2'\n"},
      {"tall_pixels", gifFile(4, 1, kFourColours, cat({descriptor(4, 1), kFourPixels}), "GIF89a", 17),
       {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200},
       "giftodaxo: warning - non-square pixels; to fix do a 'pnmscale -yscale 2'\n"},
      // A string code right away: 6 after 1 stands for 1, 1.
      {"string_codes", gifFile(4, 1, kFourColours, cat({descriptor(4, 1), codes(2, {{4, 3}, {1, 3}, {6, 3}, {0, 3}, {5, 4}})})),
       {200, 0, 0, 200, 0, 0, 200, 0, 0, 10, 20, 30}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::testing::internal::CaptureStderr();
    ImageHolder image(readBytes(c.file, 1));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr) << err;
    EXPECT_EQ(image->image_ptr[0]->rows, 1u);
    EXPECT_EQ(image->image_ptr[0]->cols, 4u);
    EXPECT_EQ(rgbPixels(image.get()), c.pixels);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// Decoded strings do not stop at the end of a row: the rest goes on in the next one, and what
// runs past the last pixel is dropped.
TEST_F(GifFiles, StringsRunOnAcrossRowEnds) {
  const std::vector<std::vector<int>> reds = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  struct Case {
    const char* label;
    int width, height;
    Bytes codes;
    std::vector<int> red;  // per pixel; 0 for black
  } cases[] = {
      // 1; 6 = 1, 1 fills the first row; 2 begins the second, then the end: its rest stays black.
      {"early_end_in_the_second_row", 3, 2, codes(2, {{4, 3}, {1, 3}, {6, 3}, {2, 3}, {5, 4}}), {2, 2, 2, 3, 0, 0}},
      // 0; 6 = 0, 0; 7 = 0, 0, 0: six pixels for five rows of one, and the end after them.
      {"string_past_the_last_pixel", 1, 5, codes(2, {{4, 3}, {0, 3}, {6, 3}, {7, 3}, {5, 4}}), {1, 1, 1, 1, 1}},
      // 0; 1; 6 = 0, 1 over the row end; 7 = 1, 0; 2.
      {"strings_over_two_row_ends", 3, 3, codes(2, {{4, 3}, {0, 3}, {1, 3}, {6, 3}, {7, 4}, {2, 4}, {5, 4}}),
       {1, 2, 1, 2, 2, 1, 3, 0, 0}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::testing::internal::CaptureStderr();
    ImageHolder image(readBytes(gifFile(c.width, c.height, reds, cat({descriptor(c.width, c.height), c.codes}))));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr) << err;
    EXPECT_EQ(band(image.get(), 0), c.red);
    EXPECT_EQ(err.find("too much input data"), std::string::npos) << err;
  }
}

TEST_F(GifFiles, VerboseReadingTellsMore) {
  setVerbose_DAXO();
  ::testing::internal::CaptureStderr();
  ImageHolder image(readBytes(gifFile(4, 1, kFourColours, cat({descriptor(4, 1, 0x40), kFourPixels})), 1));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(image.get(), nullptr);
  EXPECT_NE(err.find("giftodaxo: opening Graphics Interchange Format(GIF) file - " + file("in.gif") + ".\n"),
            std::string::npos);
  EXPECT_NE(err.find("giftodaxo: reading 4 by 1 interlaced GIF image\n"), std::string::npos) << err;
  EXPECT_NE(err.find("giftodaxo: 8 bits per sample.\n"), std::string::npos);
  // Quiet: the comment is not printed.
  ::testing::internal::CaptureStderr();
  ImageHolder quiet(readBytes(gifFile(4, 1, kFourColours, cat({{'!', 0xFE, 1, 'z', 0}, descriptor(4, 1), kFourPixels})), 0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("gif comment"), std::string::npos);
}

// The second image of a file, asked for directly; the dispatcher always reads the first.
TEST_F(GifFiles, WantedImageNumber) {
  const Bytes second = codes(2, {{4, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 4}, {5, 4}});
  const Bytes two = gifFile(4, 1, kFourColours, cat({descriptor(4, 1), kFourPixels, descriptor(4, 1), second, {';'}}));
  const std::string path = file("two.gif");
  writeFile(path, two);
  FILE* stream = std::fopen(path.c_str(), "rb");
  ::testing::internal::CaptureStderr();
  ImageHolder image(giftodaxo(path.c_str(), stream, 2, 1));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("skipping image..."), std::string::npos);
  std::fclose(stream);
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 2), (std::vector<int>{200, 200, 200, 200}));
  EXPECT_EXIT(
      {
        FILE* again = std::fopen(path.c_str(), "rb");
        giftodaxo(path.c_str(), again, 3, 0);
      },
      ::testing::ExitedWithCode(1), "giftodaxo: only 2 images found in file");
}

TEST_F(GifFiles, StandardInputIsReadAfterTheSignature) {
  setQuiet_DAXO();
  feedStandardInputThroughPipe(gifFile(4, 1, kFourColours, cat({descriptor(4, 1), kFourPixels})));
  ImageHolder image(read_Image("-", 0));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(rgbPixels(image.get()), (std::vector<int>{10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}));
}

TEST_F(GifFiles, DimensionsAboveThePixelLimitGiveNoImage) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(readBytes(gifFile(4, 1, kFourColours, cat({descriptor(0, 1), kFourPixels}))), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("<giftodaxo-error>"), std::string::npos);
  const uint64_t previous = setPixelLimit_DAXO(11);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(readBytes(gifFile(4, 1, kFourColours, cat({descriptor(4, 1), kFourPixels}))), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("above the limit of 11 samples"), std::string::npos);
  setPixelLimit_DAXO(previous);
}

// Sizes are 16-bit fields: a wider picture is refused rather than written with a wrong size.
TEST_F(GifFiles, PicturesWiderThanTheSizeFieldsAreRefused) {
  ImageHolder image(new_Image(GIF, RGB, 3, 1, 70000, DAXO_BYTE, REAL));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(written(image.get()).empty());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("at most 65535 rows and columns"), std::string::npos);
}

TEST_F(GifFiles, FailedWriteEndsTheProgram) {
  ImageHolder image(makeImage(GIF, RGB, 1, 2, {{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EXIT(
      {
        FILE* full = std::fopen("/dev/full", "wb");
        daxotogif(image.get(), "/dev/full", full, 0, 0);
      },
      ::testing::ExitedWithCode(1), "daxotogif: error writing output file");
}

struct Malformed {
  const char* label;
  Bytes file;
  const char* message;
};

class MalformedGif : public GifFiles, public ::testing::WithParamInterface<Malformed> {};

// Called directly: the signature tests come before the dispatcher would recognise the file.
TEST_P(MalformedGif, EndsTheProgramWithTheMessage) {
  const Malformed& m = GetParam();
  const std::string path = file("bad.gif");
  writeFile(path, m.file);
  EXPECT_EXIT(
      {
        FILE* stream = std::fopen(path.c_str(), "rb");
        giftodaxo(path.c_str(), stream, 1, 0);
      },
      ::testing::ExitedWithCode(1), std::string("giftodaxo: ") + m.message);
}

Bytes truncated(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}
const Bytes kGood = gifFile(4, 1, kFourColours, cat({descriptor(4, 1), kFourPixels, {';'}}));

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedGif,
    ::testing::Values(
        Malformed{"empty_file", {}, "error reading magic number"},
        Malformed{"not_gif", bytesOf("JIF87a......."), "not a GIF file"},
        Malformed{"version_88a", bytesOf("GIF88a......."), "bad version number, not '87a' or '89a'"},
        Malformed{"short_screen", truncated(kGood, 9), "failed to read screen descriptor"},
        Malformed{"short_global_table", truncated(kGood, 20), "bad colormap"},
        Malformed{"short_local_table", gifFile(4, 1, {}, cat({descriptor(4, 1, 0x81), {1, 2, 3}})), "bad colormap"},
        Malformed{"trailer_before_image", gifFile(4, 1, kFourColours, {';'}), "only 0 images found in file"},
        Malformed{"no_blocks", gifFile(4, 1, kFourColours, {}), "EOF / read error on image data"},
        Malformed{"extension_without_label", gifFile(4, 1, kFourColours, {'!'}), "OF / read error on extention function code"},
        Malformed{"short_descriptor", gifFile(4, 1, kFourColours, {',', 0, 0, 0}), "couldn't read left/top/width/height"},
        Malformed{"no_code_size", gifFile(4, 1, kFourColours, descriptor(4, 1)), "EOF / read error on image data"},
        Malformed{"no_image_data", gifFile(4, 1, kFourColours, cat({descriptor(4, 1), {2, 0}})), "error reading image"},
        Malformed{"data_ends_inside_a_code",
                  gifFile(4, 1, kFourColours, cat({descriptor(4, 1), codes(2, {{4, 3}, {0, 3}, {1, 2}})})),
                  "ran off the end of my bits"},
        // The padding bits of the last byte still give two codes, not the eight pixels.
        Malformed{"data_ends_before_the_last_pixel",
                  gifFile(8, 1, kFourColours, cat({descriptor(8, 1), codes(2, {{4, 3}, {0, 3}, {1, 3}})})),
                  "ran off the end of my bits"},
        Malformed{"first_code_refers_to_itself",
                  gifFile(4, 1, kFourColours, cat({descriptor(4, 1), codes(2, {{4, 3}, {6, 3}, {5, 3}})})),
                  "circular table entry BIG ERROR"},
        Malformed{"code_past_the_table",
                  gifFile(4, 1, kFourColours, cat({descriptor(4, 1), codes(2, {{4, 3}, {0, 3}, {7, 3}, {5, 3}})})),
                  "bad LZW code 7: only 6 codes are defined"},
        Malformed{"code_size_12", gifFile(4, 1, kFourColours, cat({descriptor(4, 1), {12, 1, 0, 0}})),
                  "bad LZW minimum code size 12: at most 11 is allowed"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace formats_test
