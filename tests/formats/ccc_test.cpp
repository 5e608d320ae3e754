// Colour-cell compression files: the table the subdivision builds and the cells written for
// pictures worked out by hand, bitmaps and nearest entries against a reference computed here,
// the sizes, the lower-rows flag, the temporary files, and malformed files refused.
#include <unistd.h>

#include <climits>
#include <functional>

#include "helpers.h"

namespace formats_test {
namespace {

class CccFiles : public ScratchDir {
 protected:
  // Writes image (consumed) with daxotoccc to path; returns its result.
  int write(Image* image, const std::string& path, int colours, int lowerRows, int verbose = 0) {
    FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    const int result = daxotoccc(image, path.c_str(), out, colours, lowerRows, verbose);
    std::fclose(out);
    delete_Image(image);
    return result;
  }
};

// Cells of one colour each, laid out by cell column: a cell's colour is colourOf(cell column).
template <typename F>
Image* cellColumns(uint32_t rows, uint32_t cols, F colourOf) {
  return patternImage(PPM, RGB, 3, rows, cols, [&](int b, int, int c) { return colourOf(c / 4)[b]; });
}

void append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

Bytes cellsOf(const Bytes& file, size_t entries) { return Bytes(file.begin() + 3 + 3 * static_cast<long>(entries), file.end()); }

// Uniform cells: all-zero bitmaps, colour 0 the cell's colour and colour 1 black, which also
// takes part in the subdivision. Red alone splits once (the red slice holds half the colours);
// red and blue halves give black, red, blue. Each cell column is one colour.
TEST_F(CccFiles, UniformCellsAndTheirTables) {
  using Colour = std::vector<int>;
  const Colour red = {255, 0, 0}, blue = {0, 0, 255};
  struct Case {
    const char* label;
    std::function<Colour(int)> colourOf;  // of a cell column
    Bytes table;
    std::function<int(int)> entryOf;  // of a cell column
    int colours;
  } cases[] = {
      {"red", [&](int) { return red; }, {0, 0, 0, 248, 0, 0}, [](int) { return 1; }, 254},
      {"red_and_blue_halves", [&](int cell) { return cell < 8 ? red : blue; }, {0, 0, 0, 248, 0, 0, 0, 0, 248},
       [](int cell) { return cell < 8 ? 1 : 2; }, 254},
      // (8, 0, 0) lies as near to black as to (16, 0, 0): the entry met first keeps it.
      {"tie_goes_to_the_first_entry", [](int cell) { return cell == 0 ? Colour{8, 0, 0} : Colour{16, 0, 0}; },
       {0, 0, 0, 16, 0, 0}, [](int cell) { return cell == 0 ? 0 : 1; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file("uniform.ccc");
    ASSERT_EQ(write(cellColumns(64, 64, c.colourOf), path, c.colours, 0), 0);
    Bytes expected = {0, 7, static_cast<unsigned char>(c.table.size() / 3 - 1)};
    append(&expected, c.table);
    for (int row = 0; row < 16; ++row)
      for (int cell = 0; cell < 16; ++cell) append(&expected, {0, 0, static_cast<unsigned char>(c.entryOf(cell)), 0});
    EXPECT_EQ(readFile(path), expected);
  }
}

// Four reds: the subdivision splits the heaviest slices off first and appends each new box, so
// the table is black, 64, 192, 128.
TEST_F(CccFiles, SubdivisionAppendsTheUpperPart) {
  std::string path = file("reds.ccc");
  ASSERT_EQ(write(cellColumns(64, 64, [](int cell) { return std::vector<int>{64 * (cell / 4), 0, 0}; }), path, 254, 0), 0);
  Bytes file = readFile(path);
  ASSERT_GE(file.size(), 3u + 12u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 15), (Bytes{0, 7, 3, 0, 0, 0, 64, 0, 0, 192, 0, 0, 128, 0, 0}));
  const unsigned char entryOf[4] = {0, 1, 3, 2};
  Bytes cells = cellsOf(file, 4);
  ASSERT_EQ(cells.size(), 256u * 4);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(cells[4 * i + 2], entryOf[(i % 16) / 4]) << "cell " << i;
}

// One colour whose bin is black's stops subdividing at once: one entry, N - 1 = 0, and every
// cell of a 256 x 256 picture is 4 bytes (3 + 3N + 16384 bytes in all).
TEST_F(CccFiles, OneColourHasATableOfOneEntry) {
  std::string path = file("dark.ccc");
  ASSERT_EQ(write(patternImage(PPM, RGB, 3, 256, 256, [](int b, int, int) { return 3 + b; }), path, 254, 0), 0);
  Bytes file = readFile(path);
  ASSERT_EQ(file.size(), 3u + 3u + 16384u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{0, 1, 0, 0, 0, 0}));
}

// Reference of the first phase: bitmap (luminance above the cell's mean) and the two colours.
struct Cell {
  unsigned char bitmap[2];
  int colour[2][3];
};
Cell referenceCell(const Image* image, uint32_t top, uint32_t left) {
  double lum[16];
  double mean = 0;
  for (int k = 0; k < 16; ++k) {
    const int r = image->image_ptr[0]->real_rows[top + k / 4][left + k % 4];
    const int g = image->image_ptr[1]->real_rows[top + k / 4][left + k % 4];
    const int b = image->image_ptr[2]->real_rows[top + k / 4][left + k % 4];
    lum[k] = 30 * r + 59 * g + 11 * b;
    mean += lum[k];
  }
  mean /= 16;
  Cell cell{{0, 0}, {{0, 0, 0}, {0, 0, 0}}};
  int sums[2][3] = {}, counts[2] = {};
  for (int k = 0; k < 16; ++k) {
    const int bit = lum[k] > mean ? 1 : 0;
    if (bit) cell.bitmap[k / 8] |= static_cast<unsigned char>(0x80 >> (k % 8));
    for (int b = 0; b < 3; ++b) sums[bit][b] += image->image_ptr[b]->real_rows[top + k / 4][left + k % 4];
    ++counts[bit];
  }
  for (int w = 0; w < 2; ++w)
    for (int b = 0; b < 3 && counts[w] > 0; ++b) cell.colour[w][b] = sums[w][b] / counts[w];
  return cell;
}

// A busy 320 x 200 picture: size code 4, cells row by row over 320 columns with the reference
// bitmaps, each colour mapped to a nearest table entry, and the file read back as the table's
// colours chosen by the bitmaps.
TEST_F(CccFiles, CellsHoldBitmapsAndNearestEntries) {
  auto sample = [](int b, int r, int c) { return (b * 67 + r * r * 3 + c * 29 + (r * c) % 17 * 11) % 256; };
  ImageHolder image(patternImage(PPM, RGB, 3, 200, 320, sample));
  std::string path = file("busy.ccc");
  ASSERT_EQ(write(duplicate_Image(image.get()), path, 40, 0), 0);
  Bytes file = readFile(path);
  ASSERT_GE(file.size(), 3u);
  EXPECT_EQ(file[1], 4);
  const size_t entries = file[2] + 1u;
  EXPECT_EQ(entries, 40u);
  ASSERT_EQ(file.size(), 3 + 3 * entries + 4u * 80 * 50);
  const Bytes cells = cellsOf(file, entries);
  auto entry = [&](size_t i, int b) { return static_cast<int>(file[3 + 3 * i + static_cast<size_t>(b)]); };
  size_t i = 0;
  for (uint32_t top = 0; top < 200; top += 4)
    for (uint32_t left = 0; left < 320; left += 4, ++i) {
      SCOPED_TRACE("cell at row " + std::to_string(top) + ", column " + std::to_string(left));
      const Cell want = referenceCell(image.get(), top, left);
      ASSERT_EQ(cells[4 * i], want.bitmap[0]);
      ASSERT_EQ(cells[4 * i + 1], want.bitmap[1]);
      for (int w = 0; w < 2; ++w) {
        int best = INT_MAX;
        for (size_t e = 0; e < entries; ++e) {
          int d = 0;
          for (int b = 0; b < 3; ++b) d += (entry(e, b) - want.colour[w][b]) * (entry(e, b) - want.colour[w][b]);
          best = std::min(best, d);
        }
        const size_t chosen = cells[4 * i + 2 + static_cast<size_t>(w)];
        ASSERT_LT(chosen, entries);
        int d = 0;
        for (int b = 0; b < 3; ++b) d += (entry(chosen, b) - want.colour[w][b]) * (entry(chosen, b) - want.colour[w][b]);
        ASSERT_EQ(d, best) << "colour " << w;
      }
    }

  setQuiet_DAXO();
  ImageHolder back(read_Image(path.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->image_format, CCC);
  EXPECT_EQ(back->color_space, RGB);
  ASSERT_EQ(back->bands, 3u);
  ASSERT_EQ(back->image_ptr[0]->rows, 200u);
  ASSERT_EQ(back->image_ptr[0]->cols, 320u);
  i = 0;
  for (uint32_t top = 0; top < 200; top += 4)
    for (uint32_t left = 0; left < 320; left += 4, ++i)
      for (int k = 0; k < 16; ++k) {
        const bool one = (cells[4 * i + static_cast<size_t>(k / 8)] & (0x80 >> (k % 8))) != 0;
        const size_t e = cells[4 * i + (one ? 3 : 2)];
        for (int b = 0; b < 3; ++b)
          ASSERT_EQ(back->image_ptr[b]->real_rows[top + k / 4][left + k % 4], entry(e, b))
              << "row " << top + k / 4 << " col " << left + k % 4 << " band " << b;
      }
}

// The colour count is clamped to 2 to 256.
TEST_F(CccFiles, ColourCountIsClamped) {
  auto sample = [](int b, int r, int c) { return (b * 101 + r * 7 + c * 13 + r * c) % 256; };
  struct Case {
    int asked;
    int entries;
  } cases[] = {{300, 256}, {256, 256}, {254, 254}, {1, 2}, {-5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::string path = file("clamp.ccc");
    ASSERT_EQ(write(patternImage(PPM, RGB, 3, 128, 128, sample), path, c.asked, 0), 0);
    Bytes bytes = readFile(path);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[2] + 1, c.entries);
    EXPECT_EQ(bytes.size(), 3u + 3u * static_cast<size_t>(c.entries) + 4u * 32 * 32);
  }
}

// The lowest 64 rows take no part: their cells are 0, 0, 0, 0 and read back as entry 0, and
// their colours are not in the table.
TEST_F(CccFiles, LowerRowsFlagLeavesTheLastSixteenCellRowsOut) {
  std::string path = file("archive.ccc");
  ASSERT_EQ(write(patternImage(PPM, RGB, 3, 512, 512, [](int b, int r, int) { return r < 448 ? 0 : 200 + b; }), path, 254, 1),
            0);
  Bytes bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 3u + 3u + 4u * 128 * 128);  // black alone in the table
  EXPECT_EQ(bytes[2], 0);
  const Bytes cells = cellsOf(bytes, 1);
  EXPECT_EQ(Bytes(cells.end() - 4 * 16 * 128, cells.end()), Bytes(4 * 16 * 128, 0));

  // With colours there, the suppressed rows still read back as entry 0.
  std::string coloured = file("archive2.ccc");
  ASSERT_EQ(write(patternImage(PPM, RGB, 3, 512, 512, [](int b, int r, int) { return r < 448 ? 100 + 50 * b : 7; }), coloured,
                  254, 1),
            0);
  setQuiet_DAXO();
  ImageHolder back(read_Image(coloured.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  Bytes table = readFile(coloured);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(back->image_ptr[b]->real_rows[511][0], table[3 + b]);
    EXPECT_EQ(back->image_ptr[b]->real_rows[448][300], table[3 + b]);
  }

  // A 64-row picture keeps nothing: a table of black alone and cells of entry 0.
  std::string tiny = file("tiny.ccc");
  ASSERT_EQ(write(patternImage(PPM, RGB, 3, 64, 64, [](int, int, int) { return 90; }), tiny, 254, 1), 0);
  Bytes expected = {0, 7, 0, 0, 0, 0};
  expected.resize(6 + 4 * 256, 0);
  EXPECT_EQ(readFile(tiny), expected);
}

TEST_F(CccFiles, WriterRefusesWhatItCanNotCode) {
  struct Case {
    const char* label;
    Image* image;
    std::string message;
  } cases[] = {
      {"size_100x100", patternImage(PPM, RGB, 3, 100, 100, [](int, int, int) { return 1; }),
       "DAXO ERROR/daxotoccc: Image Size 100x100 Is Not Supported.\n\n"},
      {"rows_and_columns_swapped", patternImage(PPM, RGB, 3, 320, 200, [](int, int, int) { return 1; }),
       "DAXO ERROR/daxotoccc: Image Size 320x200 Is Not Supported.\n\n"},
      {"one_band", patternImage(PGM, GRAY_SCALE, 1, 64, 64, [](int, int, int) { return 1; }),
       "DAXO ERROR/daxotoccc: a CCC file is made from three DAXO_BYTE bands"},
      {"float_bands", new_Image(PPM, RGB, 3, 64, 64, DAXO_FLOAT, REAL), "DAXO ERROR/daxotoccc: a CCC file is made from three DAXO_BYTE bands, the image has 3 band(s) of DAXO_FLOAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file("refused.ccc");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DAXOwriteimage(c.image, path.c_str(), 0, 0, CCC, 1), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    EXPECT_TRUE(readFile(path).empty());
    EXPECT_FALSE(std::filesystem::exists(file("refused.bit")));
    delete_Image(c.image);  // a write that did not happen leaves the image with the caller
  }
}

// The temporary files sit beside the output, named from its last component without its
// extension; they are gone afterwards, and files of those names that were there before are
// neither overwritten nor removed.
TEST_F(CccFiles, TemporaryFilesBesideTheOutput) {
  std::filesystem::create_directories(file("pics/sub"));
  std::filesystem::create_directories(file("work"));
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(file("work"));
  auto image = [] { return patternImage(PPM, RGB, 3, 64, 64, [](int b, int r, int c) { return (b + r * c) % 256; }); };

  for (const char* path : {"../pics/a.ccc", "./b.ccc", "../pics/sub/c.d.ccc", "plain"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(write(image(), path, 254, 0), 0);
    EXPECT_GT(readFile(path).size(), 3u);
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
    if (entry.is_regular_file()) left.push_back(entry.path().lexically_relative(dir_).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"pics/a.ccc", "pics/sub/c.d.ccc", "work/b.ccc", "work/plain"}));

  // A file in the way stops the writer before it writes anything, and is kept as it was.
  writeFile(file("pics/a.col"), "keep me");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(write(image(), "../pics/a.ccc", 254, 0), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "DAXO ERROR/daxotoccc: daxotoccc: Unable to open ../pics/a.col for output.\n\n");
  EXPECT_EQ(readFile(file("pics/a.col")), bytesOf("keep me"));
  EXPECT_FALSE(std::filesystem::exists(file("pics/a.bit")));  // the one it made is removed
  EXPECT_TRUE(readFile(file("pics/a.ccc")).empty());
  std::filesystem::current_path(previous);
}

TEST_F(CccFiles, VerboseMessages) {
  std::string path = file("talk.ccc");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(write(patternImage(PPM, RGB, 3, 64, 64, [](int b, int, int c) { return c < 32 ? 0 : 100 * b; }), path, 300, 0, 1),
            0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("daxotoccc:   Color Cell Compression Utility\n"
                      "daxotoccc: ----------------------------------\n"
                      "daxotoccc: Processing Image File " + path + ".\n"
                      "daxotoccc: Dimensions of Image: 64x64.\n"
                      "daxotoccc: Color Table Size: 256.\n"
                      "daxotoccc: Phase 1 - Luminance Quantization.\n"
                      "daxotoccc: Phase 1 - Processing Scanline   0.",
                      0),
            0u)
      << err;
  for (const char* part : {"\b\b\b\b 60.\b\b\b\b 64.\ndaxotoccc: Phase 1 - Processing Complete.\n",
                           "daxotoccc: Phase 2 - Color Histogram Sampling.\ndaxotoccc: Phase 2 - Color Space Subdivision   0."
                           "\b\b\b\b  2.\b\b\b\b  2.\ndaxotoccc: Phase 2 - Processing Complete.\n",
                           "daxotoccc: Phase 3 - Calculating Entry   0.\b\b\b\b  1.\b\b\b\b  2.\b\b\b\b  2.\n"
                           "daxotoccc: Phase 3 - Processing Complete.\n",
                           "\b\b\b\b 60.\b\b\b\b 64.\ndaxotoccc: Phase 4 - Processing Complete.\n"})
    EXPECT_NE(err.find(part), std::string::npos) << part;

  ::testing::internal::CaptureStderr();
  ImageHolder back(read_Image(path.c_str(), 1));
  err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(err, "ccctodaxo:  Color Cell Decompression Utility\n"
                 "ccctodaxo: ----------------------------------\n"
                 "ccctodaxo: Processing Image File " + path + ".\n"
                 "ccctodaxo: Decompressing Scanline   0." +
                     [] {
                       std::string steps;
                       for (int row = 0; row <= 60; row += 4) steps += "\b\b\b\b" + std::string(row < 10 ? "  " : " ") + std::to_string(row) + ".";
                       return steps;
                     }() +
                     "\b\b\b\b 64.\nccctodaxo: Decompression Complete.\n\n");
}

// Each size code gives its picture size (columns x rows), and the writer picks it back.
TEST_F(CccFiles, SizeCodes) {
  const struct {
    uint32_t cols, rows;
  } sizes[] = {{128, 128}, {256, 256}, {512, 512}, {768, 768}, {320, 200}, {640, 400}, {640, 480}, {64, 64}};
  setQuiet_DAXO();
  for (int code = 0; code < 8; ++code) {
    SCOPED_TRACE(code);
    Bytes content = {0, static_cast<unsigned char>(code), 0, 9, 8, 7};
    content.resize(content.size() + sizes[code].rows * sizes[code].cols / 4, 0);
    std::string path = file("size.ccc");
    writeFile(path, content);
    ImageHolder image(read_Image(path.c_str(), 0));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->image_ptr[0]->rows, sizes[code].rows);
    EXPECT_EQ(image->image_ptr[0]->cols, sizes[code].cols);
    EXPECT_EQ(image->image_ptr[2]->real_rows[sizes[code].rows - 1][sizes[code].cols - 1], 7);

    ASSERT_EQ(write(duplicate_Image(image.get()), path, 254, 0), 0);
    EXPECT_EQ(readFile(path)[1], code);
  }
}

// The standard input's marker byte was consumed by the identification of the stream.
TEST_F(CccFiles, ReadsFromTheStandardInput) {
  Bytes content = {0, 7, 1, 10, 20, 30, 40, 50, 60};
  for (int cell = 0; cell < 256; ++cell) content.insert(content.end(), {0x80, 0x01, 0, 1});
  feedStandardInput(file("stdin.ccc"), content);
  setQuiet_DAXO();
  ImageHolder image(read_Image("-", 0));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(image->image_ptr[0]->rows, 64u);
  // Bit 0 (top left) and bit 15 (bottom right) of each cell take colour 1.
  EXPECT_EQ(image->image_ptr[0]->real_rows[0][0], 40);
  EXPECT_EQ(image->image_ptr[2]->real_rows[0][1], 30);
  EXPECT_EQ(image->image_ptr[1]->real_rows[3][3], 50);
  EXPECT_EQ(image->image_ptr[1]->real_rows[3][2], 20);
}

struct Malformed {
  const char* label;
  Bytes content;
  std::string message;  // %s stands for the file's name
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.label; }

Bytes validTiny() {
  Bytes bytes = {0, 7, 1, 1, 2, 3, 4, 5, 6};
  for (int cell = 0; cell < 256; ++cell) bytes.insert(bytes.end(), {0x12, 0x34, 1, 0});
  return bytes;
}

class MalformedCcc : public ScratchDir, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedCcc, IsRefusedWithAMessage) {
  std::string path = file("bad.ccc");
  writeFile(path, GetParam().content);
  std::string message = GetParam().message;
  message.replace(message.find("%s"), 2, path);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_Image(path.c_str(), 0), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedCcc,
    ::testing::Values(
        Malformed{"marker_not_zero", {1, 7, 0, 0, 0, 0}, "VUZEROD: File %s is not in CCC format.\n"},
        Malformed{"size_code_8", {0, 8, 0, 0, 0, 0}, "VUZEROD: Unable to determine dimensions of %s.\n"},
        Malformed{"size_code_255", {0, 255}, "VUZEROD: Unable to determine dimensions of %s.\n"},
        Malformed{"empty", {}, "ccctodaxo: %s ends before its size code.\n"},
        Malformed{"marker_only", {0}, "ccctodaxo: %s ends before its size code.\n"},
        Malformed{"no_colour_count", {0, 7}, "ccctodaxo: %s ends before its colour count.\n"},
        Malformed{"table_cut_short", {0, 7, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "ccctodaxo: %s ends before the end of its colour table.\n"},
        Malformed{"cells_cut_short",
                  [] {
                    Bytes b = validTiny();
                    b.pop_back();
                    return b;
                  }(),
                  "ccctodaxo: %s ends in the cells of rows 60 to 63.\n"},
        Malformed{"colour_beyond_the_table",
                  [] {
                    Bytes b = validTiny();
                    b[9 + 4 * 20 + 3] = 2;
                    return b;
                  }(),
                  "ccctodaxo: %s: the cell at row 4, column 16 uses colour 2 of a table of 2 entries.\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace formats_test
