// Luminance, halftoning and band assembly on tiny images made in the tests.
#include "core/luminance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/history.h"
#include "core/messages.h"
#include "formats/format_table.h"

namespace {

// Checks the gray conversion, the halftone methods and band assembly by comparing pixels, record
// fields and console text with values worked out by hand or recomputed in the test. band views a
// whole band as one flat run of elements from its first row pointer, so T must match the band's
// data type. rgbRow and grayImage make the inputs. The tests give up their picture to
// DAXOluminance, and to DAXOhalftone unless its retain argument is 1, and then free just the
// result. assemble_bands leaves its inputs with the caller, so they are reused and freed at the
// end.
template <typename T> T* band(const Image* image, uint32_t b) {
  return reinterpret_cast<T*>(image->image_ptr[b]->real_rows[0]);
}

// A one-row three-band image holding the given (R, G, B) triples.
template <typename T> Image* rgbRow(DataType type, const std::vector<std::array<T, 3>>& pixels) {
  // The type code must describe T, because the loop below steps through the bands in units of T.
  // The number of triples becomes the width of the single row.
  Image* image = new_Image(PPM, RGB, 3, 1, static_cast<uint32_t>(pixels.size()), type, REAL);
  for (size_t i = 0; i < pixels.size(); ++i)
    for (uint32_t b = 0; b < 3; ++b) band<T>(image, b)[i] = pixels[i][b];
  return image;
}

Image* grayImage(int format, uint32_t rows, uint32_t cols, unsigned char value) {
  Image* image = new_Image(format, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
  // Setting bytes is right because the elements are one byte wide. Widening rows first keeps the
  // product from wrapping in 32 bits.
  std::memset(image->image_ptr[0]->real_rows[0], value, static_cast<size_t>(rows) * cols);
  return image;
}

TEST(Luminance, BytePixelsAreTruncatedNotRounded) {
  struct Case {
    std::array<unsigned char, 3> rgb;
    unsigned char gray;
  };
  // For (100, 150, 200) the weighted sum is 29.9 + 88.05 + 22.8 = 140.75, stored as 140. Gray
  // inputs such as 1, 2 and 16 come out one lower because their floating-point sum ends just below
  // the whole number and the fraction is cut off.
  const Case cases[] = {
      {{255, 255, 255}, 255}, {{0, 0, 0}, 0},     {{1, 1, 1}, 0},       {{2, 2, 2}, 1},
      {{16, 16, 16}, 15},     {{100, 150, 200}, 140}, {{255, 0, 0}, 76}, {{0, 255, 0}, 149},
      {{0, 0, 255}, 29},
  };
  std::vector<std::array<unsigned char, 3>> pixels;
  for (const Case& c : cases) pixels.push_back(c.rgb);
  testing::internal::CaptureStdout();
  Image* gray = DAXOluminance(rgbRow<unsigned char>(DAXO_BYTE, pixels));
  const std::string out = testing::internal::GetCapturedStdout();
  // The progress line goes to stdout, while refusals go to stderr, so the tests capture the two
  // streams separately.
  EXPECT_EQ(out, "DAXOluminance: performing RGB -> luminance transform.\n");
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(gray->bands, 1u);
  EXPECT_EQ(gray->image_format, PGM);
  EXPECT_EQ(gray->color_space, GRAY_SCALE);
  EXPECT_EQ(gray->image_ptr[0]->data_type, DAXO_BYTE);
  // Pixel i was made from cases[i], so one index serves both.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(band<unsigned char>(gray, 0)[i], cases[i].gray)
        << "rgb " << int(cases[i].rgb[0]) << "," << int(cases[i].rgb[1]) << "," << int(cases[i].rgb[2]);
  delete_Image(gray);
}

// All 2^24 colours, one per pixel of a 4096 x 4096 picture, against the double formula; the
// result carries no history of the colour picture.
TEST(Luminance, EveryByteColourGivesTheDoubleFormulasValue) {
  Image* image = new_Image(PPM, RGB, 3, 4096, 4096, DAXO_BYTE, REAL);
  // The index itself is the colour: bits 16 to 23 give red, 8 to 15 green and 0 to 7 blue, so no
  // colour is missed or repeated.
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    band<unsigned char>(image, 0)[i] = static_cast<unsigned char>(i >> 16);
    band<unsigned char>(image, 1)[i] = static_cast<unsigned char>(i >> 8);
    band<unsigned char>(image, 2)[i] = static_cast<unsigned char>(i);
  }
  // The entry gives the colour picture a history, so the null check on the result really shows
  // that it was not carried over.
  history_add(image, history_newEntry(HIST_MEDIAN_FILTER, 0, nullptr, nullptr));
  testing::internal::CaptureStdout();
  Image* gray = DAXOluminance(image);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(gray->bands, 1u);
  EXPECT_EQ(gray->history, nullptr);
  size_t wrong = 0;
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    const double r = i >> 16, g = i >> 8 & 0xFF, b = i & 0xFF;
    // Green is added first, then red, then blue. The order matters because rounding differs
    // between orders and truncation turns a tiny difference into a whole gray level.
    const double y = std::min(((g * 0.587) + (r * 0.299)) + (b * 0.114), 255.0);
    // The counter moves on for each mismatch, but just the first five are reported, so a broken
    // formula does not print millions of lines.
    if (band<unsigned char>(gray, 0)[i] != static_cast<unsigned char>(y) && wrong++ < 5)
      ADD_FAILURE() << "rgb " << r << "," << g << "," << b << ": " << int(band<unsigned char>(gray, 0)[i]);
  }
  EXPECT_EQ(wrong, 0u);
  delete_Image(gray);
}

TEST(Luminance, SixtyFiveGrayLevelsComeOutOneLower) {
  std::vector<std::array<unsigned char, 3>> pixels;
  // One gray pixel per level, so the pixel index equals the input value.
  for (int v = 0; v < 256; ++v) pixels.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
  testing::internal::CaptureStdout();
  Image* gray = DAXOluminance(rgbRow<unsigned char>(DAXO_BYTE, pixels));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(gray, nullptr);
  int lowered = 0;
  for (int v = 0; v < 256; ++v) {
    const int y = band<unsigned char>(gray, 0)[v];
    // A level may stay or drop by one; anything else means more than the cut-off fraction is
    // wrong.
    ASSERT_TRUE(y == v || y == v - 1) << v;
    lowered += y == v - 1;
  }
  EXPECT_EQ(lowered, 65);
  // Doubling a value scales its floating-point products exactly, so once 1 falls short of a whole
  // number, 2, 4, 8 and 16 do as well.
  for (int v : {1, 2, 4, 8, 11, 13, 16}) EXPECT_EQ(band<unsigned char>(gray, 0)[v], v - 1) << v;
  delete_Image(gray);
}

TEST(Luminance, WiderTypesKeepTheirTypeAndTruncateTowardZero) {
  testing::internal::CaptureStdout();
  // The negative triple sums to -140.75 and must give -140; rounding down would give -141.
  Image* shorts =
      DAXOluminance(rgbRow<int16_t>(DAXO_SHORT, {{100, 150, 200}, {-100, -150, -200}, {1000, 1000, 1000}, {1, 1, 1}}));
  Image* floats = DAXOluminance(rgbRow<float>(DAXO_FLOAT, {{100, 150, 200}}));
  Image* doubles = DAXOluminance(rgbRow<double>(DAXO_DOUBLE, {{100, 150, 200}}));
  Image* ints = DAXOluminance(rgbRow<int32_t>(DAXO_INTEGER, {{2147483647, 2147483647, 2147483647}}));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(shorts, nullptr);
  EXPECT_EQ(shorts->image_ptr[0]->data_type, DAXO_SHORT);
  EXPECT_EQ(band<int16_t>(shorts, 0)[0], 140);
  EXPECT_EQ(band<int16_t>(shorts, 0)[1], -140);
  EXPECT_EQ(band<int16_t>(shorts, 0)[2], 1000);
  // Summed red, blue, green the sum reaches 1; the byte order (green first) falls short and gives 0.
  EXPECT_EQ(band<int16_t>(shorts, 0)[3], 1);
  ASSERT_NE(floats, nullptr);
  // Wider types add red, blue, then green. The expected value repeats that order in double and
  // narrows to float at the end, because another order could differ in the last bit.
  EXPECT_EQ(band<float>(floats, 0)[0], static_cast<float>((100 * 0.299 + 200 * 0.114) + 150 * 0.587));
  ASSERT_NE(doubles, nullptr);
  EXPECT_EQ(band<double>(doubles, 0)[0], (100 * 0.299 + 200 * 0.114) + 150 * 0.587);
  // The weights add up to a little over 1: the largest integer must not wrap around.
  ASSERT_NE(ints, nullptr);
  // The margin of a few hundred leaves room for rounding in the sum, while a value that wrapped
  // around would be negative.
  EXPECT_GT(band<int32_t>(ints, 0)[0], 2147483000);
  for (Image* image : {shorts, floats, doubles, ints}) delete_Image(image);
}

TEST(Luminance, RefusesAnythingButThreeBands) {
  // Counts on both sides of three, so neither "at least" nor "at most" three would pass.
  for (uint32_t bands : {1u, 2u, 4u}) {
    Image* image = new_Image(PGM, GRAY_SCALE, static_cast<int>(bands), 2, 2, DAXO_BYTE, REAL);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(DAXOluminance(image), nullptr) << bands;
    // The empty stdout shows that the refusal comes before the progress line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Your input image must have three color bands\n");
  }
}

TEST(Halftone, SimpleThresholdSplitsAt128) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 1, 4, DAXO_BYTE, REAL);
  const unsigned char values[] = {0, 127, 128, 255};
  std::memcpy(image->image_ptr[0]->real_rows[0], values, 4);
  testing::internal::CaptureStderr();
  // Method 2 is the plain threshold. With the last argument at 1, the progress lines appear on
  // stderr.
  Image* binary = DAXOhalftone(image, 2, 255, 0.5f, 0, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(err,
            "DAXOhalftone: performing simple thresholding operation.\n"
            "DAXOhalftone: threshold level - 128.\n\n");
  EXPECT_EQ(binary->color_space, BINARY);
  EXPECT_EQ(binary->image_format, PGM);
  // The level itself counts as white: 127 gives 0 and 128 gives 1. Output pixels are 0 and 1, not
  // 0 and 255.
  const unsigned char expected[] = {0, 0, 1, 1};
  EXPECT_EQ(std::memcmp(band<unsigned char>(binary, 0), expected, 4), 0);
  delete_Image(binary);
}

TEST(Halftone, ErrorDiffusionOfFlatImagesIgnoresTheRandomStart) {
  // Pure black and pure white must come out unbroken whatever random errors the first row starts
  // with, so these results can be checked exactly.
  for (unsigned char value : {0, 255}) {
    Image* image = grayImage(PGM, 9, 13, value);
    Image* binary = DAXOhalftone(image, 1, 255, 0.5f, 0, 0);
    ASSERT_NE(binary, nullptr);
    const unsigned char* out = band<unsigned char>(binary, 0);
    for (size_t i = 0; i < 9 * 13; ++i) ASSERT_EQ(out[i], value == 255 ? 1 : 0) << int(value) << " at " << i;
    delete_Image(binary);
  }
}

TEST(Halftone, ErrorDiffusionKeepsTheMeanGray) {
  Image* image = grayImage(PGM, 64, 64, 64);
  Image* binary = DAXOhalftone(image, 1, 255, 0.5f, 0, 0);
  ASSERT_NE(binary, nullptr);
  int white = 0;
  // Since pixels are 0 or 1, their sum is the number of white ones. Gray 64 is a quarter of 256,
  // hence 4096 / 4 = 1024, and the tolerance accepts 960 to 1088.
  for (size_t i = 0; i < 64 * 64; ++i) white += band<unsigned char>(binary, 0)[i];
  // A quarter of the pixels, give or take the random start of the first row.
  EXPECT_NEAR(white, 1024, 64);
  delete_Image(binary);
}

// The ordered dithers turn a gray of value v on into white where the scaled matrix entry is
// at most v, so the white count of one full tile follows from the matrix alone.
TEST(Halftone, OrderedDithersUseTheirMatrices) {
  // The picture is made exactly one tile in size, so each matrix entry decides one pixel and the
  // white count does not depend on where the tile starts.
  struct Case {
    int method;
    int tile;
    unsigned char value;
    int white;  // white pixels in one tile
  };
  // For cluster3 at 128, m = 9 gives 256 * 9 / 18 = 128 and passes, while m = 10 gives 142 and
  // does not. That leaves ten values used twice, 20 white pixels of 36. For cluster8 at 255, even
  // m = 127 gives 254, so the whole tile of 256 is white.
  const Case cases[] = {
      {3, 16, 128, 129},  // dither8 is a permutation of 0..255: entries 0 to 128
      {3, 16, 0, 1},      // only the entry 0
      {4, 6, 128, 20},    // cluster3: (256 * m) / 18 <= 128 for m <= 9, each value twice
      {4, 6, 0, 2},
      {5, 8, 128, 34},    // cluster4: (256 * m) / 32 <= 128 for m <= 16
      {6, 16, 128, 130},  // cluster8: (256 * m) / 128 <= 128 for m <= 64
      {6, 16, 255, 256},
  };
  for (const Case& c : cases) {
    Image* image = grayImage(TIF, c.tile, c.tile, c.value);
    Image* binary = DAXOhalftone(image, c.method, 255, 0.5f, 0, 0);
    ASSERT_NE(binary, nullptr);
    // TIF is among the formats that survive halftoning, so the result keeps it.
    EXPECT_EQ(binary->image_format, TIF);
    int white = 0;
    for (int i = 0; i < c.tile * c.tile; ++i) white += band<unsigned char>(binary, 0)[i];
    EXPECT_EQ(white, c.white) << "method " << c.method << " value " << int(c.value);
    delete_Image(binary);
  }
}

TEST(Halftone, DitherEntriesSitWhereTheTablesPutThem) {
  // A ramp that turns on exactly the pixels whose entry is below a level shows the layout:
  // entry 0 of dither8 is at (8, 8), entry 0 of cluster3 at (1, 4) and (4, 1).
  Image* image = grayImage(PGM, 16, 16, 0);
  // A flat gray of 0 lights just the entry 0, so the white pixel's position gives away the layout
  // of the table. The counts in the previous test could not notice entries that had been swapped.
  Image* binary = DAXOhalftone(image, 3, 255, 0.5f, 0, 0);
  ASSERT_NE(binary, nullptr);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      EXPECT_EQ(binary->image_ptr[0]->real_rows[r][c], (r == 8 && c == 8) ? 1 : 0) << r << "," << c;
  delete_Image(binary);

  // The earlier picture was given up to DAXOhalftone, so the variable can be reused without
  // freeing it here.
  image = grayImage(PGM, 6, 6, 0);
  binary = DAXOhalftone(image, 4, 255, 0.5f, 0, 0);
  ASSERT_NE(binary, nullptr);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(binary->image_ptr[0]->real_rows[r][c], ((r == 1 && c == 4) || (r == 4 && c == 1)) ? 1 : 0)
          << r << "," << c;
  delete_Image(binary);

  // Value 14 of cluster8 turns on entries with (256 * m) / 128 <= 14, i.e. 0 to 7, all in Q.
  image = grayImage(PGM, 16, 16, 14);
  binary = DAXOhalftone(image, 6, 255, 0.5f, 0, 0);
  ASSERT_NE(binary, nullptr);
  // Row and column of the entries 0 to 7 inside the 8 x 8 block Q. For m = 7 the scaled entry is
  // exactly 14 and passes; m = 8 gives 16 and stays black.
  const std::pair<int, int> lowQ[] = {{4, 3}, {4, 4}, {3, 4}, {3, 3}, {3, 2}, {4, 2}, {5, 3}, {5, 4}};
  int white = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) white += binary->image_ptr[0]->real_rows[r][c];
  // Eight low entries, each present twice. Together with the position checks below, this total
  // also proves that no other pixel is white.
  EXPECT_EQ(white, 16);
  for (auto [r, c] : lowQ) {
    // Q fills the upper right and lower left quarters of the tile, hence the shift by 8 in columns
    // or in rows: (4, 3) is checked at (4, 11) and (12, 3).
    EXPECT_EQ(binary->image_ptr[0]->real_rows[r][c + 8], 1) << r << "," << c + 8;
    EXPECT_EQ(binary->image_ptr[0]->real_rows[r + 8][c], 1) << r + 8 << "," << c;
  }
  delete_Image(binary);
}

TEST(Halftone, FormatsWithoutBinaryImagesBecomePbm) {
  struct Case {
    int format;
    int expected;
  };
  // GIF, PPM and JPG change to PBM; the other five must keep their own code.
  const Case cases[] = {{GIF, PBM}, {PPM, PBM}, {JPG, PBM}, {TIF, TIF}, {RAS, RAS}, {ITX, ITX}, {BIN, BIN}, {PGM, PGM}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Image* binary = DAXOhalftone(grayImage(c.format, 2, 2, 0), 2, 255, 0.5f, 0, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->image_format, c.expected) << imageFormatName(c.format);
    // Both sides are truth values, so the notice must appear exactly when the format changes:
    // present for GIF, absent for TIF.
    EXPECT_EQ(err.find("casting image to format that supports binary images - (PBM)") != std::string::npos,
              c.expected != c.format)
        << imageFormatName(c.format);
    delete_Image(binary);
  }
}

TEST(Halftone, RetainKeepsTheInputAndUnknownMethodsSayCantHappen) {
  Image* image = grayImage(PGM, 2, 3, 200);
  testing::internal::CaptureStderr();
  // The fifth argument at 1 keeps the input alive, which is why both images are read and freed
  // below. Method 9 does not exist, yet the call still returns a picture, and it is all 0.
  Image* binary = DAXOhalftone(image, 9, 255, 0.5f, 1, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(binary, nullptr);
  const std::string line = "DAXOhalftone: can't happen... but apparently something did?!?\n";
  // Two rows plus the set-up make three lines. They appear although the last argument is 0, so
  // that argument does not silence this message.
  EXPECT_EQ(err, line + line + line);  // once at set-up, once per row
  for (int i = 0; i < 6; ++i) EXPECT_EQ(band<unsigned char>(binary, 0)[i], 0);
  EXPECT_EQ(band<unsigned char>(image, 0)[5], 200);  // still alive
  delete_Image(binary);
  delete_Image(image);
}

TEST(AssembleBands, JoinsBandZeroOfEachImage) {
  Image* parts[3];
  // The values 10, 20 and 30 make a swapped band visible in the result.
  for (int i = 0; i < 3; ++i) parts[i] = grayImage(PGM, 2, 2, static_cast<unsigned char>(10 * (i + 1)));
  Image* rgb = assemble_bands(parts, 3);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->bands, 3u);
  EXPECT_EQ(rgb->image_format, PPM);
  EXPECT_EQ(rgb->color_space, RGB);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rgb->image_ptr[i]->data_format, REAL);
    EXPECT_EQ(band<unsigned char>(rgb, i)[3], 10 * (i + 1));
    // The result has its own band records, so deleting it leaves the parts usable for the second
    // assembly below.
    EXPECT_NE(rgb->image_ptr[i], parts[i]->image_ptr[0]);
  }
  ASSERT_NE(rgb->history, nullptr);
  // Assembly records itself in the history with one integer value, the number of bands joined.
  EXPECT_EQ(rgb->history->program_id, HIST_BAND_ASSEMBLY);
  ASSERT_EQ(rgb->history->packet->value_count, 1u);
  EXPECT_EQ(rgb->history->packet->value_types[0], DAXO_INTEGER);
  EXPECT_EQ(*static_cast<int32_t*>(rgb->history->packet->values[0]), 3);
  delete_Image(rgb);

  // The same array with a count of 2 uses the first two parts. Without three bands the result
  // can't be RGB, so it becomes a gray ZUM picture.
  Image* two = assemble_bands(parts, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->bands, 2u);
  EXPECT_EQ(two->image_format, ZUM);
  EXPECT_EQ(two->color_space, GRAY_SCALE);
  delete_Image(two);
  for (Image* part : parts) delete_Image(part);
}

TEST(AssembleBands, ComplexOnlyWhenEveryInputIsComplex) {
  Image* a = new_Image(ZUM, GRAY_SCALE, 1, 2, 2, DAXO_FLOAT, COMPLEX);
  Image* b = new_Image(ZUM, GRAY_SCALE, 1, 2, 2, DAXO_FLOAT, COMPLEX);
  Image* c = new_Image(ZUM, GRAY_SCALE, 1, 2, 2, DAXO_FLOAT, REAL);
  // A marker in the imaginary plane, which has to reach the result when both inputs are complex.
  imagRow<float>(a->image_ptr[0], 1)[1] = 7.5f;
  Image* both[] = {a, b};
  Image* mixed[] = {a, c};
  Image* complexResult = assemble_bands(both, 2);
  Image* realResult = assemble_bands(mixed, 2);
  ASSERT_NE(complexResult, nullptr);
  ASSERT_NE(realResult, nullptr);
  EXPECT_EQ(complexResult->image_ptr[0]->data_format, COMPLEX);
  EXPECT_EQ(imagRow<float>(complexResult->image_ptr[0], 1)[1], 7.5f);
  // One real input makes all bands of the result real, so the imaginary plane of a is left out.
  EXPECT_EQ(realResult->image_ptr[0]->data_format, REAL);
  EXPECT_EQ(realResult->image_ptr[1]->data_format, REAL);
  for (Image* image : {complexResult, realResult, a, b, c}) delete_Image(image);
}

TEST(AssembleBands, RefusalsLeaveTheInputsAlone) {
  Image* small = grayImage(PGM, 2, 2, 1);
  Image* large = grayImage(PGM, 2, 3, 1);
  Image* multi = new_Image(PPM, RGB, 3, 2, 2, DAXO_BYTE, REAL);
  struct Case {
    const char* name;
    std::vector<Image*> images;
    int count;
    std::string message;
  };
  // An empty list stands for a null array. The second case has its gap in the middle, so looking
  // at the first image alone would not catch it. In the third, the rows agree and just the columns
  // differ.
  const Case cases[] = {
      {"null array", {}, 2, "<assemble_bands-error>: No input images.\n\n"},
      {"missing image", {small, nullptr, small}, 3, "<assemble_bands-error>: Too few input images 2.  3 needed.\n\n"},
      {"size mismatch", {small, large}, 2,
       "<assemble_bands-error>: Input images must be of identical size.\n\n"
       "<assemble_bands-error>: Try resizing your images.\n\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // An empty vector may return any pointer from data(), so null is passed explicitly for the
    // first case.
    Image* result = assemble_bands(c.images.empty() ? nullptr : c.images.data(), c.count);
    EXPECT_EQ(result, nullptr) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
  }
  // Extra bands give a warning, not a refusal: band 0 is used and a result comes back. Inputs are
  // numbered from 0 in the message, so "1 of 2" means the second one.
  Image* withMulti[] = {small, multi};
  testing::internal::CaptureStderr();
  Image* result = assemble_bands(withMulti, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<assemble_bands-error>: Input image 1 of 2 has more than one band.\n\n"
            "<assemble_bands-error>: Ignoring all but band 0.\n\n");
  ASSERT_NE(result, nullptr);
  delete_Image(result);
  // Still usable: nothing was freed.
  EXPECT_EQ(small->image_ptr[0]->rows, 2u);
  // Reading the inputs and then freeing them once each shows that neither the refusals nor the
  // successful call took ownership.
  EXPECT_EQ(large->image_ptr[0]->cols, 3u);
  for (Image* image : {small, large, multi}) delete_Image(image);
}

}  // namespace
