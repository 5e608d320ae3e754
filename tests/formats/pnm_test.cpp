// PBM, PGM and PPM reading and writing, checked against files made by hand and by the netpbm
// tools, and the fatal errors of malformed input.
#include <csetjmp>
#include <sstream>

#include "helpers.h"

namespace formats_test {
namespace {

// Samples of a plain file's raster, header skipped ("P2\n3 2\n255\n..." style without comments).
std::vector<int> plainSamples(const std::string& text, int headerNumbers) {
  // The magic number decides how the raster is split, so it is read first; the header numbers
  // after it are then read and dropped. The caller passes 2 for a bitmap (width, height) and 3 for
  // the other kinds, which also carry a maxval.
  std::istringstream in(text);
  std::string magic;
  in >> magic;
  int skip;
  for (int i = 0; i < headerNumbers; ++i) in >> skip;
  std::vector<int> samples;
  if (magic == "P1") {
    // Plain bitmaps may write their digits without spaces between them, so they are taken one
    // character at a time. Read as integers, a row such as 0110 would become a single number.
    char c;
    while (in >> c) samples.push_back(c - '0');
  } else {
    int v;
    while (in >> v) samples.push_back(v);
  }
  return samples;
}

// The same 4 x 10 picture as a plain file of each kind; 10 columns make raw bitmaps pad rows.
struct Kind {
  const char* label;
  const char* magic;
  int bands;
  // The image_format and, below it, the color_space that the reader must report for this kind.
  int format;
  int space;
  // The largest sample in the file. The value 1 also marks the bitmap, whose header has no maxval
  // and whose samples are inverted in memory.
  int maxval;
};
const Kind kKinds[] = {
    {"pbm", "P1", 1, PBM, BINARY, 1},
    {"pgm", "P2", 1, PGM, GRAY_SCALE, 200},
    {"ppm", "P3", 3, PPM, RGB, 255},
};
// In a raw bitmap, 10 columns take two bytes per row, the second with six padding bits.
constexpr int kRows = 4, kCols = 10;

// File sample for band b, row r and column c. For the bitmap r * 3 drops out of the remainder, so
// columns 0, 3, 6 and 9 are black in every row. The other kinds wrap at maxval + 1 to stay legal:
// band 2, row 3, column 9 of the pixmap gives 140 + 111 + 99 = 350, and 350 % 256 = 94.
int sampleOf(const Kind& k, int b, int r, int c) {
  if (k.bands == 1 && k.maxval == 1) return (r * 3 + c) % 3 == 0 ? 1 : 0;  // 1 is black
  return (b * 70 + r * 37 + c * 11) % (k.maxval + 1);
}

std::string plainFile(const Kind& k) {
  std::ostringstream out;
  out << k.magic << "\n# made by the test\n" << kCols << " " << kRows << "\n";
  // A P1 header ends after the height; a maxval written here would be taken for raster data.
  if (k.maxval != 1) out << k.maxval << "\n";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c)
      for (int b = 0; b < k.bands; ++b) out << sampleOf(k, b, r, c) << " ";
    out << "\n";
  }
  return out.str();
}

// What the reader must make of a sample.
int bandValue(const Kind& k, int sample) {
  // The bitmap changes polarity on its way in: black is 1 in the file but 0 in the band, and white
  // is 0 in the file but 255 in the band. Other samples pass unchanged, even with a maxval of 200.
  if (k.maxval == 1) return sample == 1 ? 0 : 255;
  return sample;
}

class PnmFiles : public ScratchDir {};

// The plain file is written by hand and pnmtopnm makes the raw one from it, so both must load as
// the same image. That checks the two decoders against a single set of expected samples.
TEST_F(PnmFiles, ReadsPlainAndRawFilesOfTheNetpbmTools) {
  REQUIRE_TOOL(pnmtopnm, "pnmtopnm");
  setQuiet_DAXO();
  for (const Kind& k : kKinds) {
    std::string plain = file(std::string("plain.") + k.label);
    writeFile(plain, plainFile(k));
    std::string raw = file(std::string("raw.") + k.label);
    int status = 0;
    run(pnmtopnm + " " + plain + " > " + raw, &status);
    // Without this check a failed conversion would show up later as a confusing read error on the
    // raw file.
    ASSERT_EQ(status, 0);
    for (const std::string& path : {plain, raw}) {
      SCOPED_TRACE(path);
      ImageHolder image(read_Image(path.c_str(), 0));
      ASSERT_NE(image.get(), nullptr);
      EXPECT_EQ(image->image_format, k.format);
      EXPECT_EQ(image->color_space, k.space);
      // The band count and dimensions are asserted, not just expected, because the loops below
      // index the image by the constants of the test.
      ASSERT_EQ(image->bands, static_cast<uint32_t>(k.bands));
      ASSERT_EQ(image->image_ptr[0]->rows, static_cast<uint32_t>(kRows));
      ASSERT_EQ(image->image_ptr[0]->cols, static_cast<uint32_t>(kCols));
      EXPECT_EQ(image->image_ptr[0]->data_type, DAXO_BYTE);
      for (int b = 0; b < k.bands; ++b)
        for (int r = 0; r < kRows; ++r)
          for (int c = 0; c < kCols; ++c)
            ASSERT_EQ(image->image_ptr[b]->real_rows[r][c], bandValue(k, sampleOf(k, b, r, c)))
                << "band " << b << " row " << r << " col " << c;
    }
  }
}

// The opposite direction: our writer makes raw files and pnmtoplainpnm turns them into text, so
// the raster is judged by a decoder other than our own reader.
TEST_F(PnmFiles, WrittenFilesReadBackThroughTheNetpbmTools) {
  REQUIRE_TOOL(plain, "pnmtoplainpnm");
  struct Case {
    const char* label;
    int space;
    int bands;
    int format;
    const char* header;
  } cases[] = {
      {"bitmap", BINARY, 1, PBM, "P4\n10 4\n"},
      {"graymap", GRAY_SCALE, 1, PGM, "P5\n10 4\n255\n"},
      {"pixmap", RGB, 3, PPM, "P6\n10 4\n255\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Samples as the image holds them, so in the bitmap 0 is black and 255 is white. The pattern
    // depends on r + col, which makes neighbouring rows differ.
    auto sample = [&](int b, int r, int col) {
      return c.space == BINARY ? ((r + col) % 3 == 0 ? 0 : 255) : (b * 80 + r * 50 + col * 7) % 256;
    };
    Image* image = patternImage(c.format, c.space, c.bands, kRows, kCols, sample);
    std::string path = file(std::string("out.") + c.label);
    ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, c.format, 0), 1);

    Bytes bytes = readFile(path);
    std::string header(c.header);
    ASSERT_GE(bytes.size(), header.size());
    // The header is compared byte for byte, since the tool would also accept other spacing or
    // comments.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(header.size())), header);

    int status = 0;
    // Two header numbers are skipped for a bitmap, three for the others, to match what the tool
    // prints before the raster.
    std::vector<int> samples = plainSamples(run(plain + " " + path, &status), c.space == BINARY ? 2 : 3);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(samples.size(), static_cast<size_t>(kRows * kCols * c.bands));
    size_t i = 0;
    for (int r = 0; r < kRows; ++r)
      for (int col = 0; col < kCols; ++col)
        for (int b = 0; b < c.bands; ++b, ++i) {
          int expected = sample(b, r, col);
          if (c.space == BINARY) expected = expected == 0 ? 1 : 0;  // band 0 is a black bit
          ASSERT_EQ(samples[i], expected) << "row " << r << " col " << col;
        }
  }
}

TEST_F(PnmFiles, BitmapRowsArePackedAndKeepTheirBits) {
  // Band values 0 (black), 1 and 255 (both white) in a 2 x 10 bitmap.
  std::vector<int> values = {0, 1, 255, 0, 0, 1, 1, 1, 1, 0,
                             255, 0, 255, 0, 255, 0, 255, 0, 255, 0};
  Image* image = makeImage(PBM, BINARY, 2, 10, {values});
  std::string path = file("bits.pbm");
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, PBM, 0), 1);
  const Bytes expected = {'P', '4', '\n', '1', '0', ' ', '2', '\n',
                          0x98, 0x40,   // 1001 1000, 01 then six zero bits
                          0x55, 0x40};  // 0101 0101, 01
  EXPECT_EQ(readFile(path), expected);

  setQuiet_DAXO();
  ImageHolder back(read_Image(path.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  std::vector<int> normalised;
  // One bit per pixel can't tell 1 from 255, so every non-zero value comes back as 255.
  for (int v : values) normalised.push_back(v == 0 ? 0 : 255);
  EXPECT_EQ(band(back.get(), 0), normalised);
}

// A file with maxval 15 keeps its samples 0 to 15 in memory, and the writer then declares 255
// without scaling them up. The sample 15, white in the input, is therefore still the number 15 in
// the output, where it is nearly black.
TEST_F(PnmFiles, SamplesAreNotRescaledByTheMaxval) {
  std::string text = "P2\n4 4\n15\n";
  std::vector<int> samples;
  for (int i = 0; i < 16; ++i) {
    samples.push_back(i);
    text += std::to_string(i) + " ";
  }
  std::string path = file("small.pgm");
  writeFile(path, text);
  setQuiet_DAXO();
  Image* image = read_Image(path.c_str(), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(band(image, 0), samples);

  std::string out = file("small_out.pgm");
  ASSERT_EQ(DAXOwriteimage(image, out.c_str(), 0, 0, PGM, 0), 1);
  Bytes expected = bytesOf("P5\n4 4\n255\n");
  for (int s : samples) expected.push_back(static_cast<unsigned char>(s));
  EXPECT_EQ(readFile(out), expected);
}

TEST_F(PnmFiles, PlainPixmapWithCommentsIsWrittenRaw) {
  std::string path = file("comments.ppm");
  // Comments stand both on lines of their own and after the height on the same line, and the
  // pixels are separated by two spaces, so the header and sample parsing must skip all of these.
  writeFile(path, "P3\n# a comment\n2 1 # width and height\n# another\n255\n1 2 3  250 251 252\n");
  setQuiet_DAXO();
  Image* image = read_Image(path.c_str(), 0);
  ASSERT_NE(image, nullptr);
  std::string out = file("comments_out.ppm");
  ASSERT_EQ(DAXOwriteimage(image, out.c_str(), 0, 0, PPM, 0), 1);
  Bytes expected = bytesOf("P6\n2 1\n255\n");
  for (int v : {1, 2, 3, 250, 251, 252}) expected.push_back(static_cast<unsigned char>(v));
  EXPECT_EQ(readFile(out), expected);
}

TEST_F(PnmFiles, LoadingMessagesGiveRowsFirst) {
  std::string path = file("msg.pgm");
  // A single space separates the maxval from the raster, and the letters a to f are the six
  // samples. The header gives the width first, so 3 2 means two rows of three columns, which the
  // message reports as 2x3.
  writeFile(path, "P5 3 2 255 abcdef");
  ::testing::internal::CaptureStderr();
  ImageHolder image(read_Image(path.c_str(), 0));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(image.get(), nullptr);
  EXPECT_NE(err.find("pnmtodaxo: loading 2x3 Portable Graymap(PGM) - " + path + ".\n"
                     "pnmtodaxo: 8 bits per sample.\npnmtodaxo: 1 sample per pixel.\n"),
            std::string::npos)
      << err;
}

TEST_F(PnmFiles, WriterMessagesOnlyWhenVerbose) {
  for (int verbose : {0, 1}) {
    // A new image is made for each pass, so the second write does not depend on what the first did
    // with its image.
    Image* image = patternImage(PPM, RGB, 3, 2, 3, [](int, int, int) { return 9; });
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(DAXOwriteimage(image, file("v.ppm").c_str(), 0, 0, PPM, verbose), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (verbose)
      EXPECT_NE(err.find("daxotopnm: writing 2x3 Portable Pixmap(PPM) - " + file("v.ppm") +
                         ".\ndaxotopnm: 8 bits per sample.\ndaxotopnm: 3 samples per pixel/RGB interleaved.\n"),
                std::string::npos)
          << err;
    else
      EXPECT_EQ(err, "");
  }
}

TEST_F(PnmFiles, KindFollowsTheColourSpaceNotTheFormatAsked) {
  // With b * 10 + c the two pixels are 0, 10, 20 and 1, 11, 21, so the expected bytes show both
  // the P6 kind and the interleaving, although PGM is asked for.
  Image* image = patternImage(PPM, RGB, 3, 1, 2, [](int b, int, int c) { return b * 10 + c; });
  std::string path = file("asked_pgm.pgm");
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, PGM, 0), 1);
  EXPECT_EQ(readFile(path), (Bytes{'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 0, 10, 20, 1, 11, 21}));
}

TEST_F(PnmFiles, OtherColourSpacesWriteNothing) {
  Image* image = patternImage(PPM, HSV, 3, 2, 2, [](int, int, int) { return 1; });
  std::string path = file("hsv.ppm");
  ::testing::internal::CaptureStderr();
  // The call still returns 1 for a colour space it can't write; the message and the empty output
  // are the signs that nothing was stored.
  EXPECT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, PPM, 0), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "daxotopnm: You've done it now!\n");
  EXPECT_TRUE(readFile(path).empty());
}

TEST_F(PnmFiles, RgbImageWithoutThreeBandsIsRefused) {
  // The image claims to be RGB but has one band. The holder keeps ownership here because daxotopnm
  // is called directly, unlike the tests that hand a bare pointer to DAXOwriteimage.
  ImageHolder image(patternImage(PPM, RGB, 1, 2, 2, [](int, int, int) { return 1; }));
  std::string path = file("short.ppm");
  FILE* out = std::fopen(path.c_str(), "wb");
  ::testing::internal::CaptureStderr();
  daxotopnm(image.get(), path.c_str(), out, 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The stream is closed before the file is examined, so any bytes still in its buffer would reach
  // the file and fail the check.
  std::fclose(out);
  EXPECT_NE(err.find("RGB image needs 3 bands"), std::string::npos) << err;
  EXPECT_TRUE(readFile(path).empty());
}

TEST_F(PnmFiles, WiderBandTypesAreConvertedToBytes) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 1, 4, DAXO_FLOAT, REAL);
  float* row = elementRow<float>(image->image_ptr[0], 0);
  // The four values cover rounding and both ends of the byte range: 10.4 becomes 10, 127.5 becomes
  // 128, 300 is held at 255 and -3 at 0. A half that lies above an even number is not tested.
  row[0] = 10.4f;
  row[1] = 127.5f;
  row[2] = 300.0f;
  row[3] = -3.0f;
  std::string path = file("float.pgm");
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, PGM, 0), 1);
  EXPECT_EQ(readFile(path), (Bytes{'P', '5', '\n', '4', ' ', '1', '\n', '2', '5', '5', '\n', 10, 128, 255, 0}));
}

// Reading from the standard input starts after the magic number the dispatcher took.
TEST_F(PnmFiles, StandardInputIsReadAfterItsMagicNumber) {
  Bytes content = bytesOf("P5\n2 2\n255\n");
  for (int v : {1, 2, 3, 4}) content.push_back(static_cast<unsigned char>(v));
  feedStandardInput(file("stdin.pgm"), content);
  ::testing::internal::CaptureStderr();
  ImageHolder image(read_Image("-", 0));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(image->image_format, PGM);
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_NE(err.find("loading 2x2 Portable Graymap(PGM) - Standard Input.\n"), std::string::npos) << err;

  // Called directly, the reader takes the magic code instead of reading it again.
  feedStandardInput(file("stdin.ppm"), bytesOf("\n1 1\n255\nxyz"));
  setQuiet_DAXO();
  // The code holds the two magic characters, P (0x50) in the high byte and 6 (0x36) in the low
  // one. The stream therefore starts at the newline behind them, and the one pixel puts x, y and z
  // in bands 0, 1 and 2.
  ImageHolder pixel(pnmtodaxo("Standard Input", stdin, 0x5036, 0));
  ASSERT_NE(pixel.get(), nullptr);
  EXPECT_EQ(band(pixel.get(), 0), std::vector<int>{'x'});
  EXPECT_EQ(band(pixel.get(), 2), std::vector<int>{'z'});
}

struct Malformed {
  const char* label;
  std::string content;
  // The text is a regular expression, hence [(] for a literal bracket and .* for the directory
  // before the file name. In the bad magic messages the number is made of the first two bytes:
  // hello gives 0x6865, the codes of h and e.
  const char* message;  // what the reader says after its name, as a pattern
};

// GoogleTest finds this function through the argument's type and prints the label in its reports
// instead of a dump of the object's bytes.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.label; }

class MalformedPnm : public ScratchDir, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedPnm, EndsTheProgramWithItsOwnMessage) {
  std::string path = file("bad.pnm");
  writeFile(path, GetParam().content);
  setQuiet_DAXO();
  // The reader ends the process, so it runs in a child whose exit status and error output are
  // checked here. The file is opened inside the statement and so belongs to the child. A magic
  // code of 0 makes the reader take the magic number from the file itself.
  EXPECT_EXIT(pnmtodaxo(path.c_str(), std::fopen(path.c_str(), "rb"), 0, 0), ::testing::ExitedWithCode(1),
              std::string("pnmtodaxo: ") + GetParam().message);
}

// The raw files that end early are refused from their size before any row is read: the
// message gives the bytes the header asks for, a bitmap row rounded up to whole bytes.
INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedPnm,
    ::testing::Values(
        Malformed{"bad_magic", "P7\n1 1\n255\n\x01", "bad magic number 0x5037"},
        Malformed{"not_pnm_at_all", "hello", "bad magic number 0x6865"},
        Malformed{"empty_file", "", "Error reading first byte of what is expected to be a Netpbm magic number"},
        Malformed{"missing_height", "P5\n2", "EOF / read error reading a byte"},
        Malformed{"letter_for_width", "P5\nx 2\n255\n", "junk in file where an unsigned integer should be"},
        Malformed{"maxval_256", std::string("P6\n1 1\n256\n") + std::string(6, '\x01'),
                  "maxval 256 of '.*bad.pnm' is above 255"},
        Malformed{"maxval_65535", std::string("P5\n1 1\n65535\n") + std::string(2, '\x01'),
                  "maxval 65535 of '.*bad.pnm' is above 255"},
        Malformed{"maxval_zero", "P2\n1 1\n0\n0\n", "maxval of input image is zero"},
        Malformed{"zero_columns", "P5\n0 2\n255\n", "'.*bad.pnm' has no pixels [(]0 columns, 2 rows[)]"},
        Malformed{"plain_bitmap_junk", "P1\n2 1\n0 2\n", "junk in file where bits should be"},
        Malformed{"plain_graymap_ends_early", "P2\n2 2\n255\n1 2 3", "EOF / read error reading a byte"},
        Malformed{"raw_pixmap_ends_early", std::string("P6\n2 2\n255\n") + std::string(11, '\x05'),
                  "'.*bad.pnm' ends too soon: 2 rows of 2 columns need at least 12 bytes of raster, the file has 11"},
        Malformed{"raw_bitmap_ends_early", "P4\n9 2\n\xff\xff\xff",
                  "'.*bad.pnm' ends too soon: 2 rows of 9 columns need at least 4 bytes of raster, the file has 3"},
        Malformed{"raw_bitmap_one_bit_past_a_byte", "P4\n17 1\n\xff\xff",
                  "'.*bad.pnm' ends too soon: 1 rows of 17 columns need at least 3 bytes of raster, the file has 2"},
        Malformed{"raw_graymap_far_too_short", "P5\n16000 16000\n255\n\x01",
                  "'.*bad.pnm' ends too soon: 16000 rows of 16000 columns need at least 256000000 bytes"},
        Malformed{"raw_graymap_sample_above_maxval", "P5\n2 1\n15\n\x05\xc8",
                  "sample value 200 of '.*bad.pnm' is greater than maxval [(]15[)]"},
        Malformed{"raw_pixmap_sample_above_maxval", "P6\n1 1\n100\n\x05\x06\x65",
                  "sample value 101 of '.*bad.pnm' is greater than maxval [(]100[)]"}),
    [](const auto& info) { return std::string(info.param.label); });

// Headers above the pixel limit are refused before anything is allocated from them, also on a
// pipe, where the file's size can not tell; a null result, not the end of the program.
TEST_F(PnmFiles, HeadersAboveThePixelLimitAreRefusedBeforeAllocating) {
  // The limit counts samples, not file bytes: a bitmap row of 2147483647 columns packs into
  // 268435456 bytes, which would just fit, yet it is refused. The last case is close to the edge:
  // 3 x 16384 x 5462 is 268468224, while 5461 rows would stay below 268435456.
  struct Case {
    const char* label;
    std::string content;
  } cases[] = {
      {"raw_bitmap_widest_row", "P4\n2147483647 1\n\xff"},
      {"raw_bitmap_widest_rows", "P4\n2147483647 2147483647\n\xff"},
      {"raw_graymap_widest_row", "P5\n2147483647 1\n255\n\x01"},
      {"huge_square", "P5\n2000000000 2000000000\n255\n\x01"},
      {"pixmap_just_above", "P6\n16384 5462\n255\n\x01"},  // 3 x 16384 x 5462 > 2^28
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file("wide.pnm");
    writeFile(path, c.content);
    ::testing::internal::CaptureStderr();
    // Unlike the malformed headers, this refusal returns to the caller, so no child process is
    // needed.
    EXPECT_EQ(read_Image(path.c_str(), 0), nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("<pnmtodaxo-error>: '" + path + "' announces"), std::string::npos) << err;
    EXPECT_NE(err.find("above the limit of 268435456 samples"), std::string::npos) << err;

    // The same bytes are then sent through a pipe, where the message names Standard Input in place
    // of a path.
    feedStandardInputThroughPipe(bytesOf(c.content));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_Image("-", 0), nullptr);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("'Standard Input' announces"), std::string::npos) << err;
  }
}

// The limit can be changed: the same header reads below it and is refused above it.
TEST_F(PnmFiles, PixelLimitCanBeChanged) {
  std::string path = file("small.ppm");
  // Three columns, two rows and three bands make 18 samples, so a limit of 17 refuses the file and
  // a limit of 18 accepts it: the limit itself is still allowed.
  writeFile(path, std::string("P6\n3 2\n255\n") + std::string(18, '\x09'));
  setQuiet_DAXO();
  // The setter returns the value it replaces. It is kept so that the limit can be put back, as it
  // would otherwise carry over into later tests in the process.
  const uint64_t previous = setPixelLimit_DAXO(17);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_Image(path.c_str(), 0), nullptr);
  // The refusal is reported even though quiet mode was set above.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("above the limit of 17 samples"), std::string::npos);
  setPixelLimit_DAXO(18);
  ImageHolder image(read_Image(path.c_str(), 0));
  // This is an expectation and not an assertion, so that a failure still reaches the line that
  // restores the limit.
  EXPECT_NE(image.get(), nullptr);
  EXPECT_EQ(setPixelLimit_DAXO(previous), 18u);
  EXPECT_EQ(pixelLimit_DAXO(), previous);
}

// Raw files are read and written in blocks of many rows: pictures of several blocks, with widths
// that leave a partial block at the end, keep every sample in both directions, and a sample above
// the maxval in the last row is still found.
TEST_F(PnmFiles, RawPicturesOfManyBlocksKeepEverySample) {
  struct Case {
    const char* label;
    int space, bands, format;
    uint32_t rows, cols;
  } cases[] = {
      {"graymap", GRAY_SCALE, 1, PGM, 700, 1001},
      {"pixmap", RGB, 3, PPM, 333, 517},
      {"one wide row", RGB, 3, PPM, 1, 100003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The r * col term makes the step from one row to the next depend on the column (51 + col), so
    // a row stored in the wrong place doesn't look like its neighbour shifted by a constant. The
    // bands differ by 80, which exposes swapped planes.
    auto sample = [](int b, uint32_t r, uint32_t col) { return static_cast<int>((b * 80 + r * 51 + col * 7 + r * col) % 256); };
    const std::string path = file("big.pnm");
    ASSERT_EQ(DAXOwriteimage(patternImage(c.format, c.space, c.bands, c.rows, c.cols, sample), path.c_str(), 0, 0,
                             c.format, 0), 1);
    const std::string header = std::string(c.bands == 3 ? "P6\n" : "P5\n") + std::to_string(c.cols) + " " +
                               std::to_string(c.rows) + "\n255\n";
    Bytes expected(header.begin(), header.end());
    // The expected raster is built in file order, row by row with the bands of each pixel
    // together, and the whole file is compared, so padding or a lost block at the end would also
    // fail.
    for (uint32_t r = 0; r < c.rows; ++r)
      for (uint32_t col = 0; col < c.cols; ++col)
        for (int b = 0; b < c.bands; ++b) expected.push_back(static_cast<unsigned char>(sample(b, r, col)));
    ASSERT_EQ(readFile(path), expected);

    ImageHolder back(read_Image(path.c_str(), 0));
    ASSERT_NE(back.get(), nullptr);
    for (int b = 0; b < c.bands; ++b)
      for (uint32_t r = 0; r < c.rows; ++r)
        for (uint32_t col = 0; col < c.cols; ++col)
          ASSERT_EQ(back->image_ptr[b]->real_rows[r][col], sample(b, r, col)) << "band " << b << " row " << r;
  }

  // 600 rows of 1000 samples at maxval 200; the last sample is 201.
  std::string content = "P5\n1000 600\n200\n" + std::string(600 * 1000 - 1, '\x07') + '\xC9';
  const std::string path = file("above.pgm");
  writeFile(path, content);
  setQuiet_DAXO();
  // All samples but the last are 7, so the message can come only from checking the raster to its
  // very end.
  EXPECT_EXIT(pnmtodaxo(path.c_str(), std::fopen(path.c_str(), "rb"), 0, 0), ::testing::ExitedWithCode(1),
              "sample value 201 .* is greater than maxval \\(200\\)");
  // The last byte is replaced by 1 and the length stays at 600000. The file now loads, which shows
  // that the sample alone caused the refusal, and the 1 must appear in row 599, column 999.
  content.pop_back();
  writeFile(path, content + "\x01");
  ImageHolder fine(read_Image(path.c_str(), 0));
  ASSERT_NE(fine.get(), nullptr);
  EXPECT_EQ(fine->image_ptr[0]->real_rows[599][999], 1);
}

// A pipe is read row by row into a buffer that grows with what arrives: every sample lands where
// it belongs, for each kind, and a pipe that ends early ends the program like a short file.
TEST_F(PnmFiles, RowsFromAPipeFillTheImage) {
  struct Case {
    const char* label;
    std::string content;
    // Expected values for each band, rows joined one after another. For the bitmap, 0xa0 starts
    // with the bits 101 and 0x40 with 010, so the rows become 0, 255, 0 and 255, 0, 255; the five
    // low bits of each byte are padding.
    std::vector<std::vector<int>> bands;
  } cases[] = {
      {"raw_pixmap", std::string("P6\n2 2\n255\n") + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12),
       {{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}}},
      {"plain_graymap", "P2\n3 1\n15\n0 7 15\n", {{0, 7, 15}}},
      {"raw_bitmap", "P4\n3 2\n\xa0\x40", {{0, 255, 0, 255, 0, 255}}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    feedStandardInputThroughPipe(bytesOf(c.content));
    ImageHolder image(read_Image("-", 0));
    ASSERT_NE(image.get(), nullptr);
    ASSERT_EQ(image->bands, c.bands.size());
    for (size_t b = 0; b < c.bands.size(); ++b) EXPECT_EQ(band(image.get(), static_cast<int>(b)), c.bands[b]) << b;
  }
  // Taller than the first growth step of the buffer (64 rows), so that it grows several times.
  std::string tall = "P5\n3 300\n255\n";
  std::vector<int> expected;
  for (int i = 0; i < 900; ++i) {
    // The values repeat after 251 samples, which is not a multiple of the 3-sample row or of the
    // 192 samples in 64 rows. Data moved by a row or by one growth step would therefore not match.
    tall += static_cast<char>(i % 251);
    expected.push_back(i % 251);
  }
  feedStandardInputThroughPipe(bytesOf(tall));
  ImageHolder image(read_Image("-", 0));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 0), expected);

  // The header announces 1000000 samples, well under the pixel limit, and two arrive. The failure
  // must therefore come from reading the rows. The pipe is set up inside the child, so the test's
  // own standard input is left alone.
  EXPECT_EXIT(
      {
        feedStandardInputThroughPipe(bytesOf("P5\n1000 1000\n255\n\x01\x02"));
        read_Image("-", 0);
      },
      ::testing::ExitedWithCode(1), "pnmtodaxo: ");
}

TEST_F(PnmFiles, MaxvalAboveByteRangeNamesTheLimit) {
  std::string path = file("deep.pgm");
  // The sample 5 would fit in a byte; the maxval of 1023 alone is refused. This goes through
  // read_Image, which here ends the program instead of returning null as it does for the pixel
  // limit.
  writeFile(path, "P2\n1 1\n1023\n5\n");
  EXPECT_EXIT(read_Image(path.c_str(), 0), ::testing::ExitedWithCode(1), "pnmtodaxo: .*255");
}

// An exit handler that comes back (as a test or a fuzzer installs) gets status 1, and libnetpbm's
// jump buffer is not left pointing into the abandoned reader.
jmp_buf gBackToTest;
// The status passed to the exit handler; -1 means that the handler has not run since the last
// reset.
int gStatus = -1;
// Stands in for the end of the program. It jumps to the latest setjmp on gBackToTest, so it may be
// installed only while the function that called setjmp is still running.
void comeBack(int status) {
  gStatus = status;
  longjmp(gBackToTest, 1);
}

TEST_F(PnmFiles, InterceptedFatalErrorsComeBackEveryTime) {
  std::string bad = file("bad.pgm");
  // Sixteen samples are announced and two are present, so the read must end in the fatal error.
  writeFile(bad, "P5\n4 4\n255\n\x01\x02");
  std::string good = file("good.pgm");
  writeFile(good, "P5\n1 1\n255\n\x07");
  setQuiet_DAXO();
  ExitHandler_DAXO previous = setExitHandler_DAXO(comeBack);
  // The second attempt shows that the first jump out of the reader left its error handling usable.
  for (int attempt = 0; attempt < 2; ++attempt) {
    gStatus = -1;
    // The stream is opened before setjmp and not changed afterwards, so its value is still defined
    // after the jump back and it can be closed below.
    FILE* stream = std::fopen(bad.c_str(), "rb");
    ::testing::internal::CaptureStderr();
    // setjmp returns 0 at first and the reader is called; after longjmp it returns 1, the block is
    // skipped and the test goes on with the captured output.
    if (setjmp(gBackToTest) == 0) {
      pnmtodaxo(bad.c_str(), stream, 0, 0);
      ADD_FAILURE() << "the reader returned from a truncated file";
    }
    ::testing::internal::GetCapturedStderr();
    // The abandoned reader has not closed its stream, so the test does it on every attempt.
    std::fclose(stream);
    EXPECT_EQ(gStatus, 1) << "attempt " << attempt;
  }
  // The old handler is put back before the next read, since a later fatal error must not jump into
  // this test after it has returned. The good file then shows that ordinary reading still works
  // after two interrupted ones.
  setExitHandler_DAXO(previous);
  ImageHolder image(read_Image(good.c_str(), 0));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 0), std::vector<int>{7});
}

}  // namespace
}  // namespace formats_test
