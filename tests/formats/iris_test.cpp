// IRIS files: the run-length encoder's bytes, the header written, files of the netpbm tools and
// of ImageMagick read with their pixels, files written here read back by both, and malformed
// files refused with a message (the stream closed in every case).
#include <dirent.h>
#include <sys/resource.h>

#include <sstream>

#include "helpers.h"

namespace formats_test {
namespace {

Bytes be16(unsigned v) { return {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}; }
Bytes be32(uint32_t v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v)};
}
void append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

// A 512-byte header with the given fields.
Bytes irisHeader(int storage, int bytesPerChannel, unsigned xsize, unsigned ysize, unsigned zsize, unsigned magic = 474) {
  Bytes h = be16(magic);
  h.push_back(static_cast<unsigned char>(storage));
  h.push_back(static_cast<unsigned char>(bytesPerChannel));
  append(&h, be16(zsize == 1 ? 2 : 3));
  append(&h, be16(xsize));
  append(&h, be16(ysize));
  append(&h, be16(zsize));
  h.resize(512, 0);
  return h;
}

// A run-length file whose rows (channel z, file row y) are given encoded, in that order.
Bytes rleFile(unsigned xsize, unsigned ysize, unsigned zsize, const std::vector<Bytes>& encodedRows) {
  Bytes file = irisHeader(1, 1, xsize, ysize, zsize);
  uint32_t offset = 512 + 8 * ysize * zsize;
  Bytes starts, lengths, data;
  for (const Bytes& row : encodedRows) {
    append(&starts, be32(offset));
    append(&lengths, be32(static_cast<uint32_t>(row.size())));
    append(&data, row);
    offset += static_cast<uint32_t>(row.size());
  }
  append(&file, starts);
  append(&file, lengths);
  append(&file, data);
  return file;
}

int openDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

class IrisFiles : public ScratchDir {};

// The encoded row of a written one-row gray image, and its table entries.
TEST_F(IrisFiles, RowsAreEncodedAsTheRunLengthRulesSay) {
  std::vector<int> different(200);
  for (int i = 0; i < 200; ++i) different[i] = (i * 7 + 3) % 256;  // no two neighbours equal
  Bytes differentCode = {0xFE};
  for (int i = 0; i < 126; ++i) differentCode.push_back(static_cast<unsigned char>(different[i]));
  differentCode.push_back(0xC8);
  for (int i = 126; i < 198; ++i) differentCode.push_back(static_cast<unsigned char>(different[i]));
  append(&differentCode, {0x01, static_cast<unsigned char>(different[198]), 0x01, static_cast<unsigned char>(different[199]), 0x00});

  struct Case {
    const char* label;
    std::vector<int> row;
    Bytes code;
  } cases[] = {
      {"five_equal", {9, 9, 9, 9, 9}, {0x05, 9, 0x00}},
      {"two_hundred_different", different, differentCode},
      {"run_literals_run", {5, 5, 5, 5, 1, 2, 3, 3, 3}, {0x04, 5, 0x82, 1, 2, 0x03, 3, 0x00}},
      {"one_pixel", {77}, {0x01, 77, 0x00}},
      {"pair_of_equal", {4, 4}, {0x02, 4, 0x00}},
      {"run_longer_than_a_packet", std::vector<int>(300, 6), {126, 6, 126, 6, 48, 6, 0x00}},
      {"two_equal_do_not_break_a_literal", {1, 2, 2, 3, 4, 4, 4}, {0x84, 1, 2, 2, 3, 0x03, 4, 0x00}},
      {"runs_among_pairs_in_a_long_row",
       {10, 20, 30, 30, 40, 50, 60, 70, 70, 80, 90, 100, 110, 9, 9, 9, 11, 12, 13, 14, 14, 4, 4, 4, 15, 16, 17, 5, 5, 5},
       {0x8D, 10, 20, 30, 30, 40, 50, 60, 70, 70, 80, 90, 100, 110, 0x03, 9, 0x85, 11, 12, 13, 14, 14, 0x03, 4, 0x83, 15,
        16, 17, 0x03, 5, 0x00}},
      {"run_starting_at_the_eighth_pixel",
       {1, 2, 3, 4, 5, 6, 7, 3, 3, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       {0x87, 1, 2, 3, 4, 5, 6, 7, 0x03, 3, 0x88, 8, 9, 10, 11, 12, 13, 14, 15, 0x01, 16, 0x01, 17, 0x00}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image* image = makeImage(PGM, GRAY_SCALE, 1, static_cast<uint32_t>(c.row.size()), {c.row});
    std::string path = file("row.sgi");
    ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, IRIS, 0), 1);
    Bytes bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 520 + c.code.size());
    EXPECT_EQ(Bytes(bytes.begin() + 512, bytes.begin() + 520), [&] {
      Bytes tables = be32(520);
      append(&tables, be32(static_cast<uint32_t>(c.code.size())));
      return tables;
    }());
    EXPECT_EQ(Bytes(bytes.begin() + 520, bytes.end()), c.code);
  }
}

TEST_F(IrisFiles, HeaderOfWrittenFiles) {
  struct Case {
    const char* label;
    int space;
    int bands;
    unsigned dimension, zsize;
  } cases[] = {{"gray", GRAY_SCALE, 1, 2, 1}, {"colour", RGB, 3, 3, 3}};
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image* image = patternImage(c.bands == 1 ? PGM : PPM, c.space, c.bands, 3, 5, [](int b, int r, int col) { return b + r + col; });
    std::string path = file("header.sgi");
    ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, IRIS, 0), 1);
    Bytes bytes = readFile(path);
    ASSERT_GT(bytes.size(), 512u);
    Bytes expected = {0x01, 0xDA, 1, 1};
    append(&expected, be16(c.dimension));
    append(&expected, be16(5));
    append(&expected, be16(3));
    append(&expected, be16(c.zsize));
    append(&expected, be32(0));
    append(&expected, be32(255));
    append(&expected, be32(0));
    append(&expected, bytesOf(std::string("no name", 8)));
    expected.resize(512, 0);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 512), expected);
    // Rows follow the tables in the order row 0 channel 0, row 0 channel 1, ...
    uint32_t previous = 512 + 8 * 3 * c.zsize;
    for (unsigned y = 0; y < 3; ++y)
      for (unsigned z = 0; z < c.zsize; ++z) {
        const unsigned index = y + 3 * z;
        const uint32_t start = (bytes[512 + 4 * index] << 24) | (bytes[513 + 4 * index] << 16) |
                               (bytes[514 + 4 * index] << 8) | bytes[515 + 4 * index];
        EXPECT_EQ(start, previous) << "row " << y << " channel " << z;
        const size_t l = 512 + 4 * (3 * c.zsize + index);
        previous = start + ((bytes[l] << 24) | (bytes[l + 1] << 16) | (bytes[l + 2] << 8) | bytes[l + 3]);
      }
    EXPECT_EQ(previous, bytes.size());
  }
}

// A picture with long runs, short runs and noise, so that both packet kinds appear.
int sample(int b, int r, int c) {
  if (c < 20) return (b * 60 + r * 3) % 256;
  return (b * 91 + r * 37 + c * c * 13) % 256;
}
constexpr int kRows = 7, kCols = 150;

std::string ppmOf(int bands) {
  std::ostringstream out;
  out << (bands == 3 ? "P3\n" : "P2\n") << kCols << " " << kRows << "\n255\n";
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      for (int b = 0; b < bands; ++b) out << sample(b, r, c) << "\n";
  return out.str();
}

void expectPicture(const Image* image, int bands) {
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->image_format, IRIS);
  EXPECT_EQ(image->color_space, bands == 3 ? RGB : GRAY_SCALE);
  ASSERT_EQ(image->bands, static_cast<uint32_t>(bands));
  ASSERT_EQ(image->image_ptr[0]->rows, static_cast<uint32_t>(kRows));
  ASSERT_EQ(image->image_ptr[0]->cols, static_cast<uint32_t>(kCols));
  for (int b = 0; b < bands; ++b)
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        ASSERT_EQ(image->image_ptr[b]->real_rows[r][c], sample(b, r, c)) << "band " << b << " row " << r << " col " << c;
}

TEST_F(IrisFiles, ReadsTheFilesOfTheNetpbmToolsAndImageMagick) {
  REQUIRE_TOOL(pnmtosgi, "pnmtosgi");
  REQUIRE_TOOL(convert, "convert");
  setQuiet_DAXO();
  for (int bands : {1, 3}) {
    std::string source = file(bands == 3 ? "in.ppm" : "in.pgm");
    writeFile(source, ppmOf(bands));
    const std::pair<const char*, std::string> makers[] = {
        {"pnmtosgi_rle", pnmtosgi + " -rle " + source},
        {"pnmtosgi_verbatim", pnmtosgi + " -verbatim " + source},
        {"convert_rle", convert + " " + source + " -compress RLE sgi:-"},
        {"convert_verbatim", convert + " " + source + " -compress None sgi:-"},
    };
    for (const auto& [label, command] : makers) {
      SCOPED_TRACE(std::string(label) + (bands == 3 ? " colour" : " gray"));
      std::string path = file("tool.sgi");
      int status = 0;
      run(command + " > " + path, &status);
      ASSERT_EQ(status, 0);
      ImageHolder image(read_Image(path.c_str(), 0));
      expectPicture(image.get(), bands);
    }
  }
}

TEST_F(IrisFiles, WrittenFilesAreReadByTheNetpbmToolsAndImageMagick) {
  REQUIRE_TOOL(sgitopnm, "sgitopnm");
  REQUIRE_TOOL(convert, "convert");
  REQUIRE_TOOL(pnmtoplainpnm, "pnmtoplainpnm");
  setQuiet_DAXO();
  for (int bands : {1, 3}) {
    SCOPED_TRACE(bands);
    Image* image = patternImage(bands == 3 ? PPM : PGM, bands == 3 ? RGB : GRAY_SCALE, bands, kRows, kCols, sample);
    std::string path = file("ours.sgi");
    ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, IRIS, 0), 1);
    std::ostringstream expected;
    expected << (bands == 3 ? "P3\n" : "P2\n") << kCols << " " << kRows << "\n255\n";
    std::vector<int> samples;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        for (int b = 0; b < bands; ++b) samples.push_back(sample(b, r, c));
    for (const std::string& command :
         {sgitopnm + " " + path + " | " + pnmtoplainpnm,
          convert + " " + path + (bands == 3 ? " -compress None ppm:- | " : " -compress None pgm:- | ") + pnmtoplainpnm}) {
      SCOPED_TRACE(command);
      int status = 0;
      std::istringstream in(run(command, &status));
      ASSERT_EQ(status, 0);
      std::string magic;
      int cols = 0, rows = 0, maxval = 0;
      in >> magic >> cols >> rows >> maxval;
      EXPECT_EQ(magic, bands == 3 ? "P3" : "P2");
      EXPECT_EQ(cols, kCols);
      EXPECT_EQ(rows, kRows);
      std::vector<int> got;
      int v;
      while (in >> v) got.push_back(v);
      EXPECT_EQ(got, samples);
    }
  }
}

// A three-channel verbatim file: channel by channel, file rows from the bottom of the picture.
TEST_F(IrisFiles, VerbatimFileRowsRunFromTheBottom) {
  Bytes bytes = irisHeader(0, 1, 2, 2, 3);
  // Channel 0: file row 0 = 1 2, file row 1 = 3 4; channel 1 adds 10, channel 2 adds 20.
  for (int z = 0; z < 3; ++z)
    for (int v = 1; v <= 4; ++v) bytes.push_back(static_cast<unsigned char>(v + 10 * z));
  std::string path = file("verbatim.rgb");
  writeFile(path, bytes);
  ::testing::internal::CaptureStderr();
  ImageHolder image(read_Image(path.c_str(), 0));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(image->color_space, RGB);
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{3, 4, 1, 2}));
  EXPECT_EQ(band(image.get(), 1), (std::vector<int>{13, 14, 11, 12}));
  EXPECT_EQ(band(image.get(), 2), (std::vector<int>{23, 24, 21, 22}));
  EXPECT_EQ(err, "iristodaxo: loading 2x2 Color IRIS file - " + path + ".\n"
                 "iristodaxo: 8 bits per sample.\niristodaxo: 3 samples per pixel.\n");
}

// Channel counts other than 1 and 3: one band per channel up to four (bands past the third stay
// 0), three bands for more than four channels.
TEST_F(IrisFiles, ChannelCountsGiveTheirBands) {
  struct Case {
    const char* label;
    unsigned zsize;
    unsigned bands;
  } cases[] = {{"two", 2, 2}, {"four", 4, 4}, {"five", 5, 3}, {"nine", 9, 3}};
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Bytes> rows;
    for (unsigned z = 0; z < c.zsize; ++z) rows.push_back({0x02, static_cast<unsigned char>(50 + z), 0x00});
    std::string path = file("channels.sgi");
    writeFile(path, rleFile(2, 1, c.zsize, rows));
    ImageHolder image(read_Image(path.c_str(), 0));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->color_space, RGB);
    ASSERT_EQ(image->bands, c.bands);
    for (unsigned b = 0; b < c.bands; ++b) {
      const int expected = c.bands == 2 && b == 1 ? 0 : b < 3 ? static_cast<int>(50 + b) : 0;
      EXPECT_EQ(band(image.get(), static_cast<int>(b)), (std::vector<int>{expected, expected})) << "band " << b;
    }
  }
}

// The tables may place rows anywhere after them, in any order, and let entries share a row.
TEST_F(IrisFiles, RowsAreFoundWhereverTheTablesPlaceThem) {
  const std::vector<Bytes> blocks = {{0x02, 1, 0}, {0x02, 2, 0}, {0x82, 3, 4, 0}, {0x02, 5, 0}, {0x02, 6, 0}};
  // The block of each entry, channel by channel, file row 0 first.
  const int blockOf[6] = {4, 2, 2, 0, 3, 1};
  Bytes content = irisHeader(1, 1, 2, 2, 3);
  const uint32_t dataStart = 512 + 8 * 6;
  std::vector<uint32_t> blockStart;
  Bytes data;
  for (const Bytes& block : blocks) {
    blockStart.push_back(dataStart + static_cast<uint32_t>(data.size()));
    append(&data, block);
  }
  for (int block : blockOf) append(&content, be32(blockStart[block]));
  for (int block : blockOf) append(&content, be32(static_cast<uint32_t>(blocks[block].size())));
  append(&content, data);
  std::string path = file("placed.sgi");
  writeFile(path, content);
  setQuiet_DAXO();
  ::testing::internal::CaptureStderr();
  ImageHolder image(read_Image(path.c_str(), 0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{3, 4, 6, 6}));
  EXPECT_EQ(band(image.get(), 1), (std::vector<int>{1, 1, 3, 4}));
  EXPECT_EQ(band(image.get(), 2), (std::vector<int>{2, 2, 5, 5}));
}

// The loader stops at the row's width and at the row's bytes, whatever the packets say.
TEST_F(IrisFiles, PacketsAreCutAtTheRowAndAtItsBytes) {
  struct Case {
    const char* label;
    Bytes row;
    std::vector<int> pixels;
  } cases[] = {
      {"run_longer_than_the_row", {0x7F, 8, 0x00}, {8, 8, 8}},
      {"literal_longer_than_the_row", {0x85, 1, 2, 3, 4, 5, 0x00}, {1, 2, 3}},
      {"row_ends_inside_a_literal", {0x83, 1}, {1, 0, 0}},
      {"row_ends_before_a_run_value", {0x03}, {0, 0, 0}},
      {"early_end_marker", {0x01, 6, 0x00, 0x02, 7}, {6, 0, 0}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file("cut.sgi");
    writeFile(path, rleFile(3, 1, 1, {c.row}));
    ImageHolder image(read_Image(path.c_str(), 0));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(band(image.get(), 0), c.pixels);
  }
}

TEST_F(IrisFiles, TruncatedFilesAreReadWithAWarning) {
  Bytes verbatim = irisHeader(0, 1, 2, 2, 1);
  append(&verbatim, {1, 2, 3});  // the file's last pixel is missing
  Bytes runLength = rleFile(2, 2, 1, {{0x02, 5, 0x00}, {0x82, 6, 7, 0x00}});
  runLength.resize(runLength.size() - 2);  // the second row loses its last two bytes
  // Channels read but kept in no band still count: a cut second channel of a two-channel file,
  // a cut fourth channel.
  Bytes secondChannelCut = irisHeader(0, 1, 2, 2, 2);
  append(&secondChannelCut, {1, 2, 3, 4, 9, 9, 9});
  Bytes fourthChannelCut = rleFile(2, 1, 4, {{0x02, 50, 0}, {0x02, 51, 0}, {0x02, 52, 0}, {0x02, 53, 0}});
  fourthChannelCut.resize(fourthChannelCut.size() - 1);
  struct Case {
    const char* label;
    Bytes content;
    std::vector<int> pixels;
  } cases[] = {{"verbatim", verbatim, {3, 0, 1, 2}},
               {"run_length", runLength, {6, 0, 5, 5}},
               {"verbatim_second_channel", secondChannelCut, {3, 4, 1, 2}},
               {"run_length_fourth_channel", fourthChannelCut, {50, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file("short.sgi");
    writeFile(path, c.content);
    setQuiet_DAXO();
    ::testing::internal::CaptureStderr();
    ImageHolder image(read_Image(path.c_str(), 0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "iristodaxo: File appears to be truncated.\n");
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(band(image.get(), 0), c.pixels);
  }
}

struct Malformed {
  const char* label;
  Bytes content;
  std::string message;
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.label; }

Bytes withTableEntry(Bytes file, size_t entry, uint32_t value) {
  Bytes word = be32(value);
  std::copy(word.begin(), word.end(), file.begin() + 512 + 4 * static_cast<long>(entry));
  return file;
}

const Bytes kGoodRle = rleFile(2, 1, 1, {{0x02, 9, 0x00}});

class MalformedIris : public ScratchDir, public ::testing::WithParamInterface<Malformed> {};

// Refused with a message and null; the stream is closed whatever happened.
TEST_P(MalformedIris, IsRefusedAndClosed) {
  std::string path = file("bad.sgi");
  writeFile(path, GetParam().content);
  const int before = openDescriptors();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_Image(path.c_str(), 0), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
  EXPECT_EQ(openDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedIris,
    ::testing::Values(
        Malformed{"header_cut_short", {0x01, 0xDA, 1, 1, 0, 2, 0, 1}, "iristodaxo: error in header info"},
        Malformed{"byte_swapped_magic", irisHeader(1, 1, 1, 1, 1, 0xDA01), "iristodaxo: bad magic number"},
        Malformed{"two_bytes_per_channel", irisHeader(0, 2, 1, 1, 1), "iristodaxo: image must have 1 byte per pix chan"},
        Malformed{"unknown_storage", irisHeader(2, 1, 1, 1, 1), "iristodaxo: storage 2 is neither"},
        Malformed{"no_channels", irisHeader(0, 1, 1, 1, 0), "<iristodaxo-error>: '"},
        Malformed{"no_columns", irisHeader(0, 1, 0, 1, 1), "has no pixels"},
        Malformed{"above_the_pixel_limit", irisHeader(0, 1, 65535, 65535, 3), "above the limit"},
        Malformed{"tables_beyond_the_file", irisHeader(1, 1, 4, 40, 3), "iristodaxo: error reading scanline tables"},
        Malformed{"row_longer_than_the_row_buffer", withTableEntry(kGoodRle, 1, 2 * 2 + 11),
                  "iristodaxo: LoadIRIS() - rlebuf too small"},
        Malformed{"row_length_of_four_gigabytes", withTableEntry(kGoodRle, 1, 0xFFFFFFFFu),
                  "iristodaxo: LoadIRIS() - rlebuf too small"},
        Malformed{"row_inside_the_header", withTableEntry(kGoodRle, 0, 12),
                  "iristodaxo: LoadIRIS() - row 0 of channel 0 starts at byte 12"}),
    [](const auto& info) { return std::string(info.param.label); });

// Tables are not allocated before the file is known to hold them: with the address space held
// to 1 GB, a header announcing 34 GB of tables is refused with the message, not out of memory.
// (AddressSanitizer's shadow memory does not fit under such a limit.)
TEST_F(IrisFiles, TablesBeyondTheFileAreNeverAllocated) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs an address space limit";
#endif
  std::string path = file("tables.sgi");
  writeFile(path, irisHeader(1, 1, 1, 65535, 65535));
  auto readUnderLimit = [&path] {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
    setrlimit(RLIMIT_AS, &limit);
    setQuiet_DAXO();
    std::exit(read_Image(path.c_str(), 0) == nullptr ? 3 : 4);
  };
  EXPECT_EXIT(readUnderLimit(), ::testing::ExitedWithCode(3), "iristodaxo: error reading scanline tables");
}

// Out of memory for the image ends the program with status 1 after its message.
TEST_F(IrisFiles, LoaderOutOfMemoryEndsTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs an address space limit";
#endif
  std::string path = file("large.sgi");
  writeFile(path, irisHeader(0, 1, 8192, 8192, 3));  // 192 MB of bands, within the pixel limit
  // Half of the data must be there (as zeros of a sparse file) for the reader to try.
  std::filesystem::resize_file(path, 512 + 8192ull * 8192 * 3 / 2);
  auto readUnderLimit = [&path] {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t{160} << 20;
    setrlimit(RLIMIT_AS, &limit);
    setQuiet_DAXO();
    read_Image(path.c_str(), 0);
    std::exit(0);
  };
  EXPECT_EXIT(readUnderLimit(), ::testing::ExitedWithCode(1), "out of memory in Load IRIS image\n");
}

// A row whose start lies past the end of the file is a file cut short, not a broken table:
// the pixels stay 0 and the reader warns.
TEST_F(IrisFiles, RowStartingPastTheEndIsTruncation) {
  std::string path = file("far.sgi");
  writeFile(path, withTableEntry(kGoodRle, 0, 0xFFFFFFF0u));
  setQuiet_DAXO();
  ::testing::internal::CaptureStderr();
  ImageHolder image(read_Image(path.c_str(), 0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "iristodaxo: File appears to be truncated.\n");
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{0, 0}));
}

TEST_F(IrisFiles, ReaderClosesItsStreamWhenCalledDirectly) {
  std::string good = file("good.sgi");
  writeFile(good, kGoodRle);
  std::string bad = file("bad.sgi");
  writeFile(bad, irisHeader(0, 2, 1, 1, 1));
  setQuiet_DAXO();
  const int before = openDescriptors();
  for (const std::string& path : {good, bad}) {
    ::testing::internal::CaptureStderr();
    Image* image = iristodaxo(path.c_str(), std::fopen(path.c_str(), "rb"), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(image != nullptr, path == good);
    if (image != nullptr) delete_Image(image);
    EXPECT_EQ(openDescriptors(), before) << path;
  }
}

// The loader's picture: four bytes a pixel, channel z at byte 3 - z, file rows in file order,
// then the 20-byte trailer with the size.
TEST_F(IrisFiles, LoaderPictureAndTrailer) {
  std::string path = file("load.sgi");
  const Bytes content = rleFile(2, 2, 3, {{0x02, 1, 0}, {0x82, 2, 3, 0}, {0x02, 4, 0}, {0x02, 5, 0}, {0x02, 6, 0}, {0x02, 7, 0}});
  writeFile(path, content);
  FILE* stream = std::fopen(path.c_str(), "rb");
  IrisHeader header;
  header.storage = 1;
  header.bytesPerChannel = 1;
  header.xsize = header.ysize = 2;
  header.zsize = 3;
  header.fileLength = static_cast<long long>(content.size());
  std::string message;
  unsigned char* picture = LoadIRIS(stream, &header, &message);
  ASSERT_NE(picture, nullptr) << message;
  EXPECT_FALSE(header.truncated);
  // Channel 0 rows are 1 1 and 2 3, channel 1 rows 4 4 and 5 5, channel 2 rows 6 6 and 7 7.
  const Bytes expected = {0, 6, 4, 1, 0, 6, 4, 1, 0, 7, 5, 2, 0, 7, 5, 3,
                          0x12, 0x34, 0x56, 0x78, 'Y', 'I', '3', '3', 'i', 'C', 'B', '"', 0, 0, 0, 2, 0, 0, 0, 2};
  EXPECT_EQ(Bytes(picture, picture + expected.size()), expected);
  std::free(picture);

  header.zsize = 0;
  EXPECT_EQ(LoadIRIS(stream, &header, &message), nullptr);
  EXPECT_EQ(message, "the image has no pixels (2 x 2, 0 channels)");
  std::fclose(stream);
}

// Gray images keep their values; a two-band image (as two-channel files give) is written as
// one channel from its band 0; images wider than a header can say are refused.
TEST_F(IrisFiles, WriterChannelsAndSizes) {
  setQuiet_DAXO();
  std::vector<int> gray = {0, 1, 127, 128, 254, 255};
  Image* image = makeImage(PGM, GRAY_SCALE, 2, 3, {gray});
  std::string path = file("gray.sgi");
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, IRIS, 0), 1);
  ImageHolder back(read_Image(path.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->color_space, GRAY_SCALE);
  EXPECT_EQ(band(back.get(), 0), gray);

  Image* two = makeImage(IRIS, RGB, 1, 3, {{10, 20, 30}, {0, 0, 0}});
  std::string twoPath = file("two.sgi");
  ASSERT_EQ(DAXOwriteimage(two, twoPath.c_str(), 0, 0, IRIS, 0), 1);
  EXPECT_EQ(readFile(twoPath)[11], 1);  // zsize
  ImageHolder twoBack(read_Image(twoPath.c_str(), 0));
  ASSERT_NE(twoBack.get(), nullptr);
  EXPECT_EQ(band(twoBack.get(), 0), (std::vector<int>{10, 20, 30}));

  ImageHolder wide(new_Image(PGM, GRAY_SCALE, 1, 1, 65536, DAXO_BYTE, REAL));
  FILE* out = std::fopen(file("wide.sgi").c_str(), "wb");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(daxotoiris(wide.get(), "wide.sgi", out, "", 0), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("1 to 65535 rows and columns"), std::string::npos);
  std::fclose(out);
  EXPECT_TRUE(readFile(file("wide.sgi")).empty());
}

TEST_F(IrisFiles, WriterMessages) {
  Image* image = patternImage(PPM, RGB, 3, 2, 4, [](int, int, int) { return 1; });
  std::string path = file("msg.sgi");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, IRIS, 0), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "daxotoiris: opening IRIS file " + path + " for output.\n"
            "daxotoiris: writing 2x4 Color Image - " + path + ".\n"
            "daxotoiris: 8 bits per sample.\ndaxotoiris: 3 samples per pixel.\n");
}

// The bytes WriteIRIS gives a new file of its own.
Bytes writtenToNewFile(Image* image, const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "wb");
  EXPECT_EQ(WriteIRIS(out, image), 0);
  std::fclose(out);
  return readFile(path);
}

// The writer needs no seekable stream: a pipe gets the same bytes as a file.
TEST_F(IrisFiles, WritesToAPipe) {
  setQuiet_DAXO();
  ImageHolder image(patternImage(PPM, RGB, 3, kRows, kCols, sample));
  const Bytes alone = writtenToNewFile(image.get(), file("file.sgi"));
  std::string piped = file("piped.sgi");
  FILE* pipe = popen(("cat > " + piped).c_str(), "w");
  ASSERT_EQ(WriteIRIS(pipe, image.get()), 0);
  pclose(pipe);
  EXPECT_EQ(readFile(piped), alone);
}

// A stream that already holds bytes gets the file after them, whether it is open for update at
// its end or open for appending (where every write lands at the end).
TEST_F(IrisFiles, WritesAfterWhatTheStreamHolds) {
  setQuiet_DAXO();
  ImageHolder image(patternImage(PPM, RGB, 3, kRows, kCols, sample));
  Bytes expected = bytesOf("held before");
  append(&expected, writtenToNewFile(image.get(), file("alone.sgi")));
  for (const char* mode : {"r+b", "ab"}) {
    SCOPED_TRACE(mode);
    std::string path = file("after.sgi");
    writeFile(path, "held before");
    FILE* stream = std::fopen(path.c_str(), mode);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fseek(stream, 0, SEEK_END), 0);
    ASSERT_EQ(WriteIRIS(stream, image.get()), 0);
    std::fclose(stream);
    EXPECT_EQ(readFile(path), expected);
  }
}

}  // namespace
}  // namespace formats_test
