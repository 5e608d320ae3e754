// Identification of image files (magic numbers, size rules, extensions) and the read and write
// dispatchers, all following the rules and converters that the format modules carry.
#include "formats/formats.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/byteorder.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "formats/streams.h"
#include "formats/output_name.h"
#include "formats/sample_range.h"
#include "formats/standard_input.h"

const char* codecDirectory_DAXO = "";

namespace {

using daxo::FormatModule;
using daxo::MagicRule;
using daxo::ReadRequest;
using daxo::StreamUse;
using daxo::WriteRequest;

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
};

// A module's rule with the format it tells.
struct FormatRule {
  int order;
  std::string_view lead;
  const char* refusal;
  int format;
};

// The rules of one kind (file or standard input) of every module, in their order.
std::vector<FormatRule> rulesOf(std::span<const MagicRule> FormatModule::*kind) {
  std::vector<FormatRule> rules;
  for (int format = 0; format < kImageFormatCount; ++format)
    for (const MagicRule& rule : moduleOf(format)->*kind)
      rules.push_back({rule.order, rule.lead, rule.refusal, format});
  std::stable_sort(rules.begin(), rules.end(),
                   [](const FormatRule& a, const FormatRule& b) { return a.order < b.order; });
  return rules;
}

const std::vector<FormatRule>& fileRules() {
  static const std::vector<FormatRule> rules = rulesOf(&FormatModule::magic);
  return rules;
}

const std::vector<FormatRule>& streamRules() {
  static const std::vector<FormatRule> rules = rulesOf(&FormatModule::streamMagic);
  return rules;
}

bool leadsWith(const unsigned char* bytes, size_t count, std::string_view lead) {
  return lead.size() <= count && std::memcmp(bytes, lead.data(), lead.size()) == 0;
}

int formatFromMagic(const Header& h) {
  for (const FormatRule& rule : fileRules())
    if (leadsWith(h.bytes, h.count, rule.lead)) return rule.format;
  return -1;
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
  for (int format = 0; format < kImageFormatCount; ++format)
    for (const char* text : moduleOf(format)->extensions)
      if (extension == text) return format;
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

  for (int candidate = 0; candidate < kImageFormatCount; ++candidate) {
    const FormatModule* module = moduleOf(candidate);
    const long long expected = module->sizeRule != nullptr ? module->sizeRule(header.bytes, header.count) : 0;
    if (expected == 0) continue;
    struct stat status;
    if (stat(path, &status) != 0) {
      fprintf(stderr, "getFormat_DAXO: error: stat(%s) failed!\n", path);
      return -1;
    }
    if (status.st_size == expected) {
      if (noticesOn_DAXO()) fprintf(stderr, "Found %s Image\n", module->name);
      return candidate;
    }
  }
  return formatFromExtension(path);
}

namespace {

// DAXOgetmagic's rules; the bytes taken are kept in lead (*taken of them). A lead that a rule
// refuses (a TIFF) sets *refused, with the rule's message only when sayRefusal is set.
int formatOfStream(int* magic, FILE* stream, unsigned char* lead, size_t* taken, bool sayRefusal, bool* refused) {
  uint32_t code = 0;
  int format = -1;
  bool decided = false;
  *taken = 0;
  *refused = false;
  // The code holds every byte read, so a rule matches only the whole lead read so far.
  for (size_t read = 1; read <= 4 && !decided; ++read) {
    int byte = std::getc(stream);
    if (byte == EOF) break;
    lead[read - 1] = static_cast<unsigned char>(byte);
    *taken = read;
    code = daxo::shiftInByte(code, lead[read - 1]);
    for (const FormatRule& rule : streamRules()) {
      if (rule.lead.size() != read || !leadsWith(lead, read, rule.lead)) continue;
      if (rule.refusal != nullptr) {
        if (sayRefusal) fprintf(stderr, rule.refusal, "DAXOgetmagic");
        *refused = true;
      } else {
        format = rule.format;
      }
      decided = true;
      break;
    }
  }
  if (magic != nullptr) *magic = static_cast<int>(code);
  return format;
}

// Format of the standard input that DAXOgetmagic could not tell (a TIFF, a JPEG, an IRIS file,
// nothing it knows), once the input is seekable: the rules for files by their first 20 bytes
// and the size rules, without extensions. -1 when nothing matches.
int formatOfWholeInput(const daxo::SeekableStandardInput& input) {
  Header header{};
  header.count = input.header(header.bytes, sizeof header.bytes);
  const int format = formatFromMagic(header);
  if (format >= 0) return format;
  for (int candidate = 0; candidate < kImageFormatCount; ++candidate) {
    const FormatModule* module = moduleOf(candidate);
    const long long expected = module->sizeRule != nullptr ? module->sizeRule(header.bytes, header.count) : 0;
    if (expected != 0 && input.size() == expected) {
      fprintf(stderr, "Found %s Image\n", module->name);
      return candidate;
    }
  }
  return -1;
}

}  // namespace

int DAXOgetmagic(const char*, int* magic, FILE* stream) {
  unsigned char lead[4];
  size_t taken = 0;
  bool refused = false;
  return formatOfStream(magic, stream, lead, &taken, true, &refused);
}

Image* read_Image(const char* path, int verbose) {
  if (path == nullptr) {
    reportError_DAXO("read_Image", "NULL pointer passed.\n");
    return nullptr;
  }
  int format = getFormat_DAXO(path);
  setProgram_DAXO("read_Image", 1);
  noteSampleMax_DAXO(nullptr, 0);  // a picture read now has the range its reader records
  const bool standardInput = std::strcmp(path, "-") == 0;
  const FormatModule* module = moduleOf(format);

  FILE* opened = nullptr;
  if (standardInput || module == nullptr || module->readStream != StreamUse::ByName) {
    opened = converterOpenRead_DAXO(path);
    if (opened == nullptr) {
      if (module == nullptr || module->read == nullptr) reportError_DAXO("read_Image", "not a valid DAXO image format\n");
      return nullptr;
    }
  }
  DispatchedStream stream(opened);
  int magic = 0;
  // Put back in place when the read is over (or the library ends the program during it).
  daxo::SeekableStandardInput seekable;
  if (standardInput) {
    unsigned char lead[4];
    size_t taken = 0;
    const long long start = ftello(stream.get());
    bool refused = false;
    format = formatOfStream(&magic, stream.get(), lead, &taken, false, &refused);
    // Formats whose readers seek or read the file by name are told from the whole input.
    if (format == -1) format = seekable.prepare(lead, taken, start) ? formatOfWholeInput(seekable) : -1;
    if (format == -1) {
      reportError_DAXO("read_Image", "ERROR reading stdin ...\n");
      reportError_DAXO("read_Image", "can't determine file type from magic number.\n");
      return nullptr;
    }
    module = moduleOf(format);
  }
  if (module == nullptr || module->read == nullptr) {
    reportError_DAXO("read_Image", "not a valid DAXO image format\n");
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
  const bool writable = module != nullptr && module->write != nullptr;

  FILE* opened = nullptr;
  if (module == nullptr || module->writeStream != StreamUse::ByName) {
    opened = openWrite_DAXO(path, 0);
    if (opened == nullptr) {
      reportError_DAXO("write_Image", "could not open file %s for writing.\n", outputName_DAXO(path));
      return 0;
    }
  }
  DispatchedStream stream(opened);
  // Messages and the file's contents name the output as its caller named it (see setOutputName_DAXO).
  const std::string shown = std::strcmp(path, "-") == 0 ? "Standard Output" : outputName_DAXO(path);
  const char* name = shown.c_str();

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
