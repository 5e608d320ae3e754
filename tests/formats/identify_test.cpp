// Identification of files by magic number, size and extension, and of streams by magic number;
// the path helpers of the dispatchers.
#include <cstring>

#include "helpers.h"

namespace formats_test {
namespace {

// Runs the format detectors and path helpers over tables of small cases, where a format code of -1
// stands for "not recognised". A file case is written into a scratch directory under a chosen name
// and only its path goes to the detector, so contents, length and extension can all decide. A
// stream case goes through a temporary stream, and the value read and the final stream position
// are checked as well as the format. Messages on standard error are part of the expected result in
// several tests. The last tests call the name and table helpers directly.
struct FileCase {
  const char* label;
  // The name is a test input too, because its extension counts when the contents settle nothing.
  // "a.dat" has an extension without a rule, so those cases rest on the contents alone.
  const char* name;
  Bytes content;
  int expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label when it
// describes a parameter, instead of a dump of the struct's bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.label; }

// Builds contents that bytesOf can not: a string literal passed there ends at its first zero byte,
// which would cut the TIFF header 'M', 'M', 0, 42 to two bytes. Taking ints lets character
// constants and values above 127 share one list.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<unsigned char>(v));
  return out;
}

// ScratchDir already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class GetFormat : public ScratchDir, public ::testing::WithParamInterface<FileCase> {};

TEST_P(GetFormat, IdentifiesFile) {
  const FileCase& c = GetParam();
  std::string path = file(c.name);
  writeFile(path, c.content);
  EXPECT_EQ(getFormat_DAXO(path.c_str()), c.expected);
}

// Some rows guard the order and width of the rules. A PPM named "a.eps" stays PPM, so contents win
// over the extension; "ZON2" also begins with "ZON" and must not be taken for the shorter magic.
// JPEG needs a third byte 0xFF, while its fourth may vary (0xE0, 0xE1 and 0xDB here).
INSTANTIATE_TEST_SUITE_P(
    MagicRules, GetFormat,
    ::testing::Values(
        FileCase{"plain_pbm", "a.dat", bytesOf("P1\n1 1\n0\n"), PBM},
        FileCase{"raw_pbm", "a.dat", bytesOf("P4\n1 1\n\x80"), PBM},
        FileCase{"plain_pgm", "a.dat", bytesOf("P2 1 1 9 3"), PGM},
        FileCase{"raw_pgm", "a.dat", bytesOf("P5 1 1 255 x"), PGM},
        FileCase{"plain_ppm", "a.dat", bytesOf("P3 1 1 9 1 2 3"), PPM},
        FileCase{"raw_ppm_named_eps", "a.eps", bytesOf("P6 1 1 255 abc"), PPM},
        FileCase{"eps", "a.dat", bytesOf("%!PS-Adobe-2.0 EPSF"), EPS},
        FileCase{"tiff_big_endian", "a.dat", B({'M', 'M', 0, 42}), TIF},
        FileCase{"tiff_little_endian", "a.dat", B({'I', 'I', 42, 0}), TIF},
        FileCase{"vq", "a.dat", bytesOf("vq0000"), VQ},
        FileCase{"gif87a", "a.dat", bytesOf("GIF87a...."), GIF},
        FileCase{"gif89a", "a.dat", bytesOf("GIF89a...."), GIF},
        FileCase{"gif_other_version", "a.dat", bytesOf("GIF88a...."), -1},
        FileCase{"sun_raster", "a.dat", B({0x59, 0xA6, 0x6A, 0x95, 0, 0}), RAS},
        FileCase{"itex", "a.dat", bytesOf("IM...."), ITX},
        FileCase{"iris", "a.dat", B({0x01, 0xDA, 1, 1}), IRIS},
        FileCase{"iris_swapped", "a.dat", B({0xDA, 0x01, 1, 1}), IRIS},
        FileCase{"zum", "a.dat", bytesOf("ZuM...."), ZUM},
        FileCase{"btc", "a.dat", bytesOf("btc..."), BTC},
        FileCase{"glr", "a.dat", bytesOf("glr..."), GLR},
        FileCase{"huf", "a.dat", bytesOf("huf..."), HUF},
        FileCase{"fra", "a.dat", bytesOf("fra..."), FRA},
        FileCase{"brc", "a.dat", bytesOf("brc..."), BRC},
        FileCase{"btc2", "a.dat", bytesOf("b2tc.."), BTC2},
        FileCase{"btc3", "a.dat", bytesOf("b3tc.."), BTC3},
        FileCase{"dpcm", "a.dat", bytesOf("dpcm.."), DPC},
        FileCase{"zon2_before_zon", "a.dat", bytesOf("ZON2.."), ZON2},
        FileCase{"zon", "a.dat", bytesOf("ZONx.."), ZON},
        FileCase{"zvl", "a.dat", bytesOf("ZVL..."), ZVL},
        FileCase{"jpeg_app0", "a.dat", B({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}), JPG},
        FileCase{"jpeg_exif_app1", "a.dat", B({0xFF, 0xD8, 0xFF, 0xE1, 0, 16}), JPG},
        FileCase{"jpeg_tables_first", "a.dat", B({0xFF, 0xD8, 0xFF, 0xDB, 0, 67}), JPG},
        FileCase{"jpeg_start_only", "a.dat", B({0xFF, 0xD8, 0x00}), -1},
        FileCase{"nothing_known", "a.dat", bytesOf("hello world, no magic"), -1}),
    [](const auto& info) { return std::string(info.param.label); });

// Files shorter than the 20-byte header are judged by the bytes they have.
INSTANTIATE_TEST_SUITE_P(
    ShortFiles, GetFormat,
    ::testing::Values(FileCase{"empty", "a.dat", Bytes{}, -1},
                      FileCase{"one_byte_p", "a.dat", bytesOf("P"), -1},
                      FileCase{"two_bytes_p5", "a.dat", bytesOf("P5"), PGM},
                      FileCase{"truncated_gif_magic", "a.dat", bytesOf("GIF89"), -1},
                      FileCase{"truncated_raster_magic", "a.dat", B({0x59, 0xA6, 0x6A}), -1},
                      FileCase{"truncated_jpeg_magic", "a.dat", B({0xFF, 0xD8}), -1},
                      FileCase{"three_bytes_zon", "a.dat", bytesOf("ZON"), ZON},
                      FileCase{"short_zeros", "a.dat", Bytes(10, 0), -1},
                      FileCase{"short_with_extension", "a.EPS", bytesOf("x"), EPS}),
    [](const auto& info) { return std::string(info.param.label); });

// With no magic in the contents, the text after the last dot decides, whatever its case. Three
// letters are enough to match, so "epsf" counts as EPS while "ep" does not, and "a.eps.txt" is
// judged by "txt".
INSTANTIATE_TEST_SUITE_P(
    Extensions, GetFormat,
    ::testing::Values(FileCase{"eps_upper", "a.EPS", bytesOf("no magic here"), EPS},
                      FileCase{"eps_mixed", "a.ePs", bytesOf("no magic here"), EPS},
                      FileCase{"eps_first_three", "a.epsf", bytesOf("no magic here"), EPS},
                      FileCase{"ep_too_short", "a.ep", bytesOf("no magic here"), -1},
                      FileCase{"ccc", "a.CCC", bytesOf("no magic here"), CCC},
                      FileCase{"bin", "a.bin", bytesOf("no magic here"), BIN},
                      FileCase{"pic", "a.PIC", bytesOf("no magic here"), BIN},
                      FileCase{"glr", "a.Glr", bytesOf("no magic here"), GLR},
                      FileCase{"brc", "a.brc", bytesOf("no magic here"), BRC},
                      FileCase{"huf", "a.HUF", bytesOf("no magic here"), HUF},
                      FileCase{"pgm_has_no_rule", "a.pgm", bytesOf("no magic here"), -1},
                      FileCase{"jpg_has_no_rule", "a.jpg", bytesOf("no magic here"), -1},
                      FileCase{"last_dot_wins", "a.eps.txt", bytesOf("no magic here"), -1},
                      FileCase{"no_dot", "eps", bytesOf("no magic here"), -1}),
    [](const auto& info) { return std::string(info.param.label); });

// The absent file is named .eps on purpose: an existing file without magic would get EPS from that
// name, so -1 shows that the extension is not used when there is no file.
TEST_F(ScratchDir, MissingFileIsUnknownWithoutMessage) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(getFormat_DAXO(file("absent.eps").c_str()), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Header that matches no magic rule, announcing 16 x 8 pixels of 3 bands (408 bytes in all).
Bytes safvrHeader(int byte7, int byte4 = 0) {
  Bytes h(20, 0);
  h[0] = 'S';
  h[4] = static_cast<unsigned char>(byte4);
  // Byte 7 selects the band count the size is checked against: 1 goes with three bands, 16 * 8 * 3
  // + 24 = 408 bytes, and 0 with one band, 16 * 8 + 24 = 152. The value 2 is refused even at 408
  // bytes.
  h[7] = static_cast<unsigned char>(byte7);
  h[15] = 0x10;
  h[19] = 0x08;
  return h;
}

TEST_F(ScratchDir, SafvrIsIdentifiedByItsExactSize) {
  struct Case {
    const char* label;
    int byte7, byte4;
    // Size of the whole file, header included.
    size_t size;
    bool safvr;
  } cases[] = {
      {"colour, exact size", 1, 0, 408, true},
      {"colour, one byte short", 1, 0, 407, false},
      {"colour, one byte more", 1, 0, 409, false},
      {"gray, exact size", 0, 0, 16 * 8 + 24, true},
      {"gray header, colour size", 0, 0, 408, false},
      {"band code 2", 2, 0, 408, false},
      {"non-zero byte 4", 1, 1, 408, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes content = safvrHeader(c.byte7, c.byte4);
    // Every size here exceeds the 20 header bytes, so resize only appends filler and leaves the
    // header as built.
    content.resize(c.size, 7);
    std::string path = file("picture.dat");
    // The same path serves each case; opening it for output truncates it, so the 407-byte case
    // keeps nothing of the 408-byte file before it.
    writeFile(path, content);
    ::testing::internal::CaptureStderr();
    int format = getFormat_DAXO(path.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(format, c.safvr ? SAFVR : -1);
    // A refused candidate must also stay silent, since the message belongs to the accepted sizes
    // only.
    EXPECT_EQ(err, c.safvr ? "Found SAFVR Image\n" : "");
  }
}

// The header announces 408 bytes but the file has 100, so the size rule fails and ".bin" gives the
// answer.
TEST_F(ScratchDir, SafvrSizeMismatchFallsBackToTheExtension) {
  Bytes content = safvrHeader(1);
  content.resize(100, 0);
  std::string path = file("picture.bin");
  writeFile(path, content);
  EXPECT_EQ(getFormat_DAXO(path.c_str()), BIN);
}

struct StreamCase {
  const char* label;
  Bytes content;
  int format;
  // The bytes read so far, first byte highest: 'P' then '5' gives 0x5035. Unsigned, because a
  // value such as 0xFFD8FFE0 does not fit a 32-bit int.
  unsigned magic;
  // Stream position expected after the call, which is the number of bytes taken from the start.
  size_t consumed;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

class GetMagic : public ::testing::TestWithParam<StreamCase> {};

TEST_P(GetMagic, ReadsOnlyTheMagicBytes) {
  const StreamCase& c = GetParam();
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  // The data pointer of an empty vector may be null, so fwrite is skipped for the empty case.
  if (!c.content.empty()) std::fwrite(c.content.data(), 1, c.content.size(), stream);
  // Besides returning to the start, this is the positioning call C requires between writing and
  // reading on one update stream.
  std::rewind(stream);
  // A starting value that no case expects, so a call that leaves the output unset is noticed, even
  // for the empty stream, which must give 0.
  int magic = -7;
  ::testing::internal::CaptureStderr();
  int format = DAXOgetmagic("-", &magic, stream);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(format, c.format);
  EXPECT_EQ(static_cast<unsigned>(magic), c.magic);
  // ftell reports the logical position, so bytes that stdio has merely buffered ahead do not count
  // as consumed.
  EXPECT_EQ(static_cast<size_t>(std::ftell(stream)), c.consumed);
  // Both bytes must be equal, "II" or "MM"; this keeps the ITEX magic "IM", which also starts with
  // 'I', out of the TIFF message.
  bool tiff = c.content.size() >= 2 && (c.content[0] == 'I' || c.content[0] == 'M') && c.content[0] == c.content[1];
  EXPECT_EQ(err, tiff ? "DAXOgetmagic: can not read TIFF file from \"stdin\"... sorry.\n" : "");
  std::fclose(stream);
}

// Reading stops as soon as the bytes decide: after one for a leading zero, two for "P5", three for
// "GIF", and at most four. "xP5abc" therefore ends at 0x78503561 with "bc" unread, and a magic
// later in the stream is not searched for.
INSTANTIATE_TEST_SUITE_P(
    Magic, GetMagic,
    ::testing::Values(StreamCase{"p5", bytesOf("P5 2 2"), PGM, 0x5035, 2},
                      StreamCase{"p2", bytesOf("P2 2 2"), PGM, 0x5032, 2},
                      StreamCase{"p6", bytesOf("P6 2 2"), PPM, 0x5036, 2},
                      StreamCase{"p3", bytesOf("P3 2 2"), PPM, 0x5033, 2},
                      StreamCase{"p1", bytesOf("P1 2 2"), PBM, 0x5031, 2},
                      StreamCase{"p4", bytesOf("P4 2 2"), PBM, 0x5034, 2},
                      StreamCase{"eps", bytesOf("%!PS"), EPS, 0x2521, 2},
                      StreamCase{"itex", bytesOf("IMxx"), ITX, 0x494D, 2},
                      StreamCase{"gif", bytesOf("GIF89a"), GIF, 0x474946, 3},
                      StreamCase{"zum", bytesOf("ZuM0"), ZUM, 0x5A754D, 3},
                      StreamCase{"sun_raster", B({0x59, 0xA6, 0x6A, 0x95, 1}), RAS, 0x59A66A95u, 4},
                      StreamCase{"zero_first_byte", B({0, 'P', '5'}), CCC, 0, 1},
                      StreamCase{"tiff_little", B({'I', 'I', 42, 0}), -1, 0x4949, 2},
                      StreamCase{"tiff_big", B({'M', 'M', 0, 42}), -1, 0x4D4D, 2},
                      StreamCase{"magic_not_at_start", bytesOf("xP5abc"), -1, 0x78503561u, 4},
                      StreamCase{"jpeg_is_not_a_stream_format", B({0xFF, 0xD8, 0xFF, 0xE0, 0}), -1, 0xFFD8FFE0u, 4},
                      StreamCase{"ends_early", bytesOf("P"), -1, 0x50, 1},
                      StreamCase{"empty", Bytes{}, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// The new extension is passed with its dot. Only the last one is replaced, so "picture.tar.gz"
// becomes "picture.tar.pgm", and a name without any gets it appended.
TEST(ReplaceExtension, ReplacesTheLastExtensionOfTheName) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"out.ppm", ".pbm", "out.pbm"},
      {"picture.tar.gz", ".pgm", "picture.tar.pgm"},
      {"noext", ".ppm", "noext.ppm"},
      {"dir/out.jpg", ".pgm", "dir/out.pgm"},
      // A dot in a directory name is not the name's extension.
      {"./pictures/out", ".pbm", "./pictures/out.pbm"},
      {"run.v2/out", ".pgm", "run.v2/out.pgm"},
  };
  for (const Case& c : cases) {
    char* result = replaceExtension_DAXO(c.path, c.extension);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, c.expected) << c.path;
    // The result is a separate allocation owned by the caller and released with free.
    std::free(result);
  }
}

TEST(CodecOutputName, EmptyDirectoryMeansTheCurrentDirectory) {
  // The first expected name depends on this global's starting value, so the test stops here if
  // something has changed it.
  ASSERT_STREQ(codecDirectory_DAXO, "");
  char* name = codecOutputName_DAXO("out/picture", BTC2);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "out/picture__btc2");
  std::free(name);

  const char* saved = codecDirectory_DAXO;
  codecDirectory_DAXO = "/var/codecs";
  name = codecOutputName_DAXO("picture", JPG);
  // Restored straight after the call and before the next ASSERT, which returns from the test on
  // failure and would otherwise leave the changed directory to later tests in the process.
  codecDirectory_DAXO = saved;
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "/var/codecs/picture__jpg");
  std::free(name);

  EXPECT_EQ(codecOutputName_DAXO("picture", PPM), nullptr);  // no codec extension
}

TEST(FormatTable, SupportBitsAndCodecFormats) {
  // Indexed by the format code itself, so the entries must stay in the order of the codes, and the
  // twelve of them reach code 11 at most. Each value is a sum of the bits 1, 2 and 4; 7 has all
  // three set.
  const int support[] = {1, 2, 4, 2, 7, 4, 7, 2, 7, 4, 7, 7};
  for (int f = PBM; f <= ZUM; ++f) EXPECT_EQ(formatSupport_DAXO(f), support[f]) << imageFormatName(f);
  EXPECT_EQ(formatSupport_DAXO(-1), 0);
  EXPECT_EQ(formatSupport_DAXO(kImageFormatCount), 0);

  // Starts at -1 and includes kImageFormatCount, so the codes just outside the table are checked
  // to be no codec formats.
  for (int f = -1; f <= kImageFormatCount; ++f) {
    // The ranges depend on the numeric order of the codes: a format inserted between GLR and ZVL,
    // or between BTC2 and ZON2, would be expected to be a codec format.
    bool codec = (f >= GLR && f <= ZVL) || (f >= BTC2 && f <= ZON2) || f == FRA || f == VQ;
    EXPECT_EQ(isCodecFormat_DAXO(f), codec ? 1 : 0) << f;
  }
}

}  // namespace
}  // namespace formats_test
