// Encapsulated PostScript files: one band written as an 8-bit gray `image` operator with
// hexadecimal data behind a fixed header, and such gray pictures read back, found by their
// "ImageData" comment or by a "% dimensions of data" line.
#include "formats/eps.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/luminance.h"
#include "core/messages.h"
#include "formats/formats.h"
#include "formats/format_module.h"
#include "formats/setup.h"
#include "core/limits.h"

namespace {

constexpr const char* kWriterName = "daxotoeps";
constexpr const char* kReaderName = "epstodaxo";

// Bytes on a data line: a line feed goes before every byte whose number (from 1) is a multiple
// of this, so the first line holds one byte less than the others.
constexpr uint64_t kBytesPerLine = 65;

// cols x scale + 0.5 cut to an integer, limited to int's range (a scale may be negative or huge).
int scaledSize(uint32_t count, float scale) {
  const double value = static_cast<double>(static_cast<float>(count) * scale) + 0.5;
  if (!(value > static_cast<double>(INT_MIN))) return INT_MIN;  // also NaN
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

void writeHeader(FILE* out, const char* title, int cols, int rows, int width, int height) {
  fprintf(out, "%%!PS-Adobe-2.0 EPSF-1.2\n");
  fprintf(out, "%%%%Creator:DAXO Image Converter - daxotoeps()\n");
  // The title is the path, which may hold any character: a line feed in it would end the
  // comment and make the rest of the name PostScript code, so control characters become '?'.
  fputs("%%Title:", out);
  for (const char* p = title; *p != '\0'; ++p) fputc(static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p, out);
  fputc('\n', out);
  fprintf(out, "%%%%CreationDate Fri Jul 08 12:59:00 1966\n");
  fprintf(out, "%%%%Origin:0 720\n");
  fprintf(out, "%%%%BoundingBox: 0.000 0.000 %d.000 %d.000\n", width, height);
  fprintf(out, "%%%%EndComments\n");
  fprintf(out, "%%ImageData: %d %d 8 1 0 %d 0 \"beginimage\"\n", cols, rows, cols);
  fprintf(out, "/width %d def\n", cols);
  fprintf(out, "/height %d def\n", rows);
  fprintf(out, "/pixelwidth %d def\n", width);
  fprintf(out, "/pixelheight %d def\n", height);
  fprintf(out, "/xlate %d def\n", 0);
  fprintf(out, "/ylate %d def\n", 0);
  fputs("/picstr width string def\n"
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
        "dopic\n",
        out);
}

// scratch: cols bytes for the rows of bands of other types than DAXO_BYTE.
void writeData(FILE* out, const Matrix* band, unsigned char* scratch) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const uint32_t cols = band->cols;
  char buffer[4096];
  size_t used = 0;
  uint64_t number = 0;  // of the byte being written, from 1
  for (uint32_t r = 0; r < band->rows; ++r) {
    const unsigned char* row = byteRow_DAXO(band, r, scratch);
    for (uint32_t c = 0; c < cols; ++c) {
      if (used + 3 > sizeof buffer) {
        fwrite(buffer, 1, used, out);
        used = 0;
      }
      if (++number % kBytesPerLine == 0) buffer[used++] = '\n';
      buffer[used++] = kDigits[row[c] >> 4];
      buffer[used++] = kDigits[row[c] & 0x0F];
    }
  }
  fwrite(buffer, 1, used, out);
}

// --- reading ------------------------------------------------------------------------------------

// One line of the file, at most `limit` characters (a longer line is taken in pieces), its line
// feed included when it has one. Bytes are counted, so a NUL inside a line does not cut it.
struct Line {
  char text[300];
  size_t length = 0;

  // False at the end of the file (nothing read).
  bool read(FILE* stream, size_t limit) {
    length = 0;
    while (length < limit) {
      const int c = std::getc(stream);
      if (c == EOF) break;
      text[length++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    text[length] = '\0';
    return length > 0;
  }
  std::string_view view() const { return std::string_view(text, length); }
  bool contains(std::string_view part) const { return view().find(part) != std::string_view::npos; }
  bool startsWith(char c) const { return length > 0 && text[0] == c; }
};

constexpr size_t kLineLimit = 299;

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The "%ImageData" and "%%ImageData" comments.
bool isImageDataLine(const Line& line) {
  const std::string_view v = line.view();
  return (v.size() >= 3 && v[1] == 'I' && v[2] == 'm') || (v.size() >= 4 && v[2] == 'I' && v[3] == 'm');
}

// Where the hexadecimal data begin: a line whose first four characters are hexadecimal digits,
// or a short line of nothing but an even number of them (the only data line of a one- or
// two-pixel picture).
bool isFirstDataLine(const Line& line) {
  if (line.startsWith('%') || line.startsWith('/')) return false;
  size_t digits = 0;
  while (digits < line.length && hexValue(static_cast<unsigned char>(line.text[digits])) >= 0) ++digits;
  if (digits >= 4) return true;
  const bool restIsLineEnd = digits == line.length || (digits + 1 == line.length && line.text[digits] == '\n');
  return digits >= 2 && digits % 2 == 0 && restIsLineEnd;
}

// A positive int at *cursor (leading blanks allowed), the cursor moved past it; false otherwise.
bool parseDimension(const char** cursor, int* value) {
  const char* start = *cursor;
  while (*start == ' ' || *start == '\t') ++start;
  if (*start < '0' || *start > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(start, &end, 10);
  if (errno != 0 || number <= 0 || number > INT_MAX) return false;
  *value = static_cast<int>(number);
  *cursor = end;
  return true;
}

// cols and rows of an ImageData comment: the two fields after the keyword. The fields after
// them, where present, give the bits per sample, the channels and the extra (padding) channels.
bool imageDataDimensions(const Line& line, int* cols, int* rows, int* bits, int* channels, int* extra) {
  const char* cursor = line.text;
  while (*cursor != '\0' && *cursor != ' ' && *cursor != '\t') ++cursor;  // the keyword
  if (!parseDimension(&cursor, cols) || !parseDimension(&cursor, rows)) return false;
  *bits = 8;
  *channels = 1;
  *extra = 0;
  int value = 0;
  if (!parseDimension(&cursor, &value)) return true;
  *bits = value;
  if (!parseDimension(&cursor, &value)) return true;
  *channels = value;
  const char* before = cursor;
  while (*before == ' ' || *before == '\t') ++before;
  if (*before == '0') return true;  // no extra channels (parseDimension takes positive numbers)
  if (parseDimension(&cursor, &value)) *extra = value;
  return true;
}

// The first bytes of a DOS binary EPS file, which holds the PostScript beside a preview.
bool isDosBinaryHeader(const Line& line) {
  static constexpr unsigned char kMagic[] = {0xC5, 0xD0, 0xD3, 0xC6};
  return line.length >= sizeof kMagic && std::memcmp(line.text, kMagic, sizeof kMagic) == 0;
}

// A line with bytes that no hexadecimal or PostScript text holds: binary image data.
bool holdsBinary(const Line& line) {
  for (size_t i = 0; i < line.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(line.text[i]);
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') || c >= 0x7F) return true;
  }
  return false;
}

// The bytes of the data, from the first data line on; the line feeds (and any other blanks)
// between digits are skipped. Returns the number of bytes stored.
uint64_t decodeData(const Line& first, FILE* stream, unsigned char* out, uint64_t wanted) {
  uint64_t stored = 0;
  int high = -1;
  size_t position = 0;
  while (stored < wanted) {
    int c;
    if (position < first.length) {
      c = static_cast<unsigned char>(first.text[position++]);
    } else {
      c = std::getc(stream);
      if (c == EOF) break;
    }
    const int value = hexValue(c);
    if (value < 0) {
      if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
      break;  // the data end here
    }
    if (high < 0) {
      high = value;
    } else {
      out[stored++] = static_cast<unsigned char>(high << 4 | value);
      high = -1;
    }
  }
  return stored;
}

// Reads the next line, or says that the file ended before `what` and gives false.
bool nextLine(Line* line, FILE* stream, const char* name, const char* what) {
  if (line->read(stream, kLineLimit)) return true;
  reportError_DAXO(kReaderName, "'%s' ends before %s; not read\n", name, what);
  return false;
}

}  // namespace

int daxotoeps(Image* image, const char* path, FILE* stream, float horizontal_scale, float vertical_scale, int band,
              int verbose) {
  setProgram_DAXO(kWriterName, verbose);
  if (image == nullptr || stream == nullptr || image->bands == 0 || image->image_ptr == nullptr ||
      image->image_ptr[0] == nullptr) {
    reportError_DAXO(kWriterName, "NULL pointer passed.\n");
    return 0;
  }
  if (path == nullptr) path = "";

  const Matrix* chosen = image->image_ptr[0];
  Image* gray = nullptr;
  if (image->bands > 1) {
    if (band >= 0 && static_cast<uint32_t>(band) >= image->bands) {
      reportError_DAXO(kWriterName, "the given band is not present");
      return 0;
    }
    if (band >= 0) {
      chosen = image->image_ptr[band];
    } else if (image->bands == 3) {
      reportText_DAXO("convert to gray level image by luminance transform\n");
      Image* copy = duplicate_Image(image);
      if (copy == nullptr) {
        reportError_DAXO("duplicate_Image", "duplicate image failed");
        return 0;
      }
      gray = DAXOluminance(copy);
      if (gray == nullptr) return 0;
      chosen = gray->image_ptr[0];
    }
    // Without a band, an image of two or of more than three bands writes its first band.
  }

  unsigned char* scratch = nullptr;
  if (chosen->data_type != DAXO_BYTE) {
    scratch = static_cast<unsigned char*>(std::malloc(chosen->cols + 1u));
    if (scratch == nullptr) {
      reportError_DAXO(kWriterName, "Unable to allocate memory.\n");
      if (gray != nullptr) delete_Image(gray);
      return 0;
    }
  }
  const int cols = static_cast<int>(chosen->cols);
  const int rows = static_cast<int>(chosen->rows);
  converterMsg_DAXO("opening Encapsulated PostScript(EPS) output file - %s.", path);
  converterMsg_DAXO("writing %dx%d gray scale image data.", cols, rows);
  converterMsg_DAXO("8 bits per sample.");
  converterMsg_DAXO("1 sample per pixel.\n");

  writeHeader(stream, path, cols, rows, scaledSize(chosen->cols, horizontal_scale),
              scaledSize(chosen->rows, vertical_scale));
  writeData(stream, chosen, scratch);
  std::free(scratch);
  if (gray != nullptr) delete_Image(gray);
  fputs("\nshowpage\n", stream);
  return std::ferror(stream) ? 0 : 1;
}

Image* epstodaxo(const char* name, FILE* stream, int verbose) {
  setProgram_DAXO(kReaderName, verbose);
  if (name == nullptr) name = "";
  if (stream == nullptr) {
    reportError_DAXO(kReaderName, "NULL pointer passed.\n");
    return nullptr;
  }

  // On the standard input the identification has taken the first line's "%!".
  Line line;
  size_t limit = stream == stdin ? kLineLimit - 1 : kLineLimit;
  bool imageData = false;
  for (bool first = true;; first = false) {
    if (!line.read(stream, limit)) {
      reportError_DAXO(kReaderName, "'%s' ends before an ImageData comment or a dimensions line; not read\n", name);
      return nullptr;
    }
    if (first && isDosBinaryHeader(line)) {
      reportError_DAXO(kReaderName,
                       "'%s' is a DOS binary EPS file (PostScript with a preview); only plain EPS files of 8-bit gray "
                       "hexadecimal data are read; not read\n", name);
      return nullptr;
    }
    limit = kLineLimit;
    if (isImageDataLine(line)) {
      imageData = true;
      break;
    }
    if (line.contains("% dimensions of data")) break;
  }

  int cols = 0, rows = 0;
  if (imageData) {
    int bits = 8, channels = 1, extra = 0;
    if (!imageDataDimensions(line, &cols, &rows, &bits, &channels, &extra)) {
      reportError_DAXO(kReaderName, "the ImageData comment of '%s' does not give the columns and rows; not read\n",
                       name);
      return nullptr;
    }
    if (bits != 8 || channels != 1 || extra != 0) {
      reportError_DAXO(kReaderName,
                       "the ImageData comment of '%s' describes %d channel%s of %d bits%s; only one 8-bit gray band "
                       "is read; not read\n", name, channels, channels == 1 ? "" : "s", bits,
                       extra != 0 ? " with extra channels" : "");
      return nullptr;
    }
  } else {
    const char* cursor = line.text;
    if (!parseDimension(&cursor, &cols) || !parseDimension(&cursor, &rows)) {
      reportError_DAXO(kReaderName, "the dimensions line of '%s' does not begin with the columns and rows; not read\n",
                       name);
      return nullptr;
    }
    int bits = 8;
    if (parseDimension(&cursor, &bits) && bits != 8) {
      reportError_DAXO(kReaderName, "the dimensions line of '%s' gives %d bits per sample; only 8-bit samples are "
                       "read; not read\n", name, bits);
      return nullptr;
    }
    for (int i = 0; i < 3; ++i)
      if (!nextLine(&line, stream, name, "its image operator")) return nullptr;
    if (line.contains("false 3 colorimage")) {
      reportError_DAXO(kReaderName, "color EPS format not supported");
      return nullptr;
    }
    if (line.view() != "image\n") {
      reportError_DAXO(kReaderName, "unrecognizable EPS format");
      return nullptr;
    }
    if (!nextLine(&line, stream, name, "its image data")) return nullptr;
  }

  converterMsg_DAXO("loading %dx%d Encapsulated PostScript(EPS) image - %s", cols, rows, name);
  converterMsg_DAXO("8 bits per sample - gray scale.");
  converterMsg_DAXO("1 sample per pixel.\n");
  if (!daxo::checkRaster(kReaderName, name, static_cast<uint64_t>(rows), static_cast<uint64_t>(cols), 1, 1, nullptr))
    return nullptr;

  do {
    if (!line.read(stream, kLineLimit)) {
      reportError_DAXO(kReaderName, "'%s' ends before its image data; not read\n", name);
      return nullptr;
    }
    if (holdsBinary(line)) {
      reportError_DAXO(kReaderName, "the image data of '%s' are binary; only hexadecimal data are read; not read\n",
                       name);
      return nullptr;
    }
  } while (!isFirstDataLine(line));
  // Two hexadecimal digits a byte: a file must hold at least half of them to be read.
  const long long left = daxo::bytesLeft(stream);
  if (!daxo::holdsHalf(kReaderName, name, left < 0 ? -1 : left + static_cast<long long>(line.view().size()),
                       2 * static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols)))
    return nullptr;

  Image* image = new_Image(EPS, GRAY_SCALE, 1, static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), DAXO_BYTE,
                           REAL);
  if (image == nullptr) {
    converterError_DAXO("could not allocate Image structure");
    return nullptr;
  }
  const uint64_t wanted = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
  const uint64_t stored = decodeData(line, stream, image->image_ptr[0]->real_rows[0], wanted);
  if (stored < wanted)
    reportError_DAXO(kReaderName, "the image data of '%s' end after %llu of %llu bytes; the missing bytes are 0\n",
                     name, static_cast<unsigned long long>(stored), static_cast<unsigned long long>(wanted));
  return image;
}

// --- write set-up dialogue ----------------------------------------------------------------------

int eps_setup(Image** imageP, const char* path, FILE* stream, int band, int verbose) {
  const char* prefix = "eps_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  float horizontal = 0, vertical = 0;
  do {
    daxo::opening("\n%s: converting from %s %s format to EPS format.\n", prefix, *imageP);
    fprintf(stderr, "%s: it is possible to rescale the postscipt image for display.\n", prefix);
    fprintf(stderr, "%s: (factor < 1) => shrink.\n", prefix);
    fprintf(stderr, "%s: (factor > 1) => enlarge.\n", prefix);
    fprintf(stderr, "%s: (factor = 1) => no change.\n", prefix);
    for (auto [question, factor] : {std::pair{"horizontal", &horizontal}, std::pair{"vertical", &vertical}}) {
      fprintf(stderr, "%s: enter %s scaling factor?", prefix, question);
      std::fflush(stderr);
      daxo::Answer got = daxo::readNumber(factor);
      if (got == daxo::Answer::End) return daxo::endedEarly(prefix);
      if (got == daxo::Answer::NotANumber) *factor = 0;  // asked again
    }
  } while (horizontal == 0 || vertical == 0);
  return daxotoeps(*imageP, path, stream, horizontal, vertical, band, verbose);
}

// --- format module ------------------------------------------------------------------------------

namespace {

Image* readEps(const daxo::ReadRequest& r) { return epstodaxo(r.name, r.stream, r.verbose); }

int writeEps(Image* image, const daxo::WriteRequest& r) {
  return daxotoeps(image, r.name, r.stream, 1.0f, 1.0f, -1, r.verbose);
}

int setupEps(Image** image, const daxo::WriteRequest& r) { return eps_setup(image, r.name, r.stream, -1, r.verbose); }

constexpr daxo::MagicRule kEpsMagic[] = {{.order = 4, .lead = "%!"}};
constexpr daxo::MagicRule kEpsStreamMagic[] = {{.order = 6, .lead = "%!"}};
constexpr const char* kEpsExtensions[] = {"eps"};
constexpr const char* kEpsAliases[] = {"eps"};

}  // namespace

namespace daxo {
extern const FormatModule kEpsFormat{.name = "EPS", .magic = kEpsMagic, .streamMagic = kEpsStreamMagic,
                                     .extensions = kEpsExtensions, .aliases = kEpsAliases, .read = readEps,
                                     .write = writeEps, .setup = setupEps, .support = 2};
}  // namespace daxo
