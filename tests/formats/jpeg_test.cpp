// JPEG writing and reading, checked against libjpeg's own cjpeg and djpeg.
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "helpers.h"
#include "jpeg_tables.h"

#include <jpeglib.h>

namespace formats_test {
namespace {

// Markers before the scan data: code -> segment payload (first occurrence).
std::multimap<int, Bytes> segments(const Bytes& jpeg) {
  // Repeated markers are all kept, so count() can show that a segment occurs exactly once.
  std::multimap<int, Bytes> out;
  // Starts behind the two-byte start-of-image marker, which has no length field.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    int code = jpeg[i + 1];
    // The length is stored high byte first and counts its own two bytes but not the marker. The
    // payload therefore runs from i + 4 to i + 2 + length, where the next marker begins.
    size_t length = jpeg[i + 2] * 256u + jpeg[i + 3];
    out.emplace(code, Bytes(jpeg.begin() + static_cast<long>(i + 4), jpeg.begin() + static_cast<long>(i + 2 + length)));
    // Entropy-coded data follows the scan header without a length, so the walk cannot go on from
    // there. The scan header itself is still recorded.
    if (code == 0xDA) break;
    i += 2 + length;
  }
  return out;
}

// A decoded netpbm file (raw P5 or P6) as rows x cols x components samples.
struct Raster {
  // "P5" has one sample per pixel and "P6" three, interleaved: component b of pixel (r, c) is at
  // (r * cols + c) * components + b.
  std::string magic;
  int cols = 0, rows = 0;
  Bytes samples;
};
Raster parseRaw(const std::string& data) {
  Raster r;
  std::istringstream in(data);
  int maxval;
  in >> r.magic >> r.cols >> r.rows >> maxval;
  // Exactly one whitespace character separates the maximum value from the pixels. Skipping more
  // would swallow samples whose value happens to be that of a space or newline.
  in.get();
  // istreambuf_iterator copies bytes unformatted, whitespace values included. The extra
  // parentheses keep this line from being parsed as a function declaration.
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  r.samples = bytesOf(rest);
  return r;
}

// Smooth ramps: JPEG keeps them within a few levels.
int colourSample(int b, int r, int c) { return b == 0 ? c : b == 1 ? 2 * r : (r + c) / 2; }

class JpegFiles : public ScratchDir {};

TEST_F(JpegFiles, ColourPictureIsBaselineJfifAtQuality75) {
  REQUIRE_TOOL(djpeg, "djpeg");
  // With 100 rows and 200 columns the three ramps reach 199, 198 and 149, so no sample wraps
  // around in a byte.
  Image* image = patternImage(PPM, RGB, 3, 100, 200, colourSample);
  std::string path = file("color.jpg");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, JPG, 0), 1);
  std::string report = ::testing::internal::GetCapturedStdout();

  Bytes jpeg = readFile(path);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  auto markers = segments(jpeg);
  ASSERT_EQ(markers.count(0xE0), 1u);
  // The length 5 is given explicitly because the identifier includes its zero byte, which a plain
  // string literal would lose.
  EXPECT_EQ(Bytes(markers.find(0xE0)->second.begin(), markers.find(0xE0)->second.begin() + 5), bytesOf(std::string("JFIF\0", 5)));
  ASSERT_EQ(markers.count(0xC0), 1u) << "baseline frame";
  // 0xC1 and 0xC2 would announce an extended sequential or a progressive frame instead of a
  // baseline one.
  EXPECT_EQ(markers.count(0xC1) + markers.count(0xC2), 0u);
  const Bytes& frame = markers.find(0xC0)->second;
  // The frame payload starts with the sample precision, followed by two bytes of rows, two of
  // columns and the component count at index 5.
  EXPECT_EQ(frame[1] * 256 + frame[2], 100);  // rows
  EXPECT_EQ(frame[3] * 256 + frame[4], 200);  // cols
  EXPECT_EQ(frame[5], 3);
  // Quality 75: the standard tables at half their size, luminance in slot 0, chrominance in 1.
  auto tables = jpeg_tables::tablesOf(jpeg);
  ASSERT_EQ(tables.size(), 2u);
  // At quality 75 the scale is 200 - 150 = 50, so the first luminance entry becomes (16 * 50 + 50)
  // / 100 = 8.
  EXPECT_EQ(tables[0], jpeg_tables::scaled(jpeg_tables::kLuminance, 75));
  EXPECT_EQ(tables[1], jpeg_tables::scaled(jpeg_tables::kChrominance, 75));

  std::ostringstream expectedReport;
  // 60000 is 100 rows x 200 columns x 3 bands, one byte each.
  expectedReport << "\n\tThe original raw data occupies 60000 bytes\n\tThe compressed data occupies " << jpeg.size()
                 << " bytes\n\tCompression ratio : ";
  EXPECT_EQ(report.rfind(expectedReport.str(), 0), 0u) << report;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2f\n\n", 60000.0 / static_cast<double>(jpeg.size()));
  // Everything after the expected beginning must equal the ratio, so the writer may print nothing
  // else on the standard output.
  EXPECT_EQ(report.substr(expectedReport.str().size()), ratio);

  int status = 0;
  Raster decoded = parseRaw(run(djpeg + " -pnm " + path, &status));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(decoded.magic, "P6");
  ASSERT_EQ(decoded.cols, 200);
  ASSERT_EQ(decoded.rows, 100);
  ASSERT_EQ(decoded.samples.size(), 60000u);
  double total = 0;
  int worst = 0;
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 200; ++c)
      for (int b = 0; b < 3; ++b) {
        // djpeg's samples are interleaved by pixel, while colourSample is asked for band, row and
        // column.
        int d = std::abs(decoded.samples[(r * 200 + c) * 3 + b] - colourSample(b, r, c));
        total += d;
        worst = std::max(worst, d);
      }
  // The coding is lossy, so the samples cannot be compared exactly. The mean error is held tight,
  // which exchanged bands would break, while a single sample may stray further.
  EXPECT_LT(total / 60000.0, 3.0);
  EXPECT_LT(worst, 48);
}

TEST_F(JpegFiles, OneBandPictureIsGrayscaleWithoutBeingAsked) {
  REQUIRE_TOOL(djpeg, "djpeg");
  Image* image = patternImage(PGM, GRAY_SCALE, 1, 16, 24, [](int, int r, int c) { return r * 8 + c; });
  std::string path = file("gray.jpg");
  ::testing::internal::CaptureStdout();
  // The fourth argument, the grayscale flag, is 0: the single component has to follow from the one
  // band alone.
  ASSERT_EQ(jpg_compress(image, path.c_str(), 75, 0, 0, 0, 0, nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  auto markers = segments(readFile(path));
  ASSERT_EQ(markers.count(0xC0), 1u);
  EXPECT_EQ(markers.find(0xC0)->second[5], 1);
  int status = 0;
  Raster decoded = parseRaw(run(djpeg + " -pnm " + path, &status));
  EXPECT_EQ(decoded.magic, "P5");
  EXPECT_EQ(decoded.cols, 24);
  EXPECT_EQ(decoded.rows, 16);
}

TEST_F(JpegFiles, GrayscaleFlagMakesOneComponent) {
  Image* image = patternImage(PPM, RGB, 3, 8, 8, colourSample);
  std::string path = file("forced.jpg");
  ::testing::internal::CaptureStdout();
  // Here the grayscale flag is 1 and the picture has three bands, yet the frame must declare one
  // component.
  ASSERT_EQ(jpg_compress(image, path.c_str(), 75, 1, 0, 0, 0, nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  auto markers = segments(readFile(path));
  ASSERT_EQ(markers.count(0xC0), 1u);
  EXPECT_EQ(markers.find(0xC0)->second[5], 1);
}

TEST_F(JpegFiles, QualityMinusOneIsQuality75) {
  // Builds the same picture afresh for each call, so two files can differ through the quality
  // alone.
  auto write = [&](int quality, const std::string& name) {
    Image* image = patternImage(PPM, RGB, 3, 32, 40, colourSample);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(jpg_compress(image, file(name).c_str(), quality, 0, 0, 0, 0, nullptr), 0);
    ::testing::internal::GetCapturedStdout();
    return readFile(file(name));
  };
  Bytes q75 = write(75, "q75.jpg");
  // Compares the whole file, not just the tables, so every other setting has to agree as well.
  EXPECT_EQ(write(-1, "qdefault.jpg"), q75);
  EXPECT_EQ(jpeg_tables::tablesOf(q75)[0], jpeg_tables::scaled(jpeg_tables::kLuminance, 75));
  Bytes q30 = write(30, "q30.jpg");
  // Guards the comparison above: if the quality were ignored, -1 and 75 would agree for the wrong
  // reason.
  EXPECT_NE(q30, q75);
  // Below 50 the other branch of the scale applies: 5000 / 30 = 166, so the first entry becomes
  // (16 * 166 + 50) / 100 = 27.
  EXPECT_EQ(jpeg_tables::tablesOf(q30)[0], jpeg_tables::scaled(jpeg_tables::kLuminance, 30));
}

TEST_F(JpegFiles, ReadsWhatCjpegWritesAsDjpegDecodesIt) {
  REQUIRE_TOOL(cjpeg, "cjpeg");
  REQUIRE_TOOL(djpeg, "djpeg");
  struct Case {
    const char* label;
    int bands;
    int space;
  } cases[] = {{"gray", 1, GRAY_SCALE}, {"colour", 3, RGB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image* source = patternImage(c.bands == 1 ? PGM : PPM, c.space, c.bands, 20, 30, colourSample);
    std::string pnm = file(std::string(c.label) + ".pnm");
    // The picture goes to cjpeg as a netpbm file, so the JPEG read below owes nothing to
    // jpg_compress.
    ASSERT_EQ(DAXOwriteimage(source, pnm.c_str(), 0, 0, c.bands == 1 ? PGM : PPM, 0), 1);
    std::string jpg = file(std::string(c.label) + ".jpg");
    int status = 0;
    run(cjpeg + " -quality 90 -outfile " + jpg + " " + pnm, &status);
    ASSERT_EQ(status, 0);

    ImageHolder image(read_Image(jpg.c_str(), 0));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->image_format, JPG);
    EXPECT_EQ(image->color_space, c.space);
    ASSERT_EQ(image->bands, static_cast<uint32_t>(c.bands));
    // djpeg decodes the same file, which makes its output an exact reference; the loss against the
    // source picture does not matter here.
    Raster reference = parseRaw(run(djpeg + " -pnm " + jpg, &status));
    ASSERT_EQ(reference.samples.size(), static_cast<size_t>(20 * 30 * c.bands));
    // The image holds one plane per band, the reference interleaved pixels. real_rows[0][i] runs
    // through all 20 x 30 = 600 pixels, which relies on the rows lying one after another in
    // memory.
    for (int b = 0; b < c.bands; ++b)
      for (int i = 0; i < 600; ++i)
        ASSERT_EQ(image->image_ptr[b]->real_rows[0][i], reference.samples[i * c.bands + b]) << "band " << b << " pixel " << i;
  }
}

TEST_F(JpegFiles, CommentsAndExifMarkersReadAsThePlainFile) {
  Image* image = patternImage(PPM, RGB, 3, 12, 12, colourSample);
  std::string plain = file("plain.jpg");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(jpg_compress(image, plain.c_str(), 75, 0, 0, 0, 0, nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  Bytes jpeg = readFile(plain);
  // Bytes 0 to 3 are the start-of-image and APP0 markers, bytes 4 and 5 the segment length, which
  // includes itself. The JFIF segment therefore ends at 4 + app0Length: byte 20 for a length of
  // 16.
  size_t app0Length = jpeg[4] * 256u + jpeg[5];

  // A comment after the JFIF segment, and one more before the frame.
  Bytes commented(jpeg.begin(), jpeg.begin() + static_cast<long>(4 + app0Length));
  for (const std::string& text : {std::string("made by hand"), std::string(300, 'c')}) {
    // The two length bytes count too: the 300-character comment has length 302 = 0x012E, stored as
    // 0x01, 0x2E. It is long enough to need the high byte.
    size_t length = text.size() + 2;
    commented.insert(commented.end(), {0xFF, 0xFE, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length & 0xFF)});
    commented.insert(commented.end(), text.begin(), text.end());
  }
  commented.insert(commented.end(), jpeg.begin() + static_cast<long>(4 + app0Length), jpeg.end());
  std::string withComments = file("comments.jpg");
  writeFile(withComments, commented);

  // A camera picture: APP1 "Exif" in place of the JFIF segment.
  Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
  // The Exif segment's length 8 covers its two length bytes and the six of "Exif" with two zeros.
  // Tables, frame and scan are then taken over unchanged, so the decoded samples must match the
  // plain file's exactly.
  exif.insert(exif.end(), jpeg.begin() + static_cast<long>(4 + app0Length), jpeg.end());
  std::string camera = file("camera.jpg");
  writeFile(camera, exif);

  ImageHolder reference(read_Image(plain.c_str(), 0));
  ASSERT_NE(reference.get(), nullptr);
  for (const std::string& path : {withComments, camera}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(getFormat_DAXO(path.c_str()), JPG);
    ImageHolder other(read_Image(path.c_str(), 0));
    ASSERT_NE(other.get(), nullptr);
    ASSERT_EQ(other->bands, 3u);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(band(other.get(), b), band(reference.get(), b));
  }
}

TEST_F(JpegFiles, ColourQuantizationOnReading) {
  Image* image = patternImage(PPM, RGB, 3, 16, 16, colourSample);
  std::string path = file("many.jpg");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(jpg_compress(image, path.c_str(), 90, 0, 0, 0, 0, nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  struct Case {
    int grayscale;
    int noDithering;
    uint32_t bands;
  } cases[] = {{0, 1, 3}, {0, 0, 3}, {1, 1, 1}};
  for (const Case& c : cases) {
    // Opened anew for each case, since decoding leaves the stream further on in the file.
    FILE* stream = std::fopen(path.c_str(), "rb");
    // The 8 is the number of colours asked for, the limit checked below.
    ImageHolder mapped(jpg_decompression(stream, 8, 0, c.grayscale, c.noDithering, 0));
    std::fclose(stream);
    ASSERT_NE(mapped.get(), nullptr);
    ASSERT_EQ(mapped->bands, c.bands);
    // Collects whole pixels rather than single samples, because the limit applies to combinations
    // of the bands.
    std::set<std::vector<int>> colours;
    for (int i = 0; i < 256; ++i) {
      std::vector<int> pixel;
      for (uint32_t b = 0; b < c.bands; ++b) pixel.push_back(mapped->image_ptr[b]->real_rows[0][i]);
      colours.insert(pixel);
    }
    EXPECT_LE(colours.size(), 8u);
    // A picture of one flat colour would also meet the upper limit; this rules it out.
    EXPECT_GE(colours.size(), 2u);
  }
}

TEST_F(JpegFiles, WiderBandTypesAreConvertedToBytes) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 8, 8, DAXO_FLOAT, REAL);
  // The rows are declared as bytes, hence the cast to reach the floats. Index i runs on through
  // all 64 pixels, so rows 0 to 3 hold 400 and rows 4 to 7 hold 99.6.
  for (int i = 0; i < 64; ++i) reinterpret_cast<float*>(image->image_ptr[0]->real_rows[0])[i] = i < 32 ? 400.0f : 99.6f;
  std::string path = file("float.jpg");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(jpg_compress(image, path.c_str(), 100, 0, 0, 0, 0, nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  ImageHolder back(read_Image(path.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  // 400 must be clamped to 255: wrapping would give 144. Scaling the whole band down to fit would
  // leave 99.6 near 64, which the next check rejects. The margin of 3 allows for the lossy coding.
  EXPECT_NEAR(back->image_ptr[0]->real_rows[0][0], 255, 3);
  EXPECT_NEAR(back->image_ptr[0]->real_rows[7][7], 100, 3);
}

// Quantization tables in a text file: 64 numbers per table, '#' comments.
std::string tableText(int tables, int numbersInLast, const std::string& extra = "") {
  // The '#' lines before, between and after the numbers check that the table reader skips
  // comments.
  std::string text = "# quantization tables\n";
  for (int t = 0; t < tables; ++t) {
    // Only the last table can come up short; those before it have their full 64 numbers.
    int count = t == tables - 1 ? numbersInLast : 64;
    // Breaks the line after every eighth number. With 63 numbers the last line stays open, so the
    // '#' that follows stands behind numbers on the same line.
    for (int i = 0; i < count; ++i) text += (i % 8 == 7 ? "2\n" : "2 ");
    text += "# end of a table\n";
  }
  return text + extra;
}

TEST_F(JpegFiles, QuantizationTableFile) {
  REQUIRE_TOOL(djpeg, "djpeg");
  struct Case {
    const char* label;
    std::string text;  // empty: no file at all
    // Used as a format string, with the table file's path in place of %s.
    const char* message;
    // Also true for two of the files that are reported as faulty: with five tables, or letters
    // after a complete table, the first table still takes effect.
    bool installed;    // table 0 comes from the file
  } cases[] = {
      {"two_tables", tableText(2, 64), "", true},
      {"missing_file", "", "Can't open table file %s\n", false},
      {"five_tables", tableText(5, 64), "Too many tables in file %s\n", true},
      {"short_table", tableText(1, 63), "Invalid table data in file %s\n", false},
      {"letters", tableText(1, 64, "12 x5\n"), "Non-numeric data in file %s\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string tables = file(std::string(c.label) + ".txt");
    if (!c.text.empty()) writeFile(tables, c.text);
    Image* image = patternImage(PGM, GRAY_SCALE, 1, 16, 16, [](int, int r, int col) { return r * 16 + col; });
    std::string path = file(std::string(c.label) + ".jpg");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A bad or absent table file is reported, but the call still returns 0 and writes a picture.
    ASSERT_EQ(jpg_compress(image, path.c_str(), 50, 0, 0, 0, 0, tables.c_str()), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    char expected[512];
    // The message of the correct file has no %s, so the extra argument is ignored and the expected
    // output is empty.
    std::snprintf(expected, sizeof expected, c.message, tables.c_str());
    EXPECT_EQ(err, expected);

    // At quality 50 the scale is 100%: a table of 2s is stored as 2s; the default table is not.
    auto markers = segments(readFile(path));
    ASSERT_GE(markers.count(0xDB), 1u);
    // The payload is one byte for precision (high half) and slot (low half), then the 64 values,
    // which makes 65 bytes per 8-bit table.
    const Bytes& dqt = markers.find(0xDB)->second;
    ASSERT_GE(dqt.size(), 65u);
    EXPECT_EQ(dqt[0], 0);  // 8-bit table 0
    // With all values equal, the zigzag order in which they are stored plays no part.
    bool allTwos = std::all_of(dqt.begin() + 1, dqt.begin() + 65, [](unsigned char v) { return v == 2; });
    EXPECT_EQ(allTwos, c.installed);
    int status = 0;
    run(djpeg + " -pnm " + path + " > /dev/null", &status);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(JpegFiles, UnwritablePathIsReported) {
  Image* image = patternImage(PPM, RGB, 3, 4, 4, colourSample);
  // The directories in this path do not exist, so opening the file for writing fails.
  std::string path = file("no/such/dir/out.jpg");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(jpg_compress(image, path.c_str(), 75, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "jpg_compress: can't open " + path + "\n");
}

TEST_F(JpegFiles, MissingInputIsReportedOnTheStandardOutput) {
  std::string path = file("absent.jpg");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(jpgtodaxo(path.c_str()), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cannot open " + path + " file to read\n");
}

// A 4 x 4 CMYK picture written by libjpeg itself (Adobe marker, no JFIF segment).
// A 4 x 4 four-component JPEG of the given colour space (CMYK or YCCK), with or without the
// Adobe marker that says its inks are stored inverted.
void writeFourComponentJpeg(const std::string& path, J_COLOR_SPACE space, bool adobeMarker) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The error handler has to be in place before the compressor is created, since creation itself
  // can report an error. It is used until cinfo is destroyed, so both live in this function.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = 4;
  cinfo.image_height = 4;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  // Derives its settings from in_color_space, so that must be set first.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, space);
  // Must follow jpeg_set_colorspace, which sets this flag itself according to the colour space and
  // would undo the choice.
  cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPLE row[16];
  for (JDIMENSION y = 0; y < cinfo.image_height; ++y) {
    // One row is 4 pixels of 4 inks. The values rise by 16 per sample and 40 per row, wrapping at
    // 256, so the inks of a pixel differ from one another.
    for (int i = 0; i < 16; ++i) row[i] = static_cast<JSAMPLE>((i * 16 + y * 40) % 256);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Writes out the remaining data, so it has to come before the file is closed.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
}

// The CMYK samples libjpeg decodes from path, four per pixel, and whether it saw the Adobe marker.
Bytes decodedInks(const std::string& path, bool* adobe) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  FILE* in = std::fopen(path.c_str(), "rb");
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  // Set between reading the header, which picks a default, and starting decompression, which uses
  // it. For a YCCK file this makes libjpeg convert to CMYK; the inks stay inverted if they are
  // stored so.
  cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  *adobe = cinfo.saw_Adobe_marker != 0;
  // The output size is settled by jpeg_start_decompress, so the buffer cannot be sized from it
  // earlier.
  Bytes samples(cinfo.output_width * cinfo.output_height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = samples.data() + cinfo.output_scanline * cinfo.output_width * 4;
    // Advances output_scanline by the row it reads, which moves the target pointer on and ends the
    // loop.
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(in);
  return samples;
}

// CMYK and YCCK pictures are read as RGB: each colour is (255 - ink) x (255 - black) / 255, the
// inks taken inverted where the Adobe marker says the file stores them so.
TEST_F(JpegFiles, FourComponentPicturesAreReadAsRgb) {
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    bool adobe;
  } cases[] = {{"cmyk_adobe", JCS_CMYK, true}, {"cmyk_plain", JCS_CMYK, false}, {"ycck", JCS_YCCK, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(std::string(c.name) + ".jpg");
    writeFourComponentJpeg(path, c.space, c.adobe);
    ASSERT_EQ(getFormat_DAXO(path.c_str()), JPG);
    bool adobe = false;
    const Bytes inks = decodedInks(path, &adobe);
    // Checks the test file itself: without the intended marker the case would exercise the wrong
    // branch.
    EXPECT_EQ(adobe, c.adobe);
    ImageHolder image(read_Image(path.c_str(), 0));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->color_space, RGB);
    ASSERT_EQ(image->bands, 3u);
    for (int b = 0; b < 3; ++b) {
      std::vector<int> expected;
      for (size_t p = 0; p < inks.size() / 4; ++p) {
        // Samples 0 to 2 of a pixel are its inks, paired here with red, green and blue, and sample
        // 3 is black.
        const int ink = adobe ? 255 - inks[4 * p + b] : inks[4 * p + b];
        const int black = adobe ? 255 - inks[4 * p + 3] : inks[4 * p + 3];
        // Adding 127 rounds to the nearest value. With the Adobe marker, a stored ink of 200 and
        // black of 100 become 55 and 155, giving (200 * 100 + 127) / 255 = 78.
        expected.push_back(((255 - ink) * (255 - black) + 127) / 255);
      }
      EXPECT_EQ(band(image.get(), b), expected) << "band " << b;
    }
  }
}

TEST_F(JpegFiles, FatalErrorsEndTheProgramWithStatusOne) {
  std::string notJpeg = file("not.jpg");
  writeFile(notJpeg, "this is no picture");
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
  // matches the pattern against the child's standard error.
  EXPECT_EXIT(jpgtodaxo(notJpeg.c_str()), ::testing::ExitedWithCode(1), "Not a JPEG file");

  Image* good = patternImage(PPM, RGB, 3, 64, 64, colourSample);
  std::string path = file("cut.jpg");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(jpg_compress(good, path.c_str(), 75, 0, 0, 0, 0, nullptr), 0);
  ::testing::internal::GetCapturedStdout();
  Bytes jpeg = readFile(path);
  // The frame header says 0 columns.
  size_t sof = 2;
  while (!(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  // Counted from the frame marker: 2 bytes of marker, 2 of length, 1 of precision and 2 of rows
  // put the columns at offsets 7 and 8.
  jpeg[sof + 7] = 0;
  jpeg[sof + 8] = 0;
  std::string broken = file("broken.jpg");
  writeFile(broken, jpeg);
  EXPECT_EXIT(read_Image(broken.c_str(), 0), ::testing::ExitedWithCode(1), "Empty JPEG image|Bogus");

  std::string twoBands = file("two.jpg");
  // Two bands fit neither a grayscale nor an RGB picture, so libjpeg refuses the input while
  // compressing.
  EXPECT_EXIT(jpg_compress(patternImage(PPM, RGB, 2, 4, 4, colourSample), twoBands.c_str(), 75, 0, 0, 0, 0, nullptr),
              ::testing::ExitedWithCode(1), "Bogus input colorspace");
}

}  // namespace
}  // namespace formats_test
