// The GLR codec. Each band is read in raster order as one sequence; a run grows while its pixels
// stay within the window [max - (t - 1), min + (t - 1)] of the values seen so far (the lower end
// never below 0), so a run spans at most t - 1 grey levels.
//
// Stream: "glr", rows, cols, bands (32-bit signed little-endian), then the run records of band 0,
// band 1, ... (a run never crosses a band), then the byte 216. Bytes 16..239 are pixel values,
// the others length codes. A run record is its mean value and zero or more codes whose counts add
// up to its length (no code: length 1):
//   1: 512, 0: 256, 255: 128, 254: 64, 253: 32, 252: 28, 240..251: code - 224, 2..15: the code.
// A remainder of one pixel after the codes is written as the value byte once more.
#include "codecs/glr.h"

#include <cstring>

#include "core/messages.h"
#include "codecs/byte_codecs.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

constexpr char kMagic[3] = {'g', 'l', 'r'};
constexpr unsigned char kLowestValue = 16, kHighestValue = 239, kEnd = 216;
constexpr const char* kWriteFailed = "cannot write the GLR stream\n";

bool isValue(int byte) { return byte >= kLowestValue && byte <= kHighestValue; }

// Pixels a length code stands for.
uint32_t codeCount(int code) {
  switch (code) {
    case 1: return 512;
    case 0: return 256;
    case 255: return 128;
    case 254: return 64;
    case 253: return 32;
    case 252: return 28;
    default: return code >= 240 ? static_cast<uint32_t>(code - 224) : static_cast<uint32_t>(code);
  }
}

void writeRun(daxo::CodecOutput& out, uint64_t sum, uint64_t length) {
  const auto mean = static_cast<unsigned char>(sum / length);
  out.byte(mean, kWriteFailed);
  if (length == 1) return;
  uint64_t left = length;
  for (; left >= 512; left -= 512) out.byte(1, kWriteFailed);
  static const struct {
    uint32_t count;
    unsigned char code;
  } kSteps[] = {{256, 0}, {128, 255}, {64, 254}, {32, 253}};
  for (const auto& step : kSteps)
    if (left >= step.count) {
      out.byte(step.code, kWriteFailed);
      left -= step.count;
    }
  if (left >= 28) {
    out.byte(252, kWriteFailed);
    left -= 28;
  }
  if (left >= 16) {
    out.byte(static_cast<unsigned char>(left + 224), kWriteFailed);
    left = 0;
  } else if (left >= 2) {
    out.byte(static_cast<unsigned char>(left), kWriteFailed);
    left = 0;
  }
  if (left == 1) out.byte(mean, kWriteFailed);
}

unsigned char limited(unsigned char v) { return v < kLowestValue ? kLowestValue : v > kHighestValue ? kHighestValue : v; }

int encode(Image* image, const char* path, int t) {
  const char* who = "compressGLR";
  if (!daxo::encodableImage(image, who)) return -1;
  const daxo::BytePlanes planes(image, who);
  if (!planes.ok()) return -1;
  daxo::CodecOutput out;
  if (!out.create(path, "w+b")) {
    std::fputs("error opening the file", stdout);
    return -1;
  }
  const uint32_t rows = planes.rows(), cols = planes.cols();
  for (char c : kMagic) out.byte(static_cast<unsigned char>(c), kWriteFailed);
  out.le32(static_cast<int32_t>(rows), kWriteFailed);
  out.le32(static_cast<int32_t>(cols), kWriteFailed);
  out.le32(static_cast<int32_t>(planes.bands()), kWriteFailed);
  const int64_t reach = static_cast<int64_t>(t) - 1;
  const size_t count = static_cast<size_t>(rows) * cols;
  for (uint32_t k = 0; k < planes.bands() && out.ok(); ++k) {
    const unsigned char* plane = planes.band(k);
    size_t i = 0;
    while (i < count && out.ok()) {
      const int64_t start = limited(plane[i]);
      int64_t minimum = start, maximum = start;
      uint64_t sum = static_cast<uint64_t>(start), length = 1;
      for (++i; i < count; ++i) {
        const int64_t g = limited(plane[i]);
        const int64_t low = maximum - reach > 0 ? maximum - reach : 0, high = minimum + reach;
        if (g < low || g > high) break;
        if (g < minimum) minimum = g;
        if (g > maximum) maximum = g;
        sum += static_cast<uint64_t>(g);
        ++length;
      }
      writeRun(out, sum, length);
    }
  }
  out.byte(kEnd, kWriteFailed);
  if (!out.close(who)) return -1;
  daxo::reportCompression(path, static_cast<uint64_t>(planes.bands()) * cols * rows, "\nCompression ratio 1 : %f\n");
  return 0;
}

}  // namespace

int compressGLR(Image* image, const char* path, int t) {
  return daxo::consumed(image, encode(image, path, t));
}

Image* decompressFileGLR(const char* path) {
  return daxo::decodeRunFile(path, decompressGLR);
}

Image* decompressGLR(FILE* stream) {
  const char* who = "decompressGLR";
  if (!daxo::streamGiven(who, stream)) return nullptr;
  daxo::StreamReader in(stream);
  daxo::PictureSize size;
  if (!daxo::readPictureSize(in, who, kMagic, sizeof kMagic, "\n\n\t\tInvalid File format\n", &size)) return nullptr;
  const int32_t rows = size.rows, cols = size.cols, bands = size.bands;
  const uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
  // A length code stands for at most 512 pixels.
  if (!daxo::fileHolds(who, "the GLR stream", stream, static_cast<uint64_t>(bands) * ((count + 511) / 512))) return nullptr;
  Image* image = daxo::newDecodedImage(bands, rows, cols);
  if (image == nullptr) return nullptr;
  constexpr int kNone = -2;  // no byte read ahead
  int pending = kNone;
  for (uint32_t k = 0; k < image->bands; ++k) {
    unsigned char* plane = image->image_ptr[k]->real_rows[0];
    uint64_t filled = 0;
    auto append = [&](int value, uint64_t n) {
      const uint64_t room = count - filled;
      if (n > room) n = room;
      std::memset(plane + filled, value, n);
      filled += n;
    };
    while (filled < count) {
      const int value = pending != kNone ? pending : std::getc(stream);
      pending = kNone;
      if (value == EOF) {
        reportError_DAXO(who, "the stream ends after %llu of the %llu pixels of band %u\n",
                         static_cast<unsigned long long>(filled), static_cast<unsigned long long>(count), k);
        delete_Image(image);
        return nullptr;
      }
      // A length code where a value is expected stands for nothing.
      if (!isValue(value)) continue;
      int next = std::getc(stream);
      if (next == EOF || isValue(next)) {
        append(value, 1);
        pending = next;
        continue;
      }
      while (next != EOF && !isValue(next)) {
        append(value, codeCount(next));
        if (filled == count) {
          next = kNone;
          break;
        }
        next = std::getc(stream);
      }
      pending = next;
    }
  }
  image->image_format = GLR;
  return image;
}

namespace daxo {
namespace {
int encodeGLR(Image* image, const char* path, const CodecOptions& o) {
  return compressGLR(image, path, optionOr(o.tolerance, 5));
}
}  // namespace

constexpr MagicRule kGlrMagic[] = {{.order = 13, .lead = "glr"}};
constexpr const char* kGlrExtensions[] = {"glr"};
extern const FormatModule kGlrFormat{.name = "ZUM/GLR", .shortExtension = "glr", .magic = kGlrMagic,
                                     .extensions = kGlrExtensions, .write = writeCodecAsPnm,
                                     .setup = setupCodecAsPnm, .decoder = decompressGLR, .encoder = encodeGLR};
}  // namespace daxo
