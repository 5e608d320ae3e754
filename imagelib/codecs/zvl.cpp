// The ZVL codec: a string-table coder over the pixels of all bands taken as one sequence (band
// after band, row after row). Codes 0..255 are single bytes, 256 clears the table, 257 ends the
// data, 258 upward are table entries, each a prefix code and one appended byte. Codes start 9
// bits wide and grow by one bit whenever the table outgrows the width, up to 14 bits; when the
// table is full the encoder watches its ratio every hundred input bytes and clears the table
// once the ratio gets worse.
//
// Stream: "zvl", rows, cols, bands (16-bit little-endian), then the codes packed most significant
// bit first. The data ends with the end code and three zero codes that push its bits out; the
// bits of the last partial byte are not written.
#include "codecs/zvl.h"

#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/bitio.h"
#include "codecs/byte_codecs.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

constexpr char kMagic[3] = {'z', 'v', 'l'};
constexpr int kSlots = 18041;
constexpr int kClear = 256, kEnd = 257, kFirstEntry = 258;
constexpr int kMinWidth = 9, kMaxWidth = 14;
constexpr int kCodes = 1 << kMaxWidth;
constexpr uint32_t kCheckpointStep = 100;
constexpr const char* kWriteFailed = "cannot write the ZVL stream\n";

// The encoder's string table: slots found by hashing the pair (prefix code, appended byte).
struct Slots {
  int32_t code[kSlots];  // -1: free
  int32_t prefix[kSlots];
  uint8_t byte[kSlots];

  void clear() { std::memset(code, 0xFF, sizeof code); }

  // The slot of (p, x): either free or holding that pair.
  int find(int p, int x) const {
    int index = (x << 6) ^ p;
    const int step = index == 0 ? 1 : kSlots - index;
    while (code[index] != -1 && (prefix[index] != p || byte[index] != x)) {
      index -= step;
      if (index < 0) index += kSlots;
    }
    return index;
  }
};

struct CodeWriter {
  daxo::BitWriter bits;
  int width = kMinWidth;
  void put(int code) { bits.put(static_cast<uint32_t>(code), width); }
};

bool putToOutput(void* context, unsigned char byte) {
  auto* out = static_cast<daxo::CodecOutput*>(context);
  out->byte(byte, kWriteFailed);
  return out->ok();
}

int encode(Image* image, const char* path) {
  const char* who = "compressZVL";
  if (!daxo::encodableImage(image, who)) return -1;
  const daxo::BytePlanes planes(image, who);
  if (!planes.ok()) return -1;
  const uint32_t rows = planes.rows(), cols = planes.cols(), bands = planes.bands();
  if (rows > 0xFFFF || cols > 0xFFFF || bands > 0xFFFF) {
    reportError_DAXO(who, "%u rows, %u columns and %u bands: a ZVL stream holds at most 65535 of each\n", rows, cols,
                     bands);
    return -1;
  }
  daxo::Scratch<Slots> tableHolder(1);
  Slots* const table = tableHolder.get();
  if (!tableHolder.ok()) {
    reportError_DAXO(who, "Unable to allocate memory.\n");
    return -1;
  }
  daxo::CodecOutput out;
  if (!out.create(path, "w+b")) {
    std::fputs("\nError open the file", stdout);
    return -1;
  }
  for (char c : kMagic) out.byte(static_cast<unsigned char>(c), kWriteFailed);
  for (uint32_t v : {rows, cols, bands}) {
    out.byte(static_cast<unsigned char>(v), kWriteFailed);
    out.byte(static_cast<unsigned char>(v >> 8), kWriteFailed);
  }
  table->clear();
  CodeWriter codes{daxo::BitWriter(daxo::ByteSink{putToOutput, &out}, daxo::BitOrder::MsbFirst)};
  int maxCode = (1 << kMinWidth) - 1, nextCode = kFirstEntry;
  uint64_t bytesIn = 0, outAtReset = 0, checkpoint = kCheckpointStep, lastRatio = 100;
  const size_t perBand = static_cast<size_t>(rows) * cols;
  int s = planes.band(0)[0];
  for (uint32_t k = 0; k < bands && out.ok(); ++k) {
    const unsigned char* plane = planes.band(k);
    for (size_t i = k == 0 ? 1 : 0; i < perBand; ++i) {
      const int x = plane[i];
      ++bytesIn;
      const int slot = table->find(s, x);
      if (table->code[slot] != -1) {
        s = table->code[slot];
        continue;
      }
      if (nextCode <= maxCode) {
        table->code[slot] = nextCode++;
        table->prefix[slot] = s;
        table->byte[slot] = static_cast<uint8_t>(x);
      }
      codes.put(s);
      s = x;
      if (nextCode <= maxCode) continue;
      if (codes.width < kMaxWidth) {
        maxCode = (1 << ++codes.width) - 1;
      } else if (bytesIn > checkpoint) {
        const uint64_t bytesOut = codes.bits.bytesWritten() - outAtReset;
        const uint64_t ratio = bytesOut * 100 / bytesIn;
        if (ratio > lastRatio) {
          codes.put(kClear);
          std::fputs("\nCLEARING TABLE\b\b\b\b\b\b\b\b\b\b\b\b\b\b", stdout);
          codes.width = kMinWidth;
          maxCode = (1 << kMinWidth) - 1;
          nextCode = kFirstEntry;
          bytesIn = 0;
          outAtReset = codes.bits.bytesWritten();
          lastRatio = 100;
          table->clear();
        } else {
          lastRatio = ratio;
        }
        checkpoint = bytesIn + kCheckpointStep;
      }
    }
  }
  codes.put(s);
  // The decoder widens its codes on reading the last string's code when the table reached the
  // width's largest code there.
  if (nextCode == maxCode && codes.width < kMaxWidth) ++codes.width;
  codes.put(kEnd);
  for (int i = 0; i < 3; ++i) codes.put(0);
  if (!out.close(who)) return -1;
  daxo::reportCompression(path, static_cast<uint64_t>(bands) * cols * rows, "\nCompression ratio 1 : %f\n");
  return 0;
}

// The decoder's table, indexed by code.
struct Entries {
  uint16_t prefix[kCodes];
  uint8_t byte[kCodes];
  uint8_t string[kCodes];  // a string being expanded, last byte first
};

// Expands code (below the next free code) into entries->string, last byte first; returns its
// length. A prefix code is always smaller than the entry that uses it, so a chain ends within
// the table.
int expand(Entries* entries, int code) {
  int length = 0;
  while (code >= kFirstEntry) {
    entries->string[length++] = entries->byte[code];
    code = entries->prefix[code];
  }
  entries->string[length++] = static_cast<uint8_t>(code);
  return length;
}

}  // namespace

int compressZVL(Image* image, const char* path) {
  return daxo::consumed(image, encode(image, path));
}

Image* decompressFileZVL(const char* path) {
  return daxo::decodeRunFile(path, decompressZVL);
}

Image* decompressZVL(FILE* stream) {
  const char* who = "decompressZVL";
  if (!daxo::streamGiven(who, stream)) return nullptr;
  daxo::StreamReader in(stream);
  if (!daxo::readMagic(in, kMagic, sizeof kMagic, "\nInvalid File format\n", stdout)) return nullptr;
  const uint16_t rows = in.le16(), cols = in.le16(), bands = in.le16();
  if (!in.ok()) {
    reportError_DAXO(who, "the stream ends inside its header\n");
    return nullptr;
  }
  if (!daxo::checkDecodedPicture(who, rows, cols, bands, 1)) return nullptr;
  // A code stands for at most kCodes - 256 pixels and takes at least 9 bits; the end code
  // follows.
  const uint64_t fewestCodes = (static_cast<uint64_t>(rows) * cols * bands + kCodes - 257) / (kCodes - 256);
  if (!daxo::fileHolds(who, "the ZVL stream", stream, ((fewestCodes + 1) * kMinWidth + 7) / 8)) return nullptr;
  auto* entries = static_cast<Entries*>(std::calloc(1, sizeof(Entries)));
  if (entries == nullptr) {
    reportError_DAXO(who, "Unable to allocate memory.\n");
    return nullptr;
  }
  Image* image = daxo::newDecodedImage(bands, rows, cols);
  if (image == nullptr) {
    std::free(entries);
    return nullptr;
  }
  // The expansion of a corrupt chain ends the program: the table and the image go with it.
  daxo::CleanupGuard guard([&entries, &image] {
    std::free(entries);
    if (image != nullptr) delete_Image(image);
  });
  const uint64_t perBand = static_cast<uint64_t>(rows) * cols, total = perBand * bands;
  uint64_t filled = 0, dropped = 0;
  auto emit = [&](uint8_t value) {
    if (filled == total) {
      ++dropped;
      return;
    }
    image->image_ptr[filled / perBand]->real_rows[0][filled % perBand] = value;
    ++filled;
  };
  daxo::BitReader bits(daxo::ByteSource::of(stream));
  int width = kMinWidth, maxCode = (1 << kMinWidth) - 1, nextCode = kFirstEntry;
  int oldCode = -1, lastByte = 0;  // oldCode -1: the next code is a byte value
  const char* failure = nullptr;
  for (;;) {
    uint32_t code = 0;
    if (!bits.get(width, &code)) {
      failure = "the stream ends before its end code";
      break;
    }
    const int k = static_cast<int>(code);
    if (k == kEnd) break;
    if (k == kClear) {
      width = kMinWidth;
      maxCode = (1 << kMinWidth) - 1;
      nextCode = kFirstEntry;
      oldCode = -1;
      continue;
    }
    if (oldCode == -1) {
      if (k > 255) {
        failure = "a table code where a byte value must come";
        break;
      }
      emit(static_cast<uint8_t>(k));
      oldCode = lastByte = k;
      continue;
    }
    int length;
    if (k < nextCode) {
      length = expand(entries, k);
    } else if (k == nextCode && nextCode <= maxCode) {
      // The string being defined by this very code: the old string and its own first byte.
      length = expand(entries, oldCode);
      std::memmove(entries->string + 1, entries->string, static_cast<size_t>(length));
      entries->string[0] = static_cast<uint8_t>(lastByte);
      ++length;
    } else {
      std::fputs("\n ERROR DURING CODE EXPANSION\n", stdout);
      exit_DAXO(1);
    }
    for (int i = length - 1; i >= 0; --i) emit(entries->string[i]);
    lastByte = entries->string[length - 1];
    if (nextCode <= maxCode) {
      entries->prefix[nextCode] = static_cast<uint16_t>(oldCode);
      entries->byte[nextCode] = static_cast<uint8_t>(lastByte);
      ++nextCode;
      if (nextCode == maxCode && width < kMaxWidth) maxCode = (1 << ++width) - 1;
    }
    oldCode = k;
  }
  if (failure == nullptr && filled < total) failure = "the data ends before the picture is complete";
  if (failure != nullptr) {
    reportError_DAXO(who, "%s (%llu of %llu pixels decoded)\n", failure, static_cast<unsigned long long>(filled),
                     static_cast<unsigned long long>(total));
    guard.releaseNow();
    return nullptr;
  }
  if (dropped != 0)
    reportMsg_DAXO(who, "the data holds %llu pixels more than the picture; they were dropped\n",
                   static_cast<unsigned long long>(dropped));
  std::free(entries);
  guard.dismiss();
  image->image_format = ZVL;
  return image;
}

namespace daxo {
namespace {
int encodeZVL(Image* image, const char* path, const CodecOptions&) { return compressZVL(image, path); }
}  // namespace

constexpr MagicRule kZvlMagic[] = {{.order = 23, .lead = "ZVL"}};
extern const FormatModule kZvlFormat{.name = "ZUM/ZVL", .shortExtension = "zvl", .magic = kZvlMagic,
                                     .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                     .decoder = decompressZVL, .encoder = encodeZVL};
}  // namespace daxo
