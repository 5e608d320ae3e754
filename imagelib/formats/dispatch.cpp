// Identification of image files (magic numbers, the SAFVR size rule, extensions), the read and
// write dispatchers and the one table that ties each format to its reader, writer, set-up
// dialogue and accepted colour spaces. Adding a format is one row in kFormats and its own file.
#include "formats/formats.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/messages.h"
#include "formats/jpeg.h"
#include "formats/pnm.h"
#include "formats/setup.h"

const char* codecDirectory_DAXO = "";

namespace {

struct ReadRequest {
  const char* name;  // "Standard Input" for the standard input
  FILE* stream;
  int magic;         // code assembled by DAXOgetmagic (standard input only)
  int verbose;
};

struct WriteRequest {
  const char* path;  // as the caller gave it
  const char* name;  // "Standard Output" for "-"
  FILE* stream;
  int verbose;
};

// Each returns the new image (null on failure).
using ReadHandler = Image* (*)(const ReadRequest&);
// Each returns 1 when the file was written, 0 when nothing was.
using WriteHandler = int (*)(Image* image, const WriteRequest&);
// Like WriteHandler; a dialogue may replace *image by a converted image.
using SetupHandler = int (*)(Image** image, const WriteRequest&);

enum RowFlags : unsigned {
  kReadable = 1u,        // the format can be read (a null reader means: not in this build yet)
  kWritable = 2u,        // the format can be written (likewise for a null writer)
  kOpensByName = 4u,     // reader and writer open the file themselves: no stream (TIFF)
  kReaderCloses = 8u,    // the reader closes the stream itself (IRIS)
  kCodec = 16u,          // a codec stream carried by compressed ZUM files
  kWriterReopens = 32u,  // the writer opens the output again by its path (JPEG)
};

constexpr uint8_t kAnySpace = 7;

struct FormatRow {
  ImageFormat format;
  ReadHandler read;
  WriteHandler write;
  SetupHandler setup;
  uint8_t support;
  unsigned flags;
};

// Standard streams are flushed, never closed: the caller's process keeps using them.
void closeOutput(FILE* stream) {
  if (stream == stdout || stream == stderr) {
    std::fflush(stream);
    if (std::ferror(stream)) converterMsg_DAXO("a file read or write error occurred at some point");
    return;
  }
  converterClose_DAXO(stream);
}

Image* readPnm(const ReadRequest& r) { return pnmtodaxo(r.name, r.stream, r.magic, r.verbose); }
Image* readJpeg(const ReadRequest& r) { return jpgtodaxo(r.name); }

int writePnm(Image* image, const WriteRequest& r) {
  daxotopnm(image, r.name, r.stream, r.verbose);
  return 1;
}
int setupPnm(Image** image, const WriteRequest& r) { return pnm_setup(image, r.path, r.stream, r.verbose); }

// Codec formats are written as PNM files. The notice goes to the standard output unless the
// picture itself goes there.
void announceTransfer(FILE* stream) {
  FILE* notice = stream == stdout ? stderr : stdout;
  fprintf(notice, "File is transfered to PNM format\n");
  std::fflush(notice);
}
int writeCodecAsPnm(Image* image, const WriteRequest& r) {
  announceTransfer(r.stream);
  return writePnm(image, r);
}
int setupCodecAsPnm(Image** image, const WriteRequest& r) {
  announceTransfer(r.stream);
  return setupPnm(image, r);
}

// The JPEG writer consumes what it is given, so it gets a copy.
int writeJpeg(Image* image, const WriteRequest& r) {
  Image* copy = duplicate_Image(image);
  if (copy == nullptr) return 0;
  return daxotojpg(copy, r.path, 75, 0, 0, 0, r.verbose, nullptr) == 0 ? 1 : 0;
}
int setupJpeg(Image**, const WriteRequest&) {
  fprintf(stdout, "daxo_setup has not to be written");
  std::fflush(stdout);
  return 0;
}

#define CODEC_ROW(f) {f, nullptr, writeCodecAsPnm, setupCodecAsPnm, kAnySpace, kWritable | kCodec}

// One row per format value, in value order. Rows whose reader or writer is null while the
// format is readable or writable are formats whose converters are not part of this build yet.
constexpr FormatRow kFormats[kImageFormatCount] = {
    {PBM, readPnm, writePnm, setupPnm, 1, kReadable | kWritable},
    {PGM, readPnm, writePnm, setupPnm, 2, kReadable | kWritable},
    {PPM, readPnm, writePnm, setupPnm, 4, kReadable | kWritable},
    {EPS, nullptr, nullptr, nullptr, 2, kReadable | kWritable},
    {TIF, nullptr, nullptr, nullptr, 7, kReadable | kWritable | kOpensByName},
    {GIF, nullptr, nullptr, nullptr, 4, kReadable | kWritable},
    {RAS, nullptr, nullptr, nullptr, 7, kReadable | kWritable},
    {ITX, nullptr, nullptr, nullptr, 2, kReadable | kWritable},
    {IRIS, nullptr, nullptr, nullptr, 7, kReadable | kWritable | kReaderCloses},
    {CCC, nullptr, nullptr, nullptr, 4, kReadable | kWritable},
    {BIN, nullptr, nullptr, nullptr, 7, kReadable | kWritable},
    {ZUM, nullptr, nullptr, nullptr, 7, kReadable | kWritable},
    CODEC_ROW(GLR),
    CODEC_ROW(BTC),
    CODEC_ROW(BRC),
    CODEC_ROW(HUF),
    CODEC_ROW(ZVL),
    {ARITH, nullptr, nullptr, nullptr, kAnySpace, 0},
    CODEC_ROW(BTC2),
    CODEC_ROW(BTC3),
    CODEC_ROW(DPC),
    CODEC_ROW(ZON),
    CODEC_ROW(ZON2),
    {SAFVR, nullptr, nullptr, nullptr, kAnySpace, kReadable},
    {JPG, readJpeg, writeJpeg, setupJpeg, kAnySpace, kReadable | kWritable | kWriterReopens},
    {WVQ, nullptr, nullptr, nullptr, kAnySpace, 0},
    CODEC_ROW(FRA),
    CODEC_ROW(VQ),
};

#undef CODEC_ROW

constexpr bool rowsInValueOrder() {
  for (int i = 0; i < kImageFormatCount; ++i)
    if (kFormats[i].format != i) return false;
  return true;
}
static_assert(rowsInValueOrder(), "kFormats must hold one row per format value, in order");

const FormatRow* rowOf(int format) {
  return format >= 0 && format < kImageFormatCount ? &kFormats[format] : nullptr;
}

// --- identification ---------------------------------------------------------------------------

struct Header {
  unsigned char bytes[20];
  size_t count;  // bytes the file actually has (at most 20); missing bytes never match
  bool startsWith(const char* text) const {
    size_t n = std::strlen(text);
    return n <= count && std::memcmp(bytes, text, n) == 0;
  }
  bool startsWith(std::initializer_list<unsigned char> lead) const {
    if (lead.size() > count) return false;
    size_t i = 0;
    for (unsigned char b : lead)
      if (bytes[i++] != b) return false;
    return true;
  }
};

struct MagicRule {
  const char* first;
  const char* second;  // alternative text or null
  int format;
};

constexpr MagicRule kTextMagic[] = {
    {"P1", "P4", PBM}, {"P2", "P5", PGM},  {"P3", "P6", PPM},    {"%!", nullptr, EPS},
    {"MM", "II", TIF}, {"vq", nullptr, VQ}, {"GIF87a", "GIF89a", GIF},
};
constexpr MagicRule kTextMagicAfterIris[] = {
    {"ZuM", nullptr, ZUM},   {"btc", nullptr, BTC},   {"glr", nullptr, GLR},  {"huf", nullptr, HUF},
    {"fra", nullptr, FRA},   {"brc", nullptr, BRC},   {"b2tc", nullptr, BTC2}, {"b3tc", nullptr, BTC3},
    {"dpcm", nullptr, DPC},  {"ZON2", nullptr, ZON2}, {"ZON", nullptr, ZON},
};

bool matches(const Header& h, const MagicRule& rule) {
  return h.startsWith(rule.first) || (rule.second != nullptr && h.startsWith(rule.second));
}

int formatFromMagic(const Header& h) {
  for (const MagicRule& rule : kTextMagic)
    if (matches(h, rule)) return rule.format;
  if (h.startsWith({0x59, 0xA6, 0x6A, 0x95})) return RAS;
  if (h.startsWith("IM")) return ITX;
  if (h.startsWith({0x01, 0xDA}) || h.startsWith({0xDA, 0x01})) return IRIS;
  for (const MagicRule& rule : kTextMagicAfterIris)
    if (matches(h, rule)) return rule.format;
  // Any marker may follow the start of image: Exif pictures begin with APP1, others with APP0.
  if (h.startsWith({0xFF, 0xD8, 0xFF})) return JPG;
  if (h.startsWith("ZVL")) return ZVL;
  return -1;
}

// Pixel count a SAFVR header announces, 0 when the header does not look like one.
long safvrPixelCount(const Header& h) {
  if (h.count < 20) return 0;
  const unsigned char* b = h.bytes;
  for (int i : {4, 5, 6, 12, 13, 16, 17})
    if (b[i] != 0) return 0;
  if (b[7] > 1) return 0;
  long count = (b[14] * 256L + b[15]) * (b[18] * 256L + b[19]);
  return b[7] == 1 ? count * 3 : count;
}

char lowered(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if ((u >> 4) == 0x4) return static_cast<char>(0x60 + (u & 0x0F));
  if ((u >> 4) == 0x5) return static_cast<char>(0x70 + (u & 0x0F));
  return c;
}

int formatFromExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return -1;
  std::string extension;
  for (const char* p = dot + 1; *p != '\0' && extension.size() < 3; ++p) extension += lowered(*p);
  struct { const char* text; int format; } constexpr kExtensions[] = {
      {"ccc", CCC}, {"eps", EPS}, {"bin", BIN}, {"pic", BIN}, {"glr", GLR}, {"brc", BRC}, {"huf", HUF},
  };
  for (const auto& e : kExtensions)
    if (extension == e.text) return e.format;
  return -1;
}

}  // namespace

int getFormat_DAXO(const char* path) {
  if (path == nullptr) return -1;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  Header header{};
  header.count = std::fread(header.bytes, 1, sizeof header.bytes, file);
  std::fclose(file);

  int format = formatFromMagic(header);
  if (format >= 0) return format;
  if (std::strcmp(path, "-") == 0) return PBM;

  if (long count = safvrPixelCount(header); count != 0) {
    struct stat status;
    if (stat(path, &status) != 0) {
      fprintf(stderr, "getFormat_DAXO: error: stat(%s) failed!\n", path);
      return -1;
    }
    if (status.st_size == count + 24) {
      fprintf(stderr, "Found SAFVR Image\n");
      return SAFVR;
    }
  }
  return formatFromExtension(path);
}

int DAXOgetmagic(const char*, int* magic, FILE* stream) {
  uint32_t code = 0;
  int format = -1;
  for (int read = 1; read <= 4; ++read) {
    int byte = std::getc(stream);
    if (byte == EOF) break;
    code = (code << 8) | static_cast<uint32_t>(byte);
    if (code == 0x59A66A95u) { format = RAS; break; }
    if (code == 0x474946u) { format = GIF; break; }       // "GIF"
    if (code == 0x5A754Du) { format = ZUM; break; }       // "ZuM"
    if (code == 0x494Du) { format = ITX; break; }         // "IM"
    if (code == 0x4D4Du || code == 0x4949u) {             // "MM", "II"
      fprintf(stderr, "%s: can not read TIFF file from \"stdin\"... sorry.\n", "DAXOgetmagic");
      break;
    }
    if (code == 0x2521u) { format = EPS; break; }         // "%!"
    if (code == 0x5033u || code == 0x5036u) { format = PPM; break; }
    if (code == 0x5032u || code == 0x5035u) { format = PGM; break; }
    if (code == 0x5031u || code == 0x5034u) { format = PBM; break; }
    if (code == 0) { format = CCC; break; }
  }
  if (magic != nullptr) *magic = static_cast<int>(code);
  return format;
}

Image* read_Image(const char* path, int verbose) {
  if (path == nullptr) {
    reportError_DAXO("read_Image", "NULL pointer passed.\n");
    return nullptr;
  }
  int format = getFormat_DAXO(path);
  setProgram_DAXO("read_Image", 1);
  const bool standardInput = std::strcmp(path, "-") == 0;
  const FormatRow* row = rowOf(format);

  FILE* stream = nullptr;
  if (standardInput || row == nullptr || !(row->flags & kOpensByName)) {
    stream = converterOpenRead_DAXO(path);
    if (stream == nullptr) {
      if (row == nullptr || !(row->flags & kReadable)) reportError_DAXO("read_Image", "not a valid DAXO image format\n");
      return nullptr;
    }
  }
  int magic = 0;
  if (standardInput) {
    format = DAXOgetmagic(path, &magic, stream);
    if (format == -1) {
      reportError_DAXO("read_Image", "ERROR reading stdin ...\n");
      reportError_DAXO("read_Image", "can't determine file type from magic number.\n");
      converterClose_DAXO(stream);
      return nullptr;
    }
    row = rowOf(format);
  }
  const char* name = standardInput ? "Standard Input" : path;

  if (row == nullptr || !(row->flags & kReadable)) {
    reportError_DAXO("read_Image", "not a valid DAXO image format\n");
    converterClose_DAXO(stream);
    return nullptr;
  }
  if (row->read == nullptr) {
    reportError_DAXO("read_Image", "%s files can not be read: this build has no %s reader\n",
                     imageFormatName(format), imageFormatName(format));
    converterClose_DAXO(stream);
    return nullptr;
  }
  Image* image = row->read(ReadRequest{name, stream, magic, verbose});
  if (!(row->flags & (kOpensByName | kReaderCloses))) converterClose_DAXO(stream);
  if (image == nullptr) return nullptr;
  if (format == ZUM && !isCodecFormat_DAXO(image->image_format)) image->image_format = ZUM;
  return image;
}

int DAXOwriteimage(Image* image, const char* path, int retain, int ask, int format, int verbose) {
  if (image == nullptr || path == nullptr) {
    reportError_DAXO("write_Image", "NULL pointer passed.\n");
    return 0;
  }
  if (image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("write_Image", "Invalid structure passed.\n");
    return 0;
  }
  const FormatRow* row = rowOf(format);
  const bool writable = row != nullptr && (row->flags & kWritable);
  if (writable && (ask ? row->setup == nullptr : row->write == nullptr)) {
    fprintf(stderr, "DAXOwriteimage: %s files can not be written: this build has no %s writer; "
            "nothing written\n", imageFormatName(format), imageFormatName(format));
    return 0;
  }

  FILE* stream = nullptr;
  if (row == nullptr || !(row->flags & kOpensByName)) {
    stream = openWrite_DAXO(path, 0);
    if (stream == nullptr) {
      reportError_DAXO("write_Image", "could not open file %s for writing.\n", path);
      return 0;
    }
  }
  const char* name = std::strcmp(path, "-") == 0 ? "Standard Output" : path;

  if (ask && (image->color_space == BINARY || image->color_space == GRAY_SCALE) &&
      (formatSupport_DAXO(format) & 3) == 0) {
    fprintf(stderr, "\n%s: conversion from %s %s to %s is not supported.\n", "write_Image",
            colorSpaceShortName(image->color_space), imageFormatName(image->image_format),
            imageFormatName(format));
    fprintf(stderr, "%s: must do pseudo color mapping first.\n\n", "write_Image");
    closeOutput(stream);
    return 0;
  }
  if (!writable) {
    fprintf(stderr, "DAXOwriteimage: not a valid DAXO image format\n");
    closeOutput(stream);
    return 0;
  }
  // The writer may open the file again by its path; this stream then stays unwritten.
  if (row->flags & kWriterReopens) {
    closeOutput(stream);
    stream = nullptr;
  }

  const WriteRequest request{path, name, stream, verbose};
  int written;
  if (ask) {
    // A dialogue may convert (and so consume) what it is given: it works on a copy, so that the
    // caller's image is freed exactly once below and is still whole when nothing was written.
    Image* working = duplicate_Image(image);
    written = working != nullptr ? row->setup(&working, request) : 0;
    if (working != nullptr) delete_Image(working);
  } else {
    written = row->write(image, request);
  }
  if (written && !retain) {
    delete_Image(image);
    if (verbose) reportMsg_DAXO("write_Image", "freeing image structure.\n");
  }
  // Closing comes last: a write error it finds is reported after the freeing message.
  if (stream != nullptr) closeOutput(stream);
  return written ? 1 : 0;
}

int formatSupport_DAXO(int format) {
  const FormatRow* row = rowOf(format);
  return row != nullptr ? row->support : 0;
}

int isCodecFormat_DAXO(int format) {
  const FormatRow* row = rowOf(format);
  return row != nullptr && (row->flags & kCodec) ? 1 : 0;
}

char* replaceExtension_DAXO(const char* path, const char* extension) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  const char* dot = std::strrchr(base, '.');
  size_t keep = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
  size_t extra = std::strlen(extension);
  char* result = static_cast<char*>(std::malloc(keep + extra + 1));
  if (result == nullptr) return nullptr;
  std::memcpy(result, path, keep);
  std::memcpy(result + keep, extension, extra + 1);
  return result;
}

char* codecOutputName_DAXO(const char* path, int format) {
  const char* extension = imageFormatExtension(format);
  if (path == nullptr || extension == nullptr || *extension == '\0') return nullptr;
  std::string name;
  // An empty codec directory is the current directory, not the root of the file system.
  if (codecDirectory_DAXO != nullptr && *codecDirectory_DAXO != '\0') {
    name += codecDirectory_DAXO;
    name += '/';
  }
  name += path;
  name += "__";
  name += extension;
  char* result = static_cast<char*>(std::malloc(name.size() + 1));
  if (result != nullptr) std::memcpy(result, name.c_str(), name.size() + 1);
  return result;
}

const unsigned char* byteRow_DAXO(const Matrix* band, uint32_t row, unsigned char* scratch) {
  if (band->data_type == DAXO_BYTE) return band->real_rows[row];
  castVector(band->real_rows[row], scratch, band->cols, band->data_type, DAXO_BYTE);
  return scratch;
}
