// Identification of image files (magic numbers, the SAFVR size rule, extensions), the read and
// write dispatchers and the table of format modules that they follow. A format is its own file,
// which defines its FormatModule, and one line in DAXO_FORMAT_TABLE.
#include "formats/formats.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/messages.h"
#include "core/byteorder.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "formats/streams.h"

const char* codecDirectory_DAXO = "";

namespace daxo {

// Values the library assigns to no format: every read and write of them is refused.
const FormatModule kRefused{nullptr, nullptr, nullptr, 7, false, false,
                            StreamUse::Dispatcher, StreamUse::Dispatcher, false, nullptr, nullptr};

// Each format's module, in format-value order; the module is defined in the format's own file.
#define DAXO_FORMAT_TABLE(X)      \
  X(PBM, kPbmFormat)              \
  X(PGM, kPgmFormat)              \
  X(PPM, kPpmFormat)              \
  X(EPS, kEpsFormat)              \
  X(TIF, kTiffFormat)             \
  X(GIF, kGifFormat)              \
  X(RAS, kRasFormat)              \
  X(ITX, kItexFormat)             \
  X(IRIS, kIrisFormat)            \
  X(CCC, kCccFormat)              \
  X(BIN, kBinFormat)              \
  X(ZUM, kZumFormat)              \
  X(GLR, kGlrFormat)              \
  X(BTC, kBtcFormat)              \
  X(BRC, kBrcFormat)              \
  X(HUF, kHufFormat)              \
  X(ZVL, kZvlFormat)              \
  X(ARITH, kRefused)              \
  X(BTC2, kBtc2Format)            \
  X(BTC3, kBtc3Format)            \
  X(DPC, kDpcFormat)              \
  X(ZON, kZonFormat)              \
  X(ZON2, kZon2Format)            \
  X(SAFVR, kSafvrFormat)          \
  X(JPG, kJpegFormat)             \
  X(WVQ, kRefused)                \
  X(FRA, kFraFormat)              \
  X(VQ, kVqFormat)

#define DAXO_DECLARE_MODULE(format, module) extern const FormatModule module;
DAXO_FORMAT_TABLE(DAXO_DECLARE_MODULE)
#undef DAXO_DECLARE_MODULE

}  // namespace daxo

namespace {

using daxo::FormatModule;
using daxo::ReadRequest;
using daxo::StreamUse;
using daxo::WriteRequest;

struct FormatRow {
  ImageFormat format;
  const FormatModule* module;
};

#define DAXO_ROW(format, module) {format, &daxo::module},
constexpr FormatRow kFormats[] = {DAXO_FORMAT_TABLE(DAXO_ROW)};
#undef DAXO_ROW

constexpr bool rowsInValueOrder() {
  if (sizeof kFormats / sizeof kFormats[0] != kImageFormatCount) return false;
  for (int i = 0; i < kImageFormatCount; ++i)
    if (kFormats[i].format != i) return false;
  return true;
}
static_assert(rowsInValueOrder(), "the format table must hold one row per format value, in order");

const FormatModule* moduleOf(int format) { return daxo::formatModule(format); }

// The stream of a read or a write, closed by the one close routine when the call is over, or
// when the library ends the program in the middle of it.
class DispatchedStream {
 public:
  explicit DispatchedStream(FILE* stream)
      : stream_(stream), ticket_(daxo::pushCleanup([](void* self) { static_cast<DispatchedStream*>(self)->close(); }, this)) {}
  ~DispatchedStream() { close(); }
  DispatchedStream(const DispatchedStream&) = delete;
  DispatchedStream& operator=(const DispatchedStream&) = delete;

  FILE* get() const { return stream_; }
  // Closes the stream (once); false when it saw an error.
  bool close() {
    if (ticket_ != 0) daxo::dropCleanup(ticket_);
    ticket_ = 0;
    FILE* stream = stream_;
    stream_ = nullptr;
    return daxo::finishStream(stream);
  }
  // The converter took the stream over and closes it itself.
  void handOver() {
    if (ticket_ != 0) daxo::dropCleanup(ticket_);
    ticket_ = 0;
    stream_ = nullptr;
  }

 private:
  FILE* stream_;
  uint64_t ticket_;
};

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
  long count = static_cast<long>(daxo::loadBE16(b + 14)) * daxo::loadBE16(b + 18);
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
    code = daxo::shiftInByte(code, static_cast<unsigned char>(byte));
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
  const FormatModule* module = moduleOf(format);

  FILE* opened = nullptr;
  if (standardInput || module == nullptr || module->readStream != StreamUse::ByName) {
    opened = converterOpenRead_DAXO(path);
    if (opened == nullptr) {
      if (module == nullptr || !module->readable) reportError_DAXO("read_Image", "not a valid DAXO image format\n");
      return nullptr;
    }
  }
  DispatchedStream stream(opened);
  int magic = 0;
  if (standardInput) {
    format = DAXOgetmagic(path, &magic, stream.get());
    if (format == -1) {
      reportError_DAXO("read_Image", "ERROR reading stdin ...\n");
      reportError_DAXO("read_Image", "can't determine file type from magic number.\n");
      return nullptr;
    }
    module = moduleOf(format);
  }
  if (module == nullptr || !module->readable) {
    reportError_DAXO("read_Image", "not a valid DAXO image format\n");
    return nullptr;
  }
  if (module->read == nullptr) {
    reportError_DAXO("read_Image", "%s files can not be read: this build has no %s reader\n",
                     imageFormatName(format), imageFormatName(format));
    return nullptr;
  }
  const char* name = standardInput ? "Standard Input" : path;
  FILE* handed = stream.get();
  if (module->readStream == StreamUse::ConverterCloses) stream.handOver();
  Image* image = module->read(ReadRequest{path, name, handed, magic, verbose});
  stream.close();
  if (image != nullptr && module->afterRead != nullptr) module->afterRead(image);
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
  const FormatModule* module = moduleOf(format);
  const bool writable = module != nullptr && module->writable;
  if (writable && (ask ? module->setup == nullptr : module->write == nullptr)) {
    fprintf(stderr, "DAXOwriteimage: %s files can not be written: this build has no %s writer; "
            "nothing written\n", imageFormatName(format), imageFormatName(format));
    return 0;
  }

  FILE* opened = nullptr;
  if (module == nullptr || module->writeStream != StreamUse::ByName) {
    opened = openWrite_DAXO(path, 0);
    if (opened == nullptr) {
      reportError_DAXO("write_Image", "could not open file %s for writing.\n", path);
      return 0;
    }
  }
  DispatchedStream stream(opened);
  const char* name = std::strcmp(path, "-") == 0 ? "Standard Output" : path;

  if (ask && (image->color_space == BINARY || image->color_space == GRAY_SCALE) &&
      (formatSupport_DAXO(format) & 3) == 0) {
    fprintf(stderr, "\n%s: conversion from %s %s to %s is not supported.\n", "write_Image",
            colorSpaceShortName(image->color_space), imageFormatName(image->image_format),
            imageFormatName(format));
    fprintf(stderr, "%s: must do pseudo color mapping first.\n\n", "write_Image");
    return 0;
  }
  if (!writable) {
    fprintf(stderr, "DAXOwriteimage: not a valid DAXO image format\n");
    return 0;
  }

  const WriteRequest request{path, name, stream.get(), verbose};
  int written;
  if (ask) {
    // A dialogue may convert (and so consume) what it is given: it works on a copy, so that the
    // caller's image is freed exactly once below and is still whole when nothing was written.
    Image* working = duplicate_Image(image);
    // Whatever the copy has become is freed, also when the writer ends the program.
    daxo::CleanupGuard releaseWorking([&working] {
      if (working != nullptr) delete_Image(working);
      working = nullptr;
    });
    written = working != nullptr ? module->setup(&working, request) : 0;
    releaseWorking.releaseNow();
  } else {
    written = module->write(image, request);
  }
  // A write that did not reach the file is no success: nothing is freed and the caller keeps
  // the image.
  if (written && stream.get() != nullptr && (std::fflush(stream.get()) != 0 || std::ferror(stream.get()))) {
    const int error = errno;
    stream.close();
    reportError_DAXO("write_Image", "writing %s failed (%s); the image was not written.\n", name,
                     std::strerror(error));
    return 0;
  }
  if (written && !retain) {
    delete_Image(image);
    if (verbose) reportMsg_DAXO("write_Image", "freeing image structure.\n");
  }
  stream.close();
  return written ? 1 : 0;
}

namespace daxo {
const FormatModule* formatModule(int format) {
  return format >= 0 && format < kImageFormatCount ? kFormats[format].module : nullptr;
}
}  // namespace daxo

int formatSupport_DAXO(int format) {
  const FormatModule* module = moduleOf(format);
  return module != nullptr && module->readable | module->writable ? module->support : 0;
}

int isCodecFormat_DAXO(int format) {
  const FormatModule* module = moduleOf(format);
  return module != nullptr && module->codec ? 1 : 0;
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
