// TIFF reading and writing, checked against files made by the netpbm tools, ImageMagick and
// libtiff itself, and against what tifftopnm, ImageMagick and libtiff make of the files the
// library writes; the fatal errors of malformed files.
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <functional>
#include <sstream>

#include <netpbm/ppm.h>
#include <tiffio.h>

#include "helpers.h"
#include "core/cleanup.h"

namespace formats_test {
namespace {

// --- what the independent tools make of a file ---------------------------------------------------

// A plain PNM picture: samples row by row, bands interleaved (P1: 1 is black).
struct Plain {
  std::string magic;
  int cols = 0;
  int rows = 0;
  // Stays 1 when the text is P1, a format that carries no maxval of its own, so a bitmap can be
  // compared like a gray picture of depth 1.
  int maxval = 1;
  std::vector<int> samples;
};

// Reads tokens separated by white space, so the text must hold no comment lines: a '#' would stop
// the number extraction and leave the sizes at 0. Nothing is reported on short input. The samples
// simply end early, and the caller sees it when it compares them.
Plain parsePlain(const std::string& text) {
  Plain p;
  std::istringstream in(text);
  in >> p.magic >> p.cols >> p.rows;
  // P1 goes straight from the sizes to the samples. Reading a maxval there would swallow the first
  // of them.
  if (p.magic != "P1") in >> p.maxval;
  if (p.magic == "P1") {
    // Plain bitmaps may write their digits without spaces between them. Extracting single
    // characters skips white space, so "0110" and "0 1 1 0" both give four samples, where an int
    // would take 0110 as one number.
    char c;
    while (in >> c) p.samples.push_back(c - '0');
  } else {
    int v;
    while (in >> v) p.samples.push_back(v);
  }
  return p;
}

// What command (which writes a PNM picture on its standard output) decodes, in plain form.
Plain decodedBy(const std::string& command) {
  const std::string plain = tool("pnmtoplainpnm");
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function has
  // to return a Plain. A failure here is recorded and the run goes on.
  EXPECT_FALSE(plain.empty()) << "pnmtoplainpnm is not installed";
  int status = 0;
  Plain p = parsePlain(run(command + " 2>/dev/null | " + plain, &status));
  EXPECT_EQ(status, 0) << command;
  return p;
}

// The band values of an image, bands interleaved as in a PNM file.
std::vector<int> interleaved(const Image* image) {
  std::vector<int> out;
  // The sizes are taken from band 0 and used for every band.
  const Matrix* m = image->image_ptr[0];
  // Runs through the whole matrix from the start of row 0, which relies on the rows lying one
  // after the other in memory. With two pixels and three bands the result is r0 g0 b0 r1 g1 b1.
  for (uint32_t i = 0; i < m->rows * m->cols; ++i)
    for (uint32_t b = 0; b < image->bands; ++b) out.push_back(image->image_ptr[b]->real_rows[0][i]);
  return out;
}

// --- files made here by libtiff --------------------------------------------------------------------

struct Fixture {
  // The tests fill this struct with designated initializers, which C++ accepts only in the order
  // of declaration. Moving a field breaks those tables. Fields left out give an 8-bit, one-sample,
  // uncompressed picture whose 0 is black.
  uint32_t width = 0;
  uint32_t length = 0;
  uint16_t bits = 8;
  uint16_t samplesPerPixel = 1;
  int photometric = PHOTOMETRIC_MINISBLACK;  // -1: none
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  // Needs 3 x 2^bits entries, since libtiff copies 2^bits values from each of the three parts. One
  // bit takes 6 entries, ten bits take 3072.
  std::vector<uint16_t> colormap = {};  // red, then green, then blue entries; empty: none
  // Each row must hold at least the bytes libtiff computes for a scanline, because the length of
  // the vector is not passed on. Three samples of 4 bits are 12 bits, so 2 bytes.
  std::vector<Bytes> scanlines = {};    // row by row (separate planes: all rows of plane 0 first)
};

// Returns void so that the ASSERT macros can be used. A fatal failure leaves this function only,
// and the calling test carries on.
void writeFixture(const std::string& path, const Fixture& f) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, f.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, f.length);
  // Has to come before the colour map: libtiff works out from the depth how many entries to copy
  // when the map is set.
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, f.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, f.samplesPerPixel);
  if (f.photometric >= 0) TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, f.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, f.planar);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, f.compression);
  // The argument goes through a variable argument list and is read there as a 32-bit unsigned
  // value, hence the u. With two rows to a strip, the pictures of one or two rows used in these
  // tests take one strip per plane.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
  if (!f.colormap.empty()) {
    // Entries per colour. A map of 6 entries has n = 2, so red starts at entry 0, green at 2 and
    // blue at 4.
    const size_t n = f.colormap.size() / 3;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, f.colormap.data(), f.colormap.data() + n, f.colormap.data() + 2 * n);
  }
  const bool separate = f.planar == PLANARCONFIG_SEPARATE;
  for (size_t i = 0; i < f.scanlines.size(); ++i) {
    // A copy, since the fixture is const while libtiff takes a writable buffer and may rework the
    // row in place while encoding it.
    Bytes line = f.scanlines[i];
    // For separate planes the index counts through all rows of one plane before the next. With
    // length 2, scanline 3 is row 1 of plane 1 and scanline 4 is row 0 of plane 2. For interleaved
    // samples the sample argument stays 0.
    const uint32_t row = static_cast<uint32_t>(i % f.length);
    const uint16_t sample = separate ? static_cast<uint16_t>(i / f.length) : 0;
    // TIFFWriteScanline returns -1 on failure.
    ASSERT_GE(TIFFWriteScanline(tiff, line.data(), row, sample), 0);
  }
  // Closing writes the directory. Before this call the file can not be read back.
  TIFFClose(tiff);
}

// --- hand-made files for malformed input ------------------------------------------------------------

struct Entry {
  // One directory entry takes 12 bytes in the file: 2 for the tag, 2 for the type, 4 for the count
  // and 4 for the value.
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG
  uint32_t count;
  // A SHORT may be given here as a plain number: written as four little-endian bytes, its two
  // significant bytes come first, which is where TIFF expects an inline SHORT.
  uint32_t value;  // inline value; kStrip: the offset of the strip data
};
// A marker that tinyTiff replaces by the real offset, which depends on the number of entries. An
// entry can therefore not carry this number as its own value.
constexpr uint32_t kStrip = 0xFFFFFFFF;

// Appends the low size bytes of value, lowest first: 0x1234 with size 2 gives 34 12. Higher bytes
// are dropped without notice. The size must not exceed 4, or the shift would reach the width of
// the type.
void putLE(Bytes* out, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A little-endian TIFF of one directory (entries in tag order) and one strip.
Bytes tinyTiff(const std::vector<Entry>& entries, const Bytes& strip) {
  Bytes out = {'I', 'I', 42, 0};
  // The directory follows the 8-byte header at once.
  putLE(&out, 8, 4);
  putLE(&out, static_cast<uint32_t>(entries.size()), 2);
  // Header, entry count, the entries and the offset of the next directory come before the strip.
  // With the nine entries of a gray picture that is 8 + 2 + 108 + 4 = 122.
  const uint32_t stripOffset = static_cast<uint32_t>(8 + 2 + 12 * entries.size() + 4);
  for (const Entry& e : entries) {
    putLE(&out, e.tag, 2);
    putLE(&out, e.type, 2);
    putLE(&out, e.count, 4);
    // Values are always stored inline. An entry whose data takes more than four bytes would need
    // an offset to data that this function does not write.
    putLE(&out, e.value == kStrip ? stripOffset : e.value, 4);
  }
  // A next-directory offset of 0 ends the chain of directories.
  putLE(&out, 0, 4);
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

// A gray picture's directory: width x length, bits, samples, photometric (-1: left out),
// uncompressed, one strip of stripBytes.
std::vector<Entry> grayEntries(uint32_t width, uint32_t length, uint16_t bits, uint16_t samples, int photometric,
                               uint32_t stripBytes) {
  // badLzw changes the compression through index 3 of this list, so these four entries must stay
  // first and in this order.
  std::vector<Entry> e = {{256, 4, 1, width}, {257, 4, 1, length}, {258, 3, 1, bits}, {259, 3, 1, 1}};
  // Leaving the entry out altogether is what makes a file without a photometric tag. Writing 0
  // would be a valid value with a meaning of its own.
  if (photometric >= 0) e.push_back({262, 3, 1, static_cast<uint32_t>(photometric)});
  e.push_back({273, 4, 1, kStrip});
  e.push_back({277, 3, 1, samples});
  // The rows per strip equal the length, so the single strip stands for the whole picture.
  e.push_back({278, 4, 1, length});
  // Taken as given and not checked against the sizes, so a test can announce 4 x 4 samples and
  // store 5 bytes.
  e.push_back({279, 4, 1, stripBytes});
  return e;
}

// What libtiff finds in a file.
struct Tags {
  // A zero left in one of these means that the tag was not found, because TIFFGetField does not
  // touch its argument in that case.
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, fillOrder = 0, orientation = 0, planar = 0;
  uint16_t predictor = 0;  // 0: not in the file
  uint32_t group3Options = 0xFFFFFFFF;  // all ones: not in the file
  uint32_t width = 0, length = 0, rowsPerStrip = 0;
  std::string documentName, description;
  bool colormap = false;
  std::vector<uint16_t> red, green, blue;
  // Only strip 0 is kept. Tests that look at every pixel must make sure that all rows fall into
  // it.
  Bytes firstStrip;  // raw, as stored
};

// Opens the file with libtiff alone, so what the writer stored is judged without the library's own
// reader. When the file can not be opened, the defaults are returned with a recorded failure, and
// the caller's comparisons then fail instead of using a null handle.
Tags tagsOf(const std::string& path) {
  Tags t;
  TIFF* tiff = TIFFOpen(path.c_str(), "rc");  // strips as stored, large ones not cut up for reading
  EXPECT_NE(tiff, nullptr) << path;
  if (tiff == nullptr) return t;
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(tiff, TIFFTAG_FILLORDER, &t.fillOrder);
  TIFFGetField(tiff, TIFFTAG_ORIENTATION, &t.orientation);
  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &t.planar);
  // The predictor belongs to the codec. For a file whose compression has none, the call finds
  // nothing and the 0 stays.
  TIFFGetField(tiff, TIFFTAG_PREDICTOR, &t.predictor);
  TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &t.group3Options);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &t.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &t.length);
  // Unlike the other tags, this one is read with libtiff's default filled in, so a file without it
  // still yields a number of rows.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
  char* text = nullptr;
  // The text belongs to the TIFF handle. Assigning it to a std::string copies it before TIFFClose
  // releases it.
  if (TIFFGetField(tiff, TIFFTAG_DOCUMENTNAME, &text)) t.documentName = text;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text)) t.description = text;
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &r, &g, &b)) {
    t.colormap = true;
    // A colour map has one entry for each value a sample can take: 256 at 8 bits, 4 at 2 bits. The
    // three arrays belong to the handle, so they are copied here too.
    const size_t n = size_t{1} << t.bits;
    t.red.assign(r, r + n);
    t.green.assign(g, g + n);
    t.blue.assign(b, b + n);
  }
  // libtiff 4 hands out the strip sizes as an array of 64-bit values that it owns. A narrower
  // pointer type would misread it.
  uint64_t* counts = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts)) {
    t.firstStrip.resize(counts[0]);
    // The raw read skips decompression, which lets the tests compare packed rows byte for byte and
    // measure how long the coded data is.
    TIFFReadRawStrip(tiff, 0, t.firstStrip.data(), static_cast<tmsize_t>(counts[0]));
  }
  TIFFClose(tiff);
  return t;
}

class TiffFiles : public ScratchDir {};

// --- reading ---------------------------------------------------------------------------------------

// The same small pictures in PNM, turned into TIFF files of many kinds by pnmtotiff and
// ImageMagick: the reader gets exactly the samples tifftopnm (or ImageMagick) gets.
TEST_F(TiffFiles, ReadsFilesOfTheIndependentToolsAsTifftopnmDoes) {
  REQUIRE_TOOL(pnmtotiff, "pnmtotiff");
  REQUIRE_TOOL(tifftopnm, "tifftopnm");
  REQUIRE_TOOL(convert, "convert");
  constexpr int kRows = 5, kCols = 13;  // 13 columns: rows end inside a byte at every depth
  // Four inputs lead to different TIFF kinds: a bitmap, 8-bit gray, gray with maxval 15 for 4-bit
  // files, and colour.
  std::ostringstream pbm, pgm, pgm15, ppm;
  pbm << "P1\n" << kCols << " " << kRows << "\n";
  pgm << "P2\n" << kCols << " " << kRows << "\n255\n";
  pgm15 << "P2\n" << kCols << " " << kRows << "\n15\n";
  ppm << "P3\n" << kCols << " " << kRows << "\n255\n";
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      pbm << ((r * 5 + c * 3) % 7 < 3 ? 1 : 0) << " ";
      pgm << (r * 53 + c * 19) % 256 << " ";
      pgm15 << (r * 3 + c) % 16 << " ";
      // The picture has 5 x 13 = 65 pixels and so at most 65 colours, few enough for pnmtotiff to
      // write a palette. The cases that want RGB samples have to ask for -truecolor.
      ppm << (r * 60 + c * 7) % 256 << " " << (c * 31) % 256 << " " << (r * c * 13) % 256 << " ";
    }
  writeFile(file("in.pbm"), pbm.str());
  writeFile(file("in.pgm"), pgm.str());
  writeFile(file("in15.pgm"), pgm15.str());
  writeFile(file("in.ppm"), ppm.str());

  constexpr uint16_t kWhite = PHOTOMETRIC_MINISWHITE, kBlack = PHOTOMETRIC_MINISBLACK, kRgb = PHOTOMETRIC_RGB,
                     kPalette = PHOTOMETRIC_PALETTE;
  struct Case {
    const char* label;
    // Names its input without a folder, since the command runs after a cd into the scratch folder.
    // It is completed with the output name in the loop below.
    std::string command;  // writes the file
    int space;
    int bands;
    uint16_t bits, photometric, compression;  // what the tool made, checked first
    // Checked against ImageMagick's decoding: tifftopnm takes the high byte of 16-bit colour map
    // entries (the reader scales them down, c x 255 / 65535, as ImageMagick does) and lays an
    // alpha sample over black (the reader skips it).
    bool magick = false;
  } cases[] = {
      {"bitmap_min_is_black", pnmtotiff + " in.pbm", BINARY, 1, 1, kBlack, COMPRESSION_NONE},
      {"bitmap_min_is_white", pnmtotiff + " -miniswhite in.pbm", BINARY, 1, 1, kWhite, COMPRESSION_NONE},
      {"bitmap_group3_2d_lsb_first", pnmtotiff + " -g3 -2d -lsb2msb in.pbm", BINARY, 1, 1, kWhite, COMPRESSION_CCITTFAX3},
      {"bitmap_group3_fill_bits", pnmtotiff + " -g3 -fill in.pbm", BINARY, 1, 1, kWhite, COMPRESSION_CCITTFAX3},
      {"bitmap_group4", pnmtotiff + " -g4 in.pbm", BINARY, 1, 1, kWhite, COMPRESSION_CCITTFAX4},
      {"bitmap_packbits", pnmtotiff + " -packbits in.pbm", BINARY, 1, 1, kBlack, COMPRESSION_PACKBITS},
      {"bitmap_imagemagick_group4", convert + " in.pbm -compress group4", BINARY, 1, 1, kWhite, COMPRESSION_CCITTFAX4},
      {"gray_lzw_predictor", pnmtotiff + " -lzw -predictor 2 in.pgm", GRAY_SCALE, 1, 8, kBlack, COMPRESSION_LZW},
      {"gray_min_is_white", pnmtotiff + " -miniswhite in.pgm", GRAY_SCALE, 1, 8, kWhite, COMPRESSION_NONE},
      {"gray_4_bit", pnmtotiff + " in15.pgm", GRAY_SCALE, 1, 4, kBlack, COMPRESSION_NONE},
      {"gray_4_bit_min_is_white", pnmtotiff + " -miniswhite -packbits in15.pgm", GRAY_SCALE, 1, 4, kWhite,
       COMPRESSION_PACKBITS},
      {"gray_imagemagick_2_bit", convert + " in.pgm -depth 2", GRAY_SCALE, 1, 2, kBlack, COMPRESSION_NONE},
      {"gray_imagemagick_zip", convert + " in.pgm -compress zip", GRAY_SCALE, 1, 8, kBlack, COMPRESSION_ADOBE_DEFLATE},
      {"palette", pnmtotiff + " in.ppm", RGB, 3, 8, kPalette, COMPRESSION_NONE},
      {"truecolor_lzw", pnmtotiff + " -truecolor -lzw in.ppm", RGB, 3, 8, kRgb, COMPRESSION_LZW},
      {"truecolor_packbits_lsb_first", pnmtotiff + " -truecolor -packbits -lsb2msb in.ppm", RGB, 3, 8, kRgb,
       COMPRESSION_PACKBITS},
      // Colour maps not made of multiples of 257.
      {"imagemagick_palette_2_bit", convert + " in.ppm +dither -colors 3 -type Palette", RGB, 3, 2, kPalette,
       COMPRESSION_NONE, true},
      {"imagemagick_palette_4_bit", convert + " in.ppm +dither -colors 12 -type Palette", RGB, 3, 4, kPalette,
       COMPRESSION_NONE, true},
      {"imagemagick_palette_8_bit", convert + " in.ppm -type Palette", RGB, 3, 8, kPalette, COMPRESSION_NONE},
      {"imagemagick_rgb_lzw", convert + " in.ppm -type TrueColor -compress lzw", RGB, 3, 8, kRgb, COMPRESSION_LZW},
      {"imagemagick_rgba", convert + " in.ppm -alpha set -channel A -evaluate set 40% +channel", RGB, 3, 8, kRgb,
       COMPRESSION_NONE, true},
      {"imagemagick_separate_planes", convert + " in.ppm -type TrueColor -interlace plane", RGB, 3, 8, kRgb,
       COMPRESSION_NONE},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out = file(std::string(c.label) + ".tif");
    // True when the command starts with convert: a search that begins at the end-limited position
    // 0 matches the prefix or nothing. ImageMagick takes the output file as its last argument,
    // whereas pnmtotiff writes to its standard output and needs a redirection.
    const bool magickWrites = c.command.rfind(convert, 0) == 0;
    int status = 0;
    run("cd " + dir_ + " && " + c.command + (magickWrites ? " " : " > ") + out + " 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    const Tags made = tagsOf(out);
    // The tool decides the depth and the kind of file. If it chose differently, the case would
    // pass while testing something other than its label says, so a mismatch stops the test before
    // the reader runs.
    ASSERT_EQ(made.bits, c.bits);
    ASSERT_EQ(made.photometric, c.photometric);
    ASSERT_EQ(made.compression, c.compression);
    // Both routes give plain samples at a known scale: ImageMagick is told to drop the alpha
    // channel and use 8 bits, tifftopnm keeps the depth of the file.
    Plain expected = decodedBy(c.magick ? convert + " " + out + " -alpha off -depth 8 ppm:-" : tifftopnm + " " + out);
    ::testing::internal::CaptureStderr();
    ImageHolder image(read_Image(out.c_str(), 0));
    // The capture is ended before the first assertion, so a failing one can not leave the test
    // with stderr still redirected.
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr) << err;
    EXPECT_EQ(image->image_format, TIF);
    EXPECT_EQ(image->color_space, c.space);
    ASSERT_EQ(image->bands, static_cast<uint32_t>(c.bands));
    // The sizes are settled before the samples are compared, so that a wrong shape is reported as
    // such and not as a long list of differing values.
    ASSERT_EQ(image->image_ptr[0]->rows, static_cast<uint32_t>(kRows));
    ASSERT_EQ(image->image_ptr[0]->cols, static_cast<uint32_t>(kCols));
    std::vector<int> samples = expected.samples;
    if (expected.magic == "P1")  // tifftopnm's 1 is black; the reader's 1 is white
      for (int& s : samples) s = 1 - s;
    // Compares at the file's own depth. For a 4-bit file both sides run from 0 to 15, because
    // neither the reader nor tifftopnm stretches the values to 255.
    EXPECT_EQ(interleaved(image.get()), samples);
  }
}

// Depths and layouts the tools above do not write, made with libtiff here: samples follow each
// other across byte boundaries, are never rescaled, palettes index with all their bits.
TEST_F(TiffFiles, ReadsEveryDepthAndLayoutSampleBySample) {
  auto ramp = [](size_t entries) {  // colour map: entry i is (i, 2i, 3i) x 257 modulo 256
    std::vector<uint16_t> map(3 * entries);
    // The map is laid out as TIFF wants it, all red entries first. Entry 5 of 16 puts 5 x 257 at
    // index 5, 10 x 257 at index 21 and 15 x 257 at index 37. Multiples of 257 scale down exactly,
    // as 257 x 255 / 65535 = 1.
    for (size_t i = 0; i < entries; ++i)
      for (size_t k = 0; k < 3; ++k) map[k * entries + i] = static_cast<uint16_t>(((i * (k + 1)) % 256) * 257);
    return map;
  };
  // The 8-bit component k that ramp yields for a palette index. Index 1023 gives 255, 254 and 253,
  // and index 513 gives 1, 2 and 3, so an index cut to 8 bits would only be noticed through the
  // plain position it picks.
  auto rampValue = [](int index, int k) { return (index * (k + 1)) % 256; };
  struct Case {
    const char* label;
    Fixture fixture;
    int space;
    // One list per band, with the rows one after the other. The number of lists is also the number
    // of bands expected.
    std::vector<std::vector<int>> bands;
  } cases[] = {
      {"gray_4_bit_not_rescaled",
       {.width = 3, .length = 2, .bits = 4, .scanlines = {{0x0F, 0x70}, {0x9A, 0xB0}}},
       GRAY_SCALE, {{0, 15, 7, 9, 10, 11}}},
      {"gray_4_bit_min_is_white",
       {.width = 3, .length = 1, .bits = 4, .photometric = PHOTOMETRIC_MINISWHITE, .scanlines = {{0x0F, 0x70}}},
       GRAY_SCALE, {{15, 0, 8}}},
      {"gray_3_bit_across_bytes",  // 001 010 011 100 101 110 111 | 0
       {.width = 7, .length = 1, .bits = 3, .scanlines = {{0x29, 0xCB, 0xBE}}},
       GRAY_SCALE, {{1, 2, 3, 4, 5, 6, 7}}},
      {"gray_7_bit",  // 1111111 0000000 0111111 | 000
       {.width = 3, .length = 1, .bits = 7, .scanlines = {{0xFE, 0x01, 0xF8}}},
       GRAY_SCALE, {{127, 0, 63}}},
      {"bitmap_min_is_white",
       {.width = 10, .length = 1, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .scanlines = {{0xA5, 0x40}}},
       BINARY, {{0, 1, 0, 1, 1, 0, 1, 0, 1, 0}}},
      {"two_level_rgb_is_not_a_bitmap",
       {.width = 2, .length = 1, .bits = 1, .samplesPerPixel = 3, .photometric = PHOTOMETRIC_RGB, .scanlines = {{0xAC}}},
       RGB, {{1, 0}, {0, 1}, {1, 1}}},
      {"rgb_4_bit_not_rescaled",
       {.width = 1, .length = 1, .bits = 4, .samplesPerPixel = 3, .photometric = PHOTOMETRIC_RGB, .scanlines = {{0x12, 0x30}}},
       RGB, {{1}, {2}, {3}}},
      {"palette_4_bit_two_pixels_a_byte",
       {.width = 3, .length = 1, .bits = 4, .photometric = PHOTOMETRIC_PALETTE, .colormap = ramp(16), .scanlines = {{0x1F, 0x70}}},
       RGB, {{1, 15, 7}, {2, 30, 14}, {3, 45, 21}}},
      {"palette_10_bit",  // 1023 | 2 | 513, packed across bytes
       {.width = 3, .length = 1, .bits = 10, .photometric = PHOTOMETRIC_PALETTE, .colormap = ramp(1024),
        .scanlines = {{0xFF, 0xC0, 0x28, 0x04}}},
       RGB, {{rampValue(1023, 0), 2, rampValue(513, 0)}, {rampValue(1023, 1), 4, rampValue(513, 1)},
             {rampValue(1023, 2), 6, rampValue(513, 2)}}},
      {"palette_components_scaled_down_not_shifted",  // c x 255 / 65535, rounded down
       {.width = 2, .length = 1, .bits = 1, .photometric = PHOTOMETRIC_PALETTE,
        .colormap = {65280, 65535, 255, 256, 32768, 1}, .scanlines = {{0x40}}},
       RGB, {{254, 255}, {0, 0}, {127, 0}}},
      {"separate_planes",
       {.width = 2, .length = 2, .samplesPerPixel = 3, .photometric = PHOTOMETRIC_RGB, .planar = PLANARCONFIG_SEPARATE,
        .scanlines = {{1, 2}, {3, 4}, {11, 12}, {13, 14}, {21, 22}, {23, 24}}},
       RGB, {{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}}},
      {"gray_8_bit_min_is_white_first_of_three_samples",
       {.width = 2, .length = 1, .samplesPerPixel = 3, .photometric = PHOTOMETRIC_MINISWHITE,
        .scanlines = {{0, 7, 7, 200, 7, 7}}},
       GRAY_SCALE, {{255, 55}}},
      {"fourth_sample_skipped",
       {.width = 2, .length = 1, .samplesPerPixel = 4, .photometric = PHOTOMETRIC_RGB, .scanlines = {{1, 2, 3, 99, 4, 5, 6, 98}}},
       RGB, {{1, 4}, {2, 5}, {3, 6}}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(std::string(c.label) + ".tif");
    writeFixture(path, c.fixture);
    ::testing::internal::CaptureStderr();
    // Calls the TIFF reader directly, without the format detection of read_Image.
    ImageHolder image(tifftodaxo(path.c_str(), 0));
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->color_space, c.space) << err;
    // Must hold before the loop below, which indexes the image by the number of expected bands.
    ASSERT_EQ(image->bands, c.bands.size());
    for (size_t b = 0; b < c.bands.size(); ++b) EXPECT_EQ(band(image.get(), static_cast<int>(b)), c.bands[b]) << "band " << b;
  }
}

// Samples packed across bytes are read as ImageMagick reads them.
TEST_F(TiffFiles, ThreeBitSamplesAgreeWithImageMagick) {
  REQUIRE_TOOL(convert, "convert");
  std::string path = file("three.tif");
  // Seven samples of 3 bits use 21 of the 24 bits in a row. The spare bits of the first row are
  // 110 and not 0, so a reader that ran on into the next row instead of starting it at a byte
  // boundary would return a 6 between the rows.
  writeFixture(path, {.width = 7, .length = 2, .bits = 3, .scanlines = {{0x29, 0xCB, 0xBE}, {0xFA, 0xC6, 0x88}}});
  Plain magick = decodedBy(convert + " " + path + " -depth 16 pgm:-");
  std::vector<int> expected;
  // Brings ImageMagick's 16-bit values back to 0..7, rounding to the nearest. A stored 3 becomes
  // about 28086, and (28086 x 7 + 32767) / 65535 is 3 again. Without the added half the division
  // would give 2.
  for (int v : magick.samples) expected.push_back((v * 7 + 32767) / 65535);
  setQuiet_DAXO();
  ::testing::internal::CaptureStderr();
  ImageHolder image(tifftodaxo(path.c_str(), 0));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(band(image.get(), 0), expected);
  // The literal list ties both decoders to the numbers packed into the fixture, so that they can
  // not agree on a wrong answer.
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1}));
}

// Checks the exact text on stderr, first with the verbose argument 0 and then with 1. The quiet
// comparison is for equality. The verbose ones search for a part, because libtiff's own listing of
// the directory comes with them.
TEST_F(TiffFiles, ReaderMessages) {
  std::string path = file("msg.tif");
  writeFixture(path, {.width = 3, .length = 2, .bits = 4, .photometric = PHOTOMETRIC_MINISWHITE,
                      .scanlines = {{0, 0}, {0, 0}}});
  ::testing::internal::CaptureStderr();
  ImageHolder quiet(tifftodaxo(path.c_str(), 0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tifftodaxo: loading GRAYSCALE TIFF image data from " + path + ".\n\n");

  ::testing::internal::CaptureStderr();
  ImageHolder loud(tifftodaxo(path.c_str(), 1));
  std::string err = ::testing::internal::GetCapturedStderr();
  // This line is printed by libtiff's directory listing, not by the reader.
  EXPECT_NE(err.find("TIFF Directory at offset"), std::string::npos) << err;
  // The sizes read width x length x bits, and the 16 gray levels are 2^4. The lines are searched
  // as one string, which also fixes their order and leaves no room for other output between them.
  EXPECT_NE(err.find("tifftodaxo: 3x2x4 image\ntifftodaxo: 4 bits/sample, 1 samples/pixel\n"
                     "tifftodaxo: 16 graylevels (min=white)\n"
                     "tifftodaxo: loading GRAYSCALE TIFF image data from " + path + ".\n\n"),
            std::string::npos)
      << err;

  struct Case {
    const char* label;
    Fixture fixture;
    // Two neighbouring lines in one string. It stops before the file name, which differs from case
    // to case.
    const char* lines;
  } cases[] = {
      {"monochrome", {.width = 1, .length = 1, .bits = 1, .scanlines = {{0}}},
       "tifftodaxo: monochrome\ntifftodaxo: loading BINARY TIFF image data from "},
      {"min_is_black", {.width = 1, .length = 1, .bits = 2, .scanlines = {{0}}},
       "tifftodaxo: 4 graylevels (min=black)\ntifftodaxo: loading GRAYSCALE TIFF image data from "},
      {"truecolor", {.width = 1, .length = 1, .samplesPerPixel = 3, .photometric = PHOTOMETRIC_RGB, .scanlines = {{0, 0, 0}}},
       "tifftodaxo: truecolor\ntifftodaxo: loading RGB TIFF image data from "},
      {"colormapped", {.width = 1, .length = 1, .bits = 1, .photometric = PHOTOMETRIC_PALETTE,
                       .colormap = {0, 1, 2, 3, 4, 5}, .scanlines = {{0}}},
       "tifftodaxo: colormapped\ntifftodaxo: loading RGB TIFF image data from "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string p = file(std::string(c.label) + ".tif");
    writeFixture(p, c.fixture);
    ::testing::internal::CaptureStderr();
    ImageHolder image(tifftodaxo(p.c_str(), 1));
    std::string e = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find(c.lines), std::string::npos) << e;
  }
}

// The standard input is read by its descriptor, which stays open for whatever comes next.
TEST_F(TiffFiles, StandardInputIsReadAndLeftOpen) {
  std::string path = file("stdin.tif");
  writeFixture(path, {.width = 2, .length = 1, .scanlines = {{5, 250}}});
  // The argument readFile(path) is evaluated before the call starts, so the bytes are in memory by
  // the time the helper is given the same path.
  feedStandardInput(path, readFile(path));
  ::testing::internal::CaptureStderr();
  // The name "Standard Input" selects descriptor 0 instead of a file on disk.
  ImageHolder image(tifftodaxo("Standard Input", 0));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(image.get(), nullptr) << err;
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{5, 250}));
  EXPECT_EQ(err, "tifftodaxo: loading GRAYSCALE TIFF image data from Standard Input.\n\n");
  // F_GETFD only asks for the descriptor's flags. It gives -1 when the descriptor is closed and
  // changes nothing otherwise.
  EXPECT_NE(fcntl(0, F_GETFD), -1);
}

// --- writing ---------------------------------------------------------------------------------------

// Writes image (consumed) with the given options, the messages captured.
std::string writeTiff(Image* image, const std::string& path, int compression = 5, int fillOrder = 1,
                      int group3 = 0, int predictor = 0, int rowsPerStrip = 0) {
  ::testing::internal::CaptureStderr();
  daxototiff(image, path.c_str(), compression, fillOrder, group3, predictor, rowsPerStrip, 0);
  // daxototiff leaves the image to its caller. Freeing it here lets the tests build the picture
  // right in the call, and it also means that an image passed to this helper must not be used
  // again.
  delete_Image(image);
  return ::testing::internal::GetCapturedStderr();
}

// Each kind of file the writer chooses, with each compression that applies to it: ImageMagick
// reads back exactly the samples written (gray rescaled to its depth), and so does tifftopnm
// where it can (it takes 3-, 5-, 6- and 7-bit samples from within single bytes, where TIFF packs
// them across byte boundaries).
TEST_F(TiffFiles, WrittenFilesOfEveryKindReadBackThroughTheTools) {
  REQUIRE_TOOL(tifftopnm, "tifftopnm");
  REQUIRE_TOOL(convert, "convert");
  // With 21 columns, rows of every depth below 8 bits end inside a byte: 21 x 3 = 63 bits, 21 x 7
  // = 147 bits. Padding errors at the end of a row would shift or spoil the next one.
  constexpr uint32_t kRows = 16, kCols = 21;
  struct Kind {
    const char* label;
    int space;
    int bands;
    // Called with band, row and column. The same function fills the image and later computes the
    // expected samples.
    std::function<int(int, int, int)> sample;
    // What the writer should choose. Gray gets the fewest bits that hold its largest value: 100
    // needs 7, 31 needs 5, 5 needs 3. RGB input with equal bands becomes 8-bit gray, up to 256
    // colours become a palette, and more become RGB. The palette pattern has at most 4 x 5 x 3 =
    // 60 colours, the rgb one 16 x 21 = 336.
    uint16_t bits, samples, photometric;
    int largest;  // gray: the band's largest value, which the file's maxval stands for
  } kinds[] = {
      {"bilevel", BINARY, 1, [](int, int r, int c) { return (r + c) % 3 == 0 ? 0 : 255; }, 1, 1, PHOTOMETRIC_MINISBLACK, 0},
      {"gray_100", GRAY_SCALE, 1, [](int, int r, int c) { return (r * 21 + c) % 101; }, 7, 1, PHOTOMETRIC_MINISBLACK, 100},
      {"gray_40", GRAY_SCALE, 1, [](int, int r, int c) { return (r * 21 + c) % 41; }, 6, 1, PHOTOMETRIC_MINISBLACK, 40},
      {"gray_31", GRAY_SCALE, 1, [](int, int r, int c) { return (r * 21 + c) % 32; }, 5, 1, PHOTOMETRIC_MINISBLACK, 31},
      {"gray_5", GRAY_SCALE, 1, [](int, int r, int c) { return (r + c) % 6; }, 3, 1, PHOTOMETRIC_MINISBLACK, 5},
      {"gray_15", GRAY_SCALE, 1, [](int, int r, int c) { return (r * 3 + c) % 16; }, 4, 1, PHOTOMETRIC_MINISBLACK, 15},
      {"gray_2", GRAY_SCALE, 1, [](int, int r, int c) { return (r + c) % 3; }, 2, 1, PHOTOMETRIC_MINISBLACK, 2},
      {"gray_1", GRAY_SCALE, 1, [](int, int r, int c) { return (r + c) % 2; }, 1, 1, PHOTOMETRIC_MINISBLACK, 1},
      {"gray_200", GRAY_SCALE, 1, [](int, int r, int c) { return (r * 21 + c) % 201; }, 8, 1, PHOTOMETRIC_MINISBLACK, 200},
      {"gray_from_rgb", RGB, 3, [](int, int r, int c) { return ((r * 21 + c) % 128) * 2; }, 8, 1, PHOTOMETRIC_MINISBLACK, 255},
      {"palette", RGB, 3, [](int b, int r, int c) { return b == 0 ? (r % 4) * 80 : b == 1 ? (c % 5) * 60 : ((r + c) % 3) * 100; },
       8, 1, PHOTOMETRIC_PALETTE, 255},
      {"rgb", RGB, 3, [](int b, int r, int c) { return b == 0 ? (r * 21 + c) % 256 : b == 1 ? 255 - c : r * 7; }, 8, 3,
       PHOTOMETRIC_RGB, 255},
  };
  struct Options {
    const char* label;
    int compression, fillOrder, group3, predictor;
    // The Group 3 and Group 4 codes describe runs of black and white only.
    bool bilevelOnly;
  } options[] = {
      {"none", 1, 1, 0, 0, false},        {"lzw", 5, 1, 0, 0, false},
      {"packbits", 32773, 1, 0, 0, false}, {"lzw_lsb_first", 5, 2, 0, 0, false},
      {"group3", 3, 1, 0, 0, true},       {"group3_2d", 3, 1, 1, 0, true},
      {"group3_fill", 3, 2, 4, 0, true},  {"group4", 4, 1, 0, 0, true},
  };
  for (const Kind& k : kinds) {
    for (const Options& o : options) {
      // The test is on the colour space and not on the depth, so gray_1 is left out too, although
      // its file has 1 bit per sample.
      if (o.bilevelOnly && k.space != BINARY) continue;
      SCOPED_TRACE(std::string(k.label) + " " + o.label);
      std::string path = file(std::string(k.label) + "_" + o.label + ".tif");
      writeTiff(patternImage(TIF, k.space, k.bands, kRows, kCols, k.sample), path, o.compression, o.fillOrder, o.group3,
                o.predictor);
      Tags t = tagsOf(path);
      EXPECT_EQ(t.bits, k.bits);
      EXPECT_EQ(t.samples, k.samples);
      EXPECT_EQ(t.photometric, k.photometric);
      EXPECT_EQ(t.compression, o.compression);
      EXPECT_EQ(t.fillOrder, o.fillOrder);

      // Samples as stored: gray rescaled to the depth, white 1 in bitmaps.
      const int top = (1 << k.bits) - 1;
      std::vector<int> stored;
      for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kCols; ++c) {
          if (k.space == BINARY) stored.push_back(k.sample(0, r, c) == 0 ? 0 : 1);
          else if (k.space == GRAY_SCALE) stored.push_back(k.sample(0, r, c) * top / k.largest);
          else
            for (int b = 0; b < 3; ++b) stored.push_back(k.sample(b, r, c));
        }

      // ImageMagick's decoder at 16 bits, scaled back to the file's depth.
      const bool color = k.space == RGB;
      Plain magick = decodedBy(convert + " " + path + " -depth 16 " + (color ? "ppm:-" : "pgm:-"));
      std::vector<int> scaled;
      // The same rounding as in the 3-bit test. A bitmap's white arrives as 65535 and becomes 1,
      // since top is 1 there.
      for (int v : magick.samples) scaled.push_back((v * (color ? 255 : top) + 32767) / 65535);
      EXPECT_EQ(scaled, stored) << "ImageMagick";

      // ImageMagick's answer has been checked by now. This only skips the second opinion.
      if (k.bits == 3 || (k.bits > 4 && k.bits < 8)) continue;  // depths tifftopnm reads within single bytes
      Plain decoded = decodedBy(tifftopnm + " " + path);
      EXPECT_EQ(decoded.cols, static_cast<int>(kCols));
      EXPECT_EQ(decoded.rows, static_cast<int>(kRows));
      std::vector<int> expected = stored;
      // Covers the bilevel pictures and gray_1 alike, since the depth alone decides whether
      // tifftopnm writes a bitmap.
      if (k.bits == 1) {
        for (int& v : expected) v = 1 - v;  // tifftopnm writes a bitmap, whose 1 is black
      } else if (k.photometric == PHOTOMETRIC_MINISBLACK && color) {
        expected.clear();
        // tifftopnm gives one sample per gray pixel while stored holds three equal ones. Starting
        // at 2 in steps of 3 picks the last of each group.
        for (size_t i = 2; i < stored.size(); i += 3) expected.push_back(stored[i]);
      }
      EXPECT_EQ(decoded.samples, expected) << "tifftopnm";
      if (k.space == GRAY_SCALE) {
        // For gray_1 the output is a bitmap without a maxval, and the default of 1 in Plain equals
        // top.
        EXPECT_EQ(decoded.maxval, top);
      }
    }
  }
}

// Rows as the file stores them, before any compression: samples follow each other across byte
// boundaries, rows are padded with 0 bits, gray values are rescaled to the depth.
TEST_F(TiffFiles, UncompressedRowsHoldTheExactBytes) {
  struct Case {
    const char* label;
    int space;
    uint32_t cols;
    std::vector<std::vector<int>> bands;
    uint16_t bits;
    // The complete first strip, padding included. Three samples of 7 bits are 21 bits and make 3
    // bytes, ten samples of 1 bit make 2.
    Bytes strip;
  } cases[] = {
      // 100 -> 127, 0, 50 -> 63: 1111111 0000000 0111111 000
      {"gray_largest_100_at_7_bits", GRAY_SCALE, 3, {{100, 0, 50}}, 7, {0xFE, 0x01, 0xF8}},
      {"gray_all_zero_at_1_bit", GRAY_SCALE, 10, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 1, {0x00, 0x00}},
      // 5 -> 7, 2 -> 2, 0, 1 -> 1, 4 -> 5: 111 010 000 001 101 0
      {"gray_largest_5_at_3_bits", GRAY_SCALE, 5, {{5, 2, 0, 1, 4}}, 3, {0xE8, 0x1A}},
      {"gray_largest_3_at_2_bits", GRAY_SCALE, 5, {{3, 2, 1, 0, 3}}, 2, {0xE4, 0xC0}},
      {"gray_largest_255", GRAY_SCALE, 2, {{255, 7}}, 8, {0xFF, 0x07}},
      // 0 black, any other value white
      {"bilevel", BINARY, 10, {{0, 255, 1, 0, 0, 0, 0, 0, 255, 7}}, 1, {0x60, 0xC0}},
      {"gray_from_rgb_takes_the_sample", RGB, 3, {{9, 200, 0}, {9, 200, 0}, {9, 200, 0}}, 8, {9, 200, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A single row, so that the first strip is the whole picture.
    Image* image = new_Image(TIF, c.space, static_cast<int>(c.bands.size()), 1, c.cols, DAXO_BYTE, REAL);
    for (size_t b = 0; b < c.bands.size(); ++b)
      for (uint32_t col = 0; col < c.cols; ++col) image->image_ptr[b]->real_rows[0][col] = static_cast<unsigned char>(c.bands[b][col]);
    std::string path = file(std::string(c.label) + ".tif");
    // Compression 1 stores the packed row unchanged, and that is what makes the byte comparison
    // possible.
    writeTiff(image, path, 1);
    Tags t = tagsOf(path);
    EXPECT_EQ(t.bits, c.bits);
    EXPECT_EQ(t.firstStrip, c.strip);
  }
  // 257 colours: red, green, blue bytes per pixel.
  Image* image = patternImage(TIF, RGB, 3, 1, 257, [](int b, int, int c) { return b == 0 ? c % 256 : b == 1 ? c / 256 : 7; });
  std::string path = file("rgb.tif");
  // One colour more than a palette can hold, so the writer falls back to RGB samples.
  writeTiff(image, path, 1);
  Tags t = tagsOf(path);
  ASSERT_EQ(t.firstStrip.size(), 3u * 257);
  EXPECT_EQ(Bytes(t.firstStrip.begin(), t.firstStrip.begin() + 6), (Bytes{0, 0, 7, 1, 0, 7}));
  // Column 256 has red 256 % 256 = 0 and green 256 / 256 = 1. The last pixel is thus the one that
  // differs from the first only in green.
  EXPECT_EQ(Bytes(t.firstStrip.end() - 3, t.firstStrip.end()), (Bytes{0, 1, 7}));
}

// Each option is tried once where it applies and once where it must be ignored: the predictor with
// LZW and with PackBits, the Group 3 options with Group 3 and with LZW. The loop after the table
// covers the predictor on narrow samples.
TEST_F(TiffFiles, TagsOfTheWriter) {
  struct Case {
    const char* label;
    uint32_t cols;
    int compression, group3, predictor, rowsPerStrip;
    // The automatic choice is 8192 divided by the bytes in a row: 64 rows for 128 bytes. At 9000
    // bytes the division gives 0 and libtiff picks the number, so a 0 here means that the value is
    // not compared.
    uint32_t expectedRowsPerStrip;
    uint16_t expectedPredictor;
    uint32_t expectedGroup3;
  } cases[] = {
      {"automatic_strips", 128, 5, 0, 0, 0, 8192 / 128, 0, 0xFFFFFFFF},
      {"given_strips", 128, 1, 0, 0, 3, 3, 0, 0xFFFFFFFF},
      {"lzw_predictor", 128, 5, 0, 2, 0, 64, 2, 0xFFFFFFFF},
      {"predictor_only_with_lzw", 128, 32773, 0, 2, 0, 64, 0, 0xFFFFFFFF},
      {"group3_options_only_with_group3", 128, 5, 1, 0, 0, 64, 0, 0xFFFFFFFF},
      {"wide_rows_get_the_default_strips", 9000, 1, 0, 0, 0, 0, 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(std::string(c.label) + ".tif");
    // The pattern reaches 255, in row 2 at column 127 for instance. This keeps the file at 8 bits
    // per sample, which the messages below and the predictor both depend on.
    std::string err = writeTiff(patternImage(TIF, GRAY_SCALE, 1, 4, c.cols, [](int, int r, int col) { return (r * 64 + col) % 256; }),
                                path, c.compression, 1, c.group3, c.predictor, c.rowsPerStrip);
    // Only the writer's own lines: libtiff found nothing to complain about.
    EXPECT_EQ(err, "daxototiff: writing 4x" + std::to_string(c.cols) + " gray scale TIFF file - " + path +
                       ".\ndaxototiff: 8 bits per sample.\ndaxototiff: 1 sample per pixel.\n\n");
    Tags t = tagsOf(path);
    EXPECT_EQ(t.width, c.cols);
    EXPECT_EQ(t.length, 4u);
    EXPECT_EQ(t.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(t.documentName, "daxototiff");
    EXPECT_EQ(t.description, "converted DAXO file");
    EXPECT_EQ(t.predictor, c.expectedPredictor);
    EXPECT_EQ(t.group3Options, c.expectedGroup3);
    if (c.expectedRowsPerStrip != 0) {
      EXPECT_EQ(t.rowsPerStrip, c.expectedRowsPerStrip);
    }
    EXPECT_FALSE(t.colormap);
  }
  // libtiff differences 8-bit samples only: narrower files are written without a predictor.
  for (int largest : {1, 15, 100}) {
    SCOPED_TRACE(largest);
    std::string narrow = file("narrow.tif");
    // Nine columns, so the last one gives 8 x largest / 8, exactly the largest value. That value
    // sets the depth: 1, 4 and 7 bits for 1, 15 and 100.
    std::string err = writeTiff(patternImage(TIF, GRAY_SCALE, 1, 2, 9, [largest](int, int, int c) { return c * largest / 8; }),
                                narrow, 5, 1, 0, 2);
    EXPECT_NE(err.find("daxototiff: predictor 2 is for 8-bit samples: not used with"), std::string::npos) << err;
    Tags t = tagsOf(narrow);
    // The predictor is dropped but the compression asked for is kept.
    EXPECT_EQ(t.predictor, 0);
    EXPECT_EQ(t.compression, COMPRESSION_LZW);
    setQuiet_DAXO();
    ::testing::internal::CaptureStderr();
    ImageHolder back(tifftodaxo(narrow.c_str(), 0));
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(back.get(), nullptr);
    // The last column held the largest value, so it must come back as full scale: 100 is stored in
    // 7 bits as 127, and 15 and 1 are unchanged.
    EXPECT_EQ(back->image_ptr[0]->real_rows[1][8], (1 << t.bits) - 1);
  }
  // Group 3 options are written with Group 3.
  std::string path = file("g3.tif");
  writeTiff(patternImage(TIF, BINARY, 1, 4, 30, [](int, int r, int c) { return (r + c) % 2 * 255; }), path, 3, 1, 1);
  EXPECT_EQ(tagsOf(path).group3Options, 1u);
}

// Rows of more than 8192 bytes (3000 RGB pixels, 9000 bytes) make an automatic strip count of
// 0: libtiff's default applies and the file is whole.
TEST_F(TiffFiles, RowsLongerThanAStripUseLibtiffsDefault) {
  REQUIRE_TOOL(tifftopnm, "tifftopnm");
  std::string path = file("wide.tif");
  // Red and green together number the columns and blue is the row, so all 9000 pixels differ in
  // colour and the picture can not become a palette.
  std::string err = writeTiff(
      patternImage(TIF, RGB, 3, 3, 3000, [](int b, int r, int c) { return b == 0 ? c % 256 : b == 1 ? c / 256 : r; }), path);
  EXPECT_NE(err.find("Too many colors"), std::string::npos) << err;
  Tags t = tagsOf(path);
  EXPECT_EQ(t.samples, 3);
  // Only a lower limit, as the actual number is libtiff's to choose.
  EXPECT_GE(t.rowsPerStrip, 1u);
  Plain decoded = decodedBy(tifftopnm + " " + path);
  ASSERT_EQ(decoded.samples.size(), 3u * 3 * 3000);
  EXPECT_EQ(decoded.samples[3 * 2999], 2999 % 256);
  // The last pixel of row 2, whose blue is the row number. This is the very last of the 27000
  // samples, so a file that lost its end would fail here.
  EXPECT_EQ(decoded.samples[3 * (2 * 3000 + 2999) + 2], 2);
}

// The palette holds the colours found, each component scaled to 16 bits; the entries beyond the
// colours found are 0.
TEST_F(TiffFiles, PaletteHoldsTheColoursFound) {
  // Read down the columns, these are four pixels in three colours. The first and the last are the
  // same red.
  std::vector<int> red = {255, 0, 10, 255}, green = {0, 0, 20, 0}, blue = {0, 255, 30, 0};
  std::string path = file("palette.tif");
  // Uncompressed, so that each byte of the strip is the palette index of one pixel.
  writeTiff(makeImage(TIF, RGB, 2, 2, {red, green, blue}), path, 1);
  Tags t = tagsOf(path);
  ASSERT_TRUE(t.colormap);
  ASSERT_EQ(t.red.size(), 256u);
  ASSERT_EQ(t.firstStrip.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const int index = t.firstStrip[static_cast<size_t>(i)];
    // Three colours must sit in the first three entries. Which of them comes first is left open
    // here: each pixel is checked through the index it stores.
    ASSERT_LT(index, 3);
    // Multiplying by 257 takes 255 to 65535, the full 16-bit range, and 10 to 2570.
    EXPECT_EQ(t.red[static_cast<size_t>(index)], red[static_cast<size_t>(i)] * 257);
    EXPECT_EQ(t.green[static_cast<size_t>(index)], green[static_cast<size_t>(i)] * 257);
    EXPECT_EQ(t.blue[static_cast<size_t>(index)], blue[static_cast<size_t>(i)] * 257);
  }
  EXPECT_EQ(t.firstStrip[0], t.firstStrip[3]);
  for (size_t i = 3; i < 256; ++i) EXPECT_EQ(t.red[i] + t.green[i] + t.blue[i], 0) << i;
}

// The palette is libnetpbm's histogram of the picture, in its order, and each pixel stores the
// index of its colour there: up to 256 colours, seen in an order unlike the histogram's.
TEST_F(TiffFiles, PaletteIsLibnetpbmsHistogramInItsOrder) {
  // A small palette and the largest one that fits.
  for (int colours : {3, 256}) {
    SCOPED_TRACE(colours);
    constexpr uint32_t kCols = 300;
    auto sample = [colours](int b, int r, int c) {
      // 37 shares no factor with 3 or 256, so the 300 columns of a single row already run through
      // every k. Green is k itself, which keeps the colours distinct whatever red and blue do.
      const int k = (c * 37 + r * 101) % colours;  // every colour, scattered
      return b == 0 ? (k * 53) % 256 : b == 1 ? k : 255 - (k * 7) % 256;
    };
    std::vector<pixel> pixels(2 * kCols);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < static_cast<int>(kCols); ++c)
        PPM_ASSIGN(pixels[r * kCols + c], sample(0, r, c), sample(1, r, c), sample(2, r, c));
    // The histogram call wants an array of row pointers. Both point into one vector, so the same
    // pixels can later be walked with a single index.
    pixel* rows[2] = {pixels.data(), pixels.data() + kCols};
    int found = 0;
    colorhist_vector histogram = ppm_computecolorhist(rows, kCols, 2, 256, &found);
    // ppm_computecolorhist returns null when it finds more colours than the limit of 256 passed to
    // it.
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(found, colours);

    std::string path = file("palette" + std::to_string(colours) + ".tif");
    // Asking for 2 rows per strip puts the whole picture into the first strip, the only one tagsOf
    // keeps, and 600 index bytes are expected there.
    writeTiff(patternImage(TIF, RGB, 3, 2, kCols, sample), path, 1, 1, 0, 0, 2);
    Tags t = tagsOf(path);
    ASSERT_TRUE(t.colormap);
    ASSERT_EQ(t.firstStrip.size(), 2 * kCols);
    for (int i = 0; i < found; ++i) {
      const pixel p = histogram[i].color;
      EXPECT_EQ(t.red[static_cast<size_t>(i)], PPM_GETR(p) * 257) << i;
      EXPECT_EQ(t.green[static_cast<size_t>(i)], PPM_GETG(p) * 257) << i;
      EXPECT_EQ(t.blue[static_cast<size_t>(i)], PPM_GETB(p) * 257) << i;
    }
    // The hash turns a colour back into its position in the histogram, which is the index the file
    // should store for that pixel.
    colorhash_table hash = ppm_colorhisttocolorhash(histogram, found);
    for (size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(t.firstStrip[i], ppm_lookupcolor(hash, &pixels[i])) << "pixel " << i;
    ppm_freecolorhash(hash);
    ppm_freecolorhist(histogram);
  }
}

// A strip whose coded bytes outrun the writer's coded buffer (one strip of 1.6 MB of noise,
// about as much coded) is written out in pieces that make one whole strip. libtiff itself cuts
// uncompressed files into small strips unless asked for a count.
TEST_F(TiffFiles, StripsLargerThanTheCodedBufferAreWhole) {
  REQUIRE_TOOL(tifftopnm, "tifftopnm");
  // 180 rows of 9000 bytes are 1,620,000 bytes. The automatic choice of rows per strip is 8192 /
  // 9000 = 0, which leaves the size to libtiff.
  constexpr uint32_t kRows = 180, kCols = 3000;  // RGB rows over 8192 bytes: one strip
  // Gives every sample its own number and scrambles it with unsigned arithmetic, which wraps
  // without harm. The bytes have no runs or repeats worth coding, so LZW and PackBits output stays
  // about as long as the input. The function is repeatable and serves again for the comparison.
  auto noise = [](int b, int r, int c) {
    uint32_t x = static_cast<uint32_t>((r * 3000 + c) * 3 + b) * 2654435761u;
    return static_cast<int>((x ^ (x >> 15)) >> 7 & 0xFF);
  };
  struct Case {
    const char* label;
    int compression;
    int rowsPerStrip;  // 0: the writer's choice
  } cases[] = {{"lzw", COMPRESSION_LZW, 0},
               {"packbits", COMPRESSION_PACKBITS, 0},
               {"none_in_one_strip_asked_for", COMPRESSION_NONE, static_cast<int>(kRows)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(std::string(c.label) + ".tif");
    writeTiff(patternImage(TIF, RGB, 3, kRows, kCols, noise), path, c.compression, 1, 0, 0, c.rowsPerStrip);
    Tags t = tagsOf(path);
    // Makes sure that all rows share one strip. A lower limit is enough, since the default may
    // name more rows than the picture has.
    ASSERT_GE(t.rowsPerStrip, kRows);
    // More than 1 MiB of stored bytes shows that the strip was not small enough to pass through in
    // one short piece.
    EXPECT_GT(t.firstStrip.size(), size_t{1} << 20);
    Plain decoded = decodedBy(tifftopnm + " " + path);
    ASSERT_EQ(decoded.samples.size(), 3u * kRows * kCols);
    // Mismatches are counted and judged once, which avoids up to 1.6 million separate failure
    // messages.
    int wrong = 0;
    for (int r = 0; r < static_cast<int>(kRows); ++r)
      for (int col = 0; col < static_cast<int>(kCols); ++col)
        for (int b = 0; b < 3; ++b)
          wrong += decoded.samples[static_cast<size_t>((r * static_cast<int>(kCols) + col) * 3 + b)] != noise(b, r, col);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(TiffFiles, WriterMessages) {
  // A single row with one new colour per column. With gray set, all bands hold the column number.
  // Otherwise red and green number the columns, so 256 columns give 256 colours and 257 give one
  // too many for a palette.
  auto rgb = [](int colours, bool gray) {
    return patternImage(TIF, RGB, 3, 1, static_cast<uint32_t>(colours),
                        [gray](int b, int, int c) { return gray ? c : b == 0 ? c % 256 : b == 1 ? c / 256 : 0; });
  };
  std::string path = file("m.tif");
  struct Case {
    const char* label;
    // Built with the table and freed by writeTiff in the loop, so each image is good for one use.
    Image* image;
    std::string messages;
  } cases[] = {
      {"bilevel", patternImage(TIF, BINARY, 1, 2, 3, [](int, int, int) { return 0; }),
       "daxototiff: writing 2x3 binary TIFF file - " + path + ".\ndaxototiff: 1 bit per sample.\n"
       "daxototiff: 1 sample per pixel.\n\n"},
      {"gray", patternImage(TIF, GRAY_SCALE, 1, 2, 3, [](int, int, int c) { return c * 50; }),
       "daxototiff: writing 2x3 gray scale TIFF file - " + path + ".\ndaxototiff: 7 bits per sample.\n"
       "daxototiff: 1 sample per pixel.\n\n"},
      {"gray_from_200_rgb_grays", rgb(200, true),
       "daxototiff: computing colormap...\ndaxototiff: 200 colors found\n"
       "daxototiff: writing 1x200 gray scale TIFF file - " + path + ".\ndaxototiff: 8 bits per sample.\n"
       "daxototiff: 1 sample per pixel.\n\n"},
      {"palette_of_256", rgb(256, false),
       "daxototiff: computing colormap...\ndaxototiff: 256 colors found\n"
       "daxototiff: writing 1x256x8 colormap TIFF file - " + path + ".\ndaxototiff: 8 bits per sample.\n"
       "daxototiff: 1 sample per pixel.\n\n"},
      {"rgb_of_257", rgb(257, false),
       "daxototiff: computing colormap...\n"
       "daxototiff: Too many colors - proceeding to write a 24-bit 1x257 RGB TIFF file - " + path + ".\n"
       "daxototiff: If you want an 8-bit palette file try quantizing the image to 256 colors first.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(writeTiff(c.image, path), c.messages);
  }
  // The verbose argument changes nothing.
  ::testing::internal::CaptureStderr();
  // Builds the picture again because the one in the table has been freed.
  Image* image = rgb(257, false);
  daxototiff(image, path.c_str(), 5, 1, 0, 0, 0, 1);
  delete_Image(image);
  // Index 4 is the rgb_of_257 case. A new case must go after it or this index has to change.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), cases[4].messages);
}

TEST_F(TiffFiles, OtherColourSpacesWriteNoFile) {
  std::string path = file("lab.tif");
  // The writer returns after the message and does not end the program, unlike its failures on
  // files.
  EXPECT_EQ(writeTiff(patternImage(TIF, LAB, 3, 2, 2, [](int, int, int) { return 1; }), path),
            "daxototiff: FREAKED OUT color space\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The writer's gray from RGB, palette and RGB files, the reader's images: each kind comes back
// as it was written (bilevel values 0 and 1 stay apart: every non-zero value is written white).
TEST_F(TiffFiles, RoundTripsThroughTheDispatchers) {
  struct Case {
    const char* label;
    int space;
    int bands;
    std::function<int(int, int, int)> sample;
    // What the reader should return for the same band, row and column. It differs from sample only
    // for the bitmap written with 255, which comes back as 1.
    std::function<int(int, int, int)> back;
  } cases[] = {
      {"bilevel_0_255", BINARY, 1, [](int, int r, int c) { return (r * c) % 3 ? 255 : 0; },
       [](int, int r, int c) { return (r * c) % 3 ? 1 : 0; }},
      {"bilevel_as_read", BINARY, 1, [](int, int r, int c) { return (r + c) % 2; }, [](int, int r, int c) { return (r + c) % 2; }},
      {"gray_8_bit", GRAY_SCALE, 1, [](int, int r, int c) { return (r * 46 + c) % 256; },
       [](int, int r, int c) { return (r * 46 + c) % 256; }},
      {"gray_4_bit", GRAY_SCALE, 1, [](int, int r, int c) { return (r + c) % 16; }, [](int, int r, int c) { return (r + c) % 16; }},
      {"gray_from_rgb", RGB, 3, [](int, int r, int c) { return r * 40 + c; }, [](int, int r, int c) { return r * 40 + c; }},
      {"palette", RGB, 3, [](int b, int r, int c) { return b * 70 + r * 9 + c; }, [](int b, int r, int c) { return b * 70 + r * 9 + c; }},
      {"rgb", RGB, 3, [](int b, int r, int c) { return (b * 70 + r * 39 + c * 11) % 256; },
       [](int b, int r, int c) { return (b * 70 + r * 39 + c * 11) % 256; }},
  };
  constexpr uint32_t kRows = 6, kCols = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = file(std::string(c.label) + ".tif");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DAXOwriteimage(patternImage(PPM, c.space, c.bands, kRows, kCols, c.sample), path.c_str(), 0, 0, TIF, 0), 1);
    ImageHolder back(read_Image(path.c_str(), 0));
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(back.get(), nullptr) << err;
    // A picture given as RGB with equal bands is stored as gray and therefore returns with one
    // band and another colour space. The label is compared as a std::string, by content and not by
    // address.
    EXPECT_EQ(back->color_space, c.space == BINARY ? BINARY : c.label == std::string("gray_from_rgb") ? GRAY_SCALE : c.space);
    // The dispatcher is given no compression, and LZW is what it passes on.
    EXPECT_EQ(tagsOf(path).compression, COMPRESSION_LZW);
    for (uint32_t b = 0; b < back->bands; ++b)
      for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t col = 0; col < kCols; ++col)
          ASSERT_EQ(back->image_ptr[b]->real_rows[r][col], c.back(static_cast<int>(b), static_cast<int>(r), static_cast<int>(col)))
              << "band " << b << " row " << r << " col " << col;
  }
}

// The standard output is written by its descriptor, after what its stream already held, and
// stays open.
TEST_F(TiffFiles, StandardOutputIsWrittenByItsDescriptor) {
  std::string path = file("stdout.tif");
  // Text still buffered by the stream would otherwise be flushed after the redirection and end up
  // inside the TIFF file.
  std::fflush(stdout);
  // Keeps the real standard output so that it can be put back after the write.
  const int saved = dup(1);
  const int target = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(target, 0);
  ASSERT_EQ(dup2(target, 1), 1);
  // Descriptor 1 now refers to the file by itself, so the extra one is not needed.
  close(target);
  ::testing::internal::CaptureStderr();
  const int written =
      DAXOwriteimage(patternImage(PGM, GRAY_SCALE, 1, 2, 2, [](int, int r, int c) { return r * 2 + c; }), "-", 0, 0, TIF, 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  // Has to be asked before the dup2 below, which would open descriptor 1 again and hide that it
  // had been closed.
  const bool open = fcntl(1, F_GETFD) != -1;
  // Flushed while descriptor 1 is still the file, so nothing printed during the write turns up
  // later on the real output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // The expectations wait until standard output is restored, because googletest prints its
  // failures there.
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(open);
  EXPECT_NE(err.find("gray scale TIFF file - Standard Output."), std::string::npos) << err;
  setQuiet_DAXO();
  ::testing::internal::CaptureStderr();
  ImageHolder back(tifftodaxo(path.c_str(), 0));
  ::testing::internal::GetCapturedStderr();
  // The largest value is 3, which fills 2 bits exactly, so the samples return without rescaling.
  EXPECT_EQ(band(back.get(), 0), (std::vector<int>{0, 1, 2, 3}));
}

// libtiff can not finish a file on a pipe (the directory needs a seek): no success is claimed.
TEST_F(TiffFiles, StandardOutputThatCanNotSeekEndsTheProgram) {
  // The statement runs in a child process, so putting a pipe on descriptor 1 does not affect the
  // test program. Exit status 3 marks a failed setup and can not be taken for the expected status
  // 1.
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], 1) != 1) std::exit(3);
        daxototiff(patternImage(TIF, GRAY_SCALE, 1, 2, 5, [](int, int, int c) { return c * 20; }), "Standard Output", 5,
                   1, 0, 0, 0, 0);
      },
      ::testing::ExitedWithCode(1), "daxototiff: failed to finish TIFF file Standard Output");
}

// --- malformed files -------------------------------------------------------------------------------

struct Malformed {
  const char* label;
  Bytes content;
  // A regular expression that is searched for in the child's stderr, after the prefix "tifftodaxo:
  // ". Cases whose text does not directly follow the prefix begin with ".*".
  const char* message;
};

// googletest finds this function by its name and argument type and prints the label, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.label; }

class MalformedTiff : public ScratchDir, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedTiff, EndsTheProgramWithStatusOne) {
  std::string path = file("bad.tif");
  writeFile(path, GetParam().content);
  EXPECT_EXIT(tifftodaxo(path.c_str(), 0), ::testing::ExitedWithCode(1),
              std::string("tifftodaxo: ") + GetParam().message);
}

// The strip size in the directory is always the true number of bytes. A file becomes malformed
// through its sizes or tags: 4 x 4 samples with 5 bytes end early, and 16385 x 16385 need no data
// at all, because the size is refused first.
Bytes gray8(uint32_t width, uint32_t length, const Bytes& strip, int photometric = 1, uint16_t samples = 1,
            uint16_t bits = 8) {
  return tinyTiff(grayEntries(width, length, bits, samples, photometric, static_cast<uint32_t>(strip.size())), strip);
}

// Places the extra entry before the first one with an equal or higher tag, which keeps the
// ascending order TIFF demands. The list is taken by value, so the caller's stays as it was.
Bytes withEntry(std::vector<Entry> entries, Entry extra, const Bytes& strip) {
  auto at = entries.begin();
  while (at != entries.end() && at->tag < extra.tag) ++at;
  entries.insert(at, extra);
  return tinyTiff(entries, strip);
}

// LZW data that starts with a code beyond the table.
Bytes badLzw() {
  std::vector<Entry> e = grayEntries(4, 1, 8, 1, 1, 4);
  // Index 3 is the compression entry made by grayEntries, changed from none to LZW.
  e[3].value = 5;
  // The first 9-bit code is all ones, 511. At the start of a strip the table knows only the 256
  // byte values and the two control codes.
  return tinyTiff(e, {0xFF, 0xFF, 0xFF, 0xFF});
}

// The label of each case becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores. In directory_past_the_end the offset is 4096 in a file of 8
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedTiff,
    ::testing::Values(
        Malformed{"not_a_tiff", bytesOf("II*\x01 this is not a TIFF file"), "error opening TIFF file"},
        Malformed{"empty_file", {}, "error opening TIFF file"},
        Malformed{"directory_past_the_end", {'I', 'I', 42, 0, 0x00, 0x10, 0, 0}, "error opening TIFF file"},
        Malformed{"strip_ends_early", gray8(4, 4, {1, 2, 3, 4, 5}), "bad data read on line 0"},
        Malformed{"no_photometric", gray8(2, 1, {1, 2}, -1), "error getting photometric"},
        Malformed{"rgb_with_one_sample", gray8(2, 1, {1, 2}, 2, 1), "can only handle 1-channel gray scale"},
        // 12 bits are neither the reader's depth nor one that libtiff converts to 8-bit RGB.
        Malformed{"twelve_bit_gray", gray8(1, 1, {1, 2}, 1, 1, 12),
                  ".*bad.tif holds 12 bits per sample; the library reads 1 to 8 bits per sample, and libtiff can "
                  "not convert this file to 8-bit RGB"},
        Malformed{"mask", gray8(8, 1, {1}, 4, 1, 1), "don't know how to handle PHOTOMETRIC_MASK"},
        Malformed{"itu_lab", gray8(1, 1, {1, 2, 3}, 10, 3), "unknown photometric: 10"},
        Malformed{"palette_without_colormap", gray8(2, 1, {1}, 3, 1, 4), "error opening TIFF file"},
        Malformed{"zero_bits", gray8(2, 1, {1, 2}, 1, 1, 0), "error opening TIFF file"},
        Malformed{"lzw_code_beyond_the_table", badLzw(), "bad data read on line 0"},
        Malformed{"above_the_pixel_limit", gray8(16385, 16385, {1}),
                  "loading .*announces 16385 rows x 16385 columns.*tifftodaxo: couldn't alloc Image structure"}),
    [](const auto& info) { return std::string(info.param.label); });

// A palette of 12 bits would have 4096 entries: refused after its colour map was read.
TEST_F(TiffFiles, PalettesAboveTenBitsAreRefused) {
  std::string path = file("p12.tif");
  // One pixel of 12 bits in 2 bytes, with a complete map of 3 x 4096 entries, so that the palette
  // size is the only thing to object to. Ten bits, the most that is accepted, are read in the
  // depth test above.
  writeFixture(path, {.width = 1, .length = 1, .bits = 12, .photometric = PHOTOMETRIC_PALETTE,
                      .colormap = std::vector<uint16_t>(3 * 4096, 7), .scanlines = {{0, 0}}});
  EXPECT_EXIT(tifftodaxo(path.c_str(), 0), ::testing::ExitedWithCode(1), "tifftodaxo: too many colors");
}

TEST_F(TiffFiles, StandardInputThatIsNoTiffEndsTheProgram) {
  feedStandardInput(file("junk"), bytesOf("nothing of the kind"));
  EXPECT_EXIT(tifftodaxo("Standard Input", 0), ::testing::ExitedWithCode(1),
              "tifftodaxo: error opening standard input as TIFF file");
  // libtiff seeks to the directory: a pipe, even one carrying a good file, is refused.
  std::string good = file("good.tif");
  writeFixture(good, {.width = 2, .length = 1, .scanlines = {{5, 250}}});
  // The same bytes are accepted from a regular file in StandardInputIsReadAndLeftOpen, so the
  // refusal here comes from the pipe.
  feedStandardInputThroughPipe(readFile(good));
  EXPECT_EXIT(tifftodaxo("Standard Input", 0), ::testing::ExitedWithCode(1),
              "tifftodaxo: error opening standard input as TIFF file");
}

TEST_F(TiffFiles, UnwritableOutputEndsTheProgram) {
  // The folders in this path do not exist, so the file can not be created.
  const std::string path = file("no/such/folder.tif");
  EXPECT_EXIT(daxototiff(patternImage(TIF, GRAY_SCALE, 1, 1, 1, [](int, int, int) { return 0; }), path.c_str(), 5, 1, 0,
                         0, 0, 0),
              ::testing::ExitedWithCode(1), "daxototiff: error opening TIFF file");
  // Group 4 has no gray codec: the first scanline fails.
  EXPECT_EXIT(daxototiff(patternImage(TIF, GRAY_SCALE, 1, 2, 2, [](int, int, int c) { return c * 200; }),
                         file("g4.tif").c_str(), 4, 1, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), "daxototiff: failed a scanline write on row 0");
}

// libtiff's errors are shown, and end the read; its warnings are shown and the read goes on.
TEST_F(TiffFiles, LibtiffErrorsEndTheReadAndWarningsDoNot) {
  std::string path = file("cut.tif");
  writeFile(path, gray8(4, 4, {1, 2, 3, 4, 5}));
  // libtiff reports the strip, 5 bytes where 4 x 4 = 16 are needed, and the reader's own message
  // follows on a later line. The \n in the pattern checks that order.
  EXPECT_EXIT(tifftodaxo(path.c_str(), 0), ::testing::ExitedWithCode(1),
              "TIFFFillStrip: Read error .*got 5 bytes, expected 16.*\n.*bad data read on line 0");

  // A tag value libtiff calls an error, although it would read the picture regardless.
  std::string bad = file("unit.tif");
  // The strip holds the two bytes the picture needs, so the tag value alone is what ends this
  // read.
  writeFile(bad, withEntry(grayEntries(2, 1, 8, 1, 1, 2), {296, 3, 1, 7}, {4, 9}));
  EXPECT_EXIT(tifftodaxo(bad.c_str(), 0), ::testing::ExitedWithCode(1),
              "Bad value 7 for \"ResolutionUnit\".*\n.*tifftodaxo: error opening TIFF file");

  // An unknown private tag makes libtiff warn.
  std::string warned = file("warned.tif");
  // The same good picture as above with another tag added, which makes the difference between a
  // warning and an error the only thing tested.
  writeFile(warned, withEntry(grayEntries(2, 1, 8, 1, 1, 2), {65000, 3, 1, 7}, {4, 9}));
  ::testing::internal::CaptureStderr();
  ImageHolder image(tifftodaxo(warned.c_str(), 0));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(image.get(), nullptr) << err;
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{4, 9}));
  EXPECT_NE(err.find("65000"), std::string::npos) << err;
}

// Fatal reads under an exit handler that jumps back leave no descriptor open and nothing on the
// cleanup stack (the sanitizer build checks the memory).
std::jmp_buf backToTest;
// Installed as the library's exit handler, it ignores the status and returns to the setjmp in
// endsTheProgram. It may only be called while that function is still running, because the saved
// context dies with its frame.
void jumpBack(int) { std::longjmp(backToTest, 1); }

// Runs one read or write with the end of the program intercepted: true when it ended it.
template <typename Body>
bool endsTheProgram(const Body& body) {
  // setjmp gives 0 when it is first called and 1 when jumpBack returns to it, so a body that ended
  // the program comes out here a second time. The body is called from this same frame, which keeps
  // the saved context valid throughout.
  if (setjmp(backToTest) != 0) return true;
  body();
  return false;
}

TEST_F(TiffFiles, InterceptedFatalReadsAndWritesReleaseEverything) {
  writeFile(file("cut.tif"), gray8(4, 4, {1, 2, 3, 4, 5}));
  writeFile(file("mask.tif"), gray8(8, 1, {1}, 4, 1, 1));
  // Stays in force until the previous handler is put back below. Any fatal error after that point
  // would otherwise jump into a frame that is gone.
  ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
  // Taken before stderr is captured and compared after the capture has ended, so files used by the
  // capture itself do not enter the count.
  const int before = openDescriptors();
  int ended = 0;
  ::testing::internal::CaptureStderr();
  for (const char* name : {"cut.tif", "mask.tif"}) {
    const std::string path = file(name);
    // Repeating each failure makes a leak of one descriptor per call add up to a clear difference.
    for (int attempt = 0; attempt < 20; ++attempt)
      ended += endsTheProgram([&path] { delete_Image(tifftodaxo(path.c_str(), 0)); });
  }
  const std::string path = file("g4.tif");
  for (int attempt = 0; attempt < 20; ++attempt)
    ended += endsTheProgram([&path] {
      Image* image = patternImage(TIF, GRAY_SCALE, 1, 2, 2, [](int, int, int c) { return c * 200; });
      // A fatal write jumps out of this body without reaching its end, so a plain delete_Image
      // after the call would be skipped. The guard takes over the freeing instead.
      daxo::CleanupGuard freeImage([image] { delete_Image(image); });
      daxototiff(image, path.c_str(), 4, 1, 0, 0, 0, 0);
    });
  ::testing::internal::GetCapturedStderr();
  setExitHandler_DAXO(previous);
  // Two files and one write, 20 attempts each. If a call had returned normally, the two checks
  // that follow would say nothing about the fatal path.
  EXPECT_EQ(ended, 60);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(daxo::pendingCleanups(), 0);
}

}  // namespace
}  // namespace formats_test
