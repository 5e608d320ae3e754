// IRIS image files: the 512-byte header, the loader of verbatim and run-length encoded data
// (straight into the image's band rows, or into the four-byte-per-pixel picture LoadIRIS gives),
// the run-length encoder and the two converters. Rows run from the bottom of the picture up.
// Every run-length table entry is checked against the file and the row buffer before any row is
// read; out of memory ends the program through exit_DAXO, which first releases what this file
// holds.
#include "formats/iris.h"
#include "formats/iris_internal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "formats/formats.h"
#include "core/byteorder.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "formats/setup.h"
#include "core/limits.h"
#include "formats/streams.h"

#include <pm.h>

namespace {

using daxo::CleanupGuard;

constexpr uint16_t kIrisMagic = 474;
constexpr long kDataOffset = 512;  // where the tables or the verbatim data begin
constexpr int kBufferChannels = 4;  // the loader's picture has a place for four channels
constexpr size_t kTrailerBytes = 20;
constexpr unsigned kPacketMost = 126;  // pixels in one run-length packet at most

// Bytes an encoded row of cols pixels may take; longer entries are refused.
size_t encodedRowLimit(uint32_t cols) { return 2 * static_cast<size_t>(cols) + 10; }

// The picture buffer's trailer: a marker and the picture's size.
void writeTrailer(unsigned char* trailer, uint32_t xsize, uint32_t ysize) {
  static const unsigned char kMarker[12] = {0x12, 0x34, 0x56, 0x78, 'Y', 'I', '3', '3', 'i', 'C', 'B', '"'};
  std::memcpy(trailer, kMarker, sizeof kMarker);
  daxo::storeBE32(trailer + 12, xsize);
  daxo::storeBE32(trailer + 16, ysize);
}

// Decodes one encoded row of in[0..length) into cols pixels Step bytes apart, stopping at cols
// pixels or at the end of the bytes, whichever comes first.
template <size_t Step>
void decodeRow(const unsigned char* in, size_t length, unsigned char* pixels, uint32_t cols) {
  size_t i = 0;
  size_t x = 0;
  while (i < length && x < cols) {
    const unsigned char code = in[i++];
    const size_t count = code & 0x7Fu;
    if (count == 0) break;
    if ((code & 0x80u) != 0) {
      const size_t n = std::min({count, length - i, cols - x});
      if constexpr (Step == 1) {
        std::memcpy(pixels + x, in + i, n);
      } else {
        for (size_t k = 0; k < n; ++k) pixels[Step * (x + k)] = in[i + k];
      }
      i += n;
      x += n;
    } else {
      if (i >= length) break;
      const unsigned char value = in[i++];
      const size_t n = std::min(count, cols - x);
      if constexpr (Step == 1) {
        std::memset(pixels + x, value, n);
      } else {
        for (size_t k = 0; k < n; ++k) pixels[Step * (x + k)] = value;
      }
      x += n;
    }
  }
}

// The first place at or after from (from < n) where three equal pixels start; n - 2 when there
// is none, and from itself when fewer than three pixels are left.
size_t tripleStart(const unsigned char* pixels, size_t from, size_t n) {
  if (from + 2 >= n) return from;
  size_t t = from;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight places at a time: a zero byte in `differ` is a place where three equal pixels start,
    // and the lowest byte the zero test flags is always a true one.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    for (; t + 10 <= n; t += 8) {
      uint64_t a, b, c;
      std::memcpy(&a, pixels + t, 8);
      std::memcpy(&b, pixels + t + 1, 8);
      std::memcpy(&c, pixels + t + 2, 8);
      const uint64_t differ = (a ^ b) | (b ^ c);
      const uint64_t zero = (differ - kOnes) & ~differ & (kOnes << 7);
      if (zero != 0) return t + (static_cast<size_t>(std::countr_zero(zero)) >> 3);
    }
  }
  for (; t + 2 < n; ++t)
    if (pixels[t] == pixels[t + 1] && pixels[t + 1] == pixels[t + 2]) return t;
  return n - 2;
}

// Encodes n pixels into out (room for encodedRowLimit(n) bytes) and returns the bytes written:
// literal stretches up to the first three equal pixels, then the run that starts there, each
// cut into packets of at most 126 pixels, and a zero byte at the end.
size_t encodeRow(const unsigned char* pixels, size_t n, unsigned char* out) {
  size_t length = 0;
  size_t p = 0;
  while (p < n) {
    const size_t literalEnd = tripleStart(pixels, p, n);  // the literal stretch is p .. literalEnd - 1
    while (p < literalEnd) {
      const size_t count = literalEnd - p < kPacketMost ? literalEnd - p : kPacketMost;
      out[length++] = static_cast<unsigned char>(0x80u | count);
      std::memcpy(out + length, pixels + p, count);
      length += count;
      p += count;
    }
    const unsigned char value = pixels[p];
    size_t runEnd = p + 1;
    while (runEnd < n && pixels[runEnd] == value) ++runEnd;
    while (p < runEnd) {
      const size_t count = runEnd - p < kPacketMost ? runEnd - p : kPacketMost;
      out[length++] = static_cast<unsigned char>(count);
      out[length++] = value;
      p += count;
    }
  }
  out[length++] = 0;
  return length;
}

[[noreturn]] void outOfMemory(const char* text) {
  fprintf(stderr, "%s\n", text);
  exit_DAXO(1);
}

// What a load holds while it reads: freed when it returns, or by exit_DAXO's unwinding.
struct LoadState {
  unsigned char* picture = nullptr;
  Image* image = nullptr;
  unsigned char* tables = nullptr;  // both tables as read: 2 x count big-endian words
  unsigned char* encoded = nullptr;
  uint64_t* order = nullptr;  // the run-length rows to read: start << 32 | table index
  LoadState() = default;
  LoadState(const LoadState&) = delete;
  LoadState& operator=(const LoadState&) = delete;
  ~LoadState() { release(); }
  void release() {
    std::free(picture);
    if (image != nullptr) delete_Image(image);
    std::free(tables);
    std::free(encoded);
    std::free(order);
    picture = tables = encoded = nullptr;
    image = nullptr;
    order = nullptr;
  }
};

// Channels a load reads from the file.
uint32_t loadedChannels(const IrisHeader& header) {
  return header.zsize < kBufferChannels ? header.zsize : static_cast<uint32_t>(kBufferChannels);
}

// A failure text with numbers in it, made for the one call that reports it.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
  char text[200];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Why the file's data can not be loaded, or "" when it can.
std::string refusal(const IrisHeader& header) {
  if (header.bytesPerChannel != 1) return "image must have 1 byte per pix chan";
  if (header.storage > 1)
    return formatted("storage %u is neither verbatim (0) nor run-length (1)", static_cast<unsigned>(header.storage));
  if (header.xsize == 0 || header.ysize == 0 || header.zsize == 0)
    return formatted("the image has no pixels (%u x %u, %u channels)", static_cast<unsigned>(header.xsize),
                     static_cast<unsigned>(header.ysize), static_cast<unsigned>(header.zsize));
  return "";
}

// For a run-length file, reads the tables into s.tables and checks every entry of the loaded
// channels; allocates s.encoded, the buffer of one row as stored. False with *message set when
// the tables are missing or broken.
bool readTables(FILE* stream, const IrisHeader& header, LoadState& s, std::string* message) {
  const uint32_t cols = header.xsize;
  const uint32_t rows = header.ysize;
  if (header.storage == 0) {
    s.encoded = static_cast<unsigned char*>(std::malloc(cols));
    if (s.encoded == nullptr) outOfMemory("out of memory in LoadIRIS()");
    return true;
  }
  const uint64_t count = static_cast<uint64_t>(rows) * header.zsize;
  const uint64_t tableBytes = 8 * count;
  const long long dataStart = kDataOffset + static_cast<long long>(tableBytes);
  if (dataStart > header.fileLength) {
    *message = "error reading scanline tables";
    return false;
  }
  s.tables = static_cast<unsigned char*>(std::malloc(tableBytes));
  if (s.tables == nullptr) outOfMemory("out of memory in LoadIRIS()");
  if (std::fseek(stream, kDataOffset, SEEK_SET) != 0 || std::fread(s.tables, 1, tableBytes, stream) != tableBytes) {
    *message = "error reading scanline tables";
    return false;
  }
  const size_t limit = encodedRowLimit(cols);
  const uint32_t loaded = loadedChannels(header);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t z = 0; z < loaded; ++z) {
      const uint64_t index = y + static_cast<uint64_t>(rows) * z;
      const uint32_t start = daxo::loadBE32(s.tables + 4 * index);
      const uint32_t length = daxo::loadBE32(s.tables + 4 * (count + index));
      if (length > limit) {
        *message = "LoadIRIS() - rlebuf too small";
        return false;
      }
      // Row data inside the header or the tables is a broken table, not a short file.
      if (length > 0 && start < dataStart) {
        *message = formatted("LoadIRIS() - row %u of channel %u starts at byte %u, inside the header and tables (%lld bytes)",
                             y, z, start, dataStart);
        return false;
      }
    }
  s.encoded = static_cast<unsigned char*>(std::malloc(limit));
  if (s.encoded == nullptr) outOfMemory("out of memory in LoadIRIS()");
  return true;
}

// Bytes of the count wanted at offset that the file holds.
size_t heldAt(const IrisHeader& header, long long offset, size_t count) {
  const long long available = header.fileLength - offset;
  if (available >= static_cast<long long>(count)) return count;
  return available > 0 ? static_cast<size_t>(available) : 0;
}

// Reads the loaded channels into target, whose row(y, z) is channel z of file row y with pixels
// Target::kStep bytes apart, or null for a channel that is only checked for its bytes. Data the
// file does not hold stays as it is and marks the header truncated. Run-length rows are read in
// the order they lie in the file, so the stream only moves forward where the writer put them so.
template <typename Target>
void readRows(FILE* stream, IrisHeader* header, LoadState& s, const Target& target) {
  const uint32_t cols = header->xsize;
  const uint32_t rows = header->ysize;
  const uint32_t loaded = loadedChannels(*header);
  if (header->storage == 0) {
    const long long channelBytes = static_cast<long long>(rows) * cols;
    long long offset = kDataOffset;
    for (uint32_t z = 0; z < loaded && !header->truncated; ++z, offset += channelBytes) {
      if (target.row(0, z) == nullptr) {
        if (heldAt(*header, offset, static_cast<size_t>(channelBytes)) < static_cast<size_t>(channelBytes))
          header->truncated = true;
        continue;
      }
      if (std::fseek(stream, static_cast<long>(offset), SEEK_SET) != 0) {
        header->truncated = true;
        break;
      }
      for (uint32_t y = 0; y < rows && !header->truncated; ++y) {
        unsigned char* row = target.row(y, z);
        const size_t wanted = heldAt(*header, offset + static_cast<long long>(y) * cols, cols);
        unsigned char* destination = Target::kStep == 1 ? row : s.encoded;
        const size_t got = wanted > 0 ? std::fread(destination, 1, wanted, stream) : 0;
        if constexpr (Target::kStep != 1)
          for (size_t x = 0; x < got; ++x) row[Target::kStep * x] = s.encoded[x];
        if (got < cols) header->truncated = true;
      }
    }
  } else {
    const uint64_t count = static_cast<uint64_t>(rows) * header->zsize;
    size_t wanted = 0;
    s.order = static_cast<uint64_t*>(std::malloc(static_cast<size_t>(rows) * loaded * sizeof(uint64_t)));
    if (s.order == nullptr) outOfMemory("out of memory in LoadIRIS()");
    for (uint32_t z = 0; z < loaded; ++z)
      for (uint32_t y = 0; y < rows; ++y) {
        const uint64_t index = y + static_cast<uint64_t>(rows) * z;
        const uint32_t start = daxo::loadBE32(s.tables + 4 * index);
        const uint32_t length = daxo::loadBE32(s.tables + 4 * (count + index));
        if (length == 0) continue;
        if (target.row(y, z) != nullptr)
          s.order[wanted++] = static_cast<uint64_t>(start) << 32 | index;
        else if (heldAt(*header, start, length) < length)
          header->truncated = true;
      }
    if (!std::is_sorted(s.order, s.order + wanted)) std::sort(s.order, s.order + wanted);
    long long position = -1;  // where the stream is, when known
    for (size_t k = 0; k < wanted; ++k) {
      const uint32_t start = static_cast<uint32_t>(s.order[k] >> 32);
      const uint32_t index = static_cast<uint32_t>(s.order[k]);
      const uint32_t length = daxo::loadBE32(s.tables + 4 * (count + index));
      const size_t held = heldAt(*header, start, length);
      size_t got = 0;
      if (held > 0 && (position == start || std::fseek(stream, static_cast<long>(start), SEEK_SET) == 0))
        got = std::fread(s.encoded, 1, held, stream);
      position = got == held ? static_cast<long long>(start) + static_cast<long long>(got) : -1;
      if (got < length) header->truncated = true;
      decodeRow<Target::kStep>(s.encoded, got, target.row(index % rows, index / rows), cols);
    }
  }
  if (std::ferror(stream)) header->truncated = true;
}

// LoadIRIS's picture: channel z of file row y at byte 3 - z of its four-byte pixels.
struct PictureRows {
  static constexpr size_t kStep = kBufferChannels;
  unsigned char* picture;
  uint32_t cols;
  unsigned char* row(uint32_t y, uint32_t z) const {
    return picture + static_cast<size_t>(y) * cols * kBufferChannels + (kBufferChannels - 1 - z);
  }
};

// The image's bands: channel z in band z for the first `kept` channels, file rows from the
// bottom of the image.
struct BandRows {
  static constexpr size_t kStep = 1;
  Image* image;
  uint32_t kept;
  unsigned char* row(uint32_t y, uint32_t z) const {
    if (z >= kept) return nullptr;
    const Matrix* band = image->image_ptr[z];
    return band->real_rows[band->rows - 1 - y];
  }
};

}  // namespace

unsigned char* LoadIRIS(FILE* stream, IrisHeader* header, std::string* message) {
  std::string unused;
  if (message == nullptr) message = &unused;
  if (std::string why = refusal(*header); !why.empty()) {
    *message = why;
    return nullptr;
  }
  const uint32_t cols = header->xsize;
  const uint32_t rows = header->ysize;
  const size_t pixels = static_cast<size_t>(rows) * cols;
  header->truncated = false;

  LoadState s;
  CleanupGuard guard([&s] { s.release(); });
  s.picture = static_cast<unsigned char*>(std::calloc(pixels * kBufferChannels + kTrailerBytes, 1));
  if (s.picture == nullptr) outOfMemory("out of memory in Load IRIS image");
  writeTrailer(s.picture + pixels * kBufferChannels, cols, rows);
  if (!readTables(stream, *header, s, message)) {
    guard.releaseNow();
    return nullptr;
  }
  readRows(stream, header, s, PictureRows{s.picture, cols});
  unsigned char* picture = s.picture;
  s.picture = nullptr;
  guard.releaseNow();
  return picture;
}

Image* iristodaxo(const char* name, FILE* stream, int) {
  pm_init("iristodaxo", 0);
  if (name == nullptr) name = "";
  if (stream == nullptr) {
    fprintf(stderr, "iristodaxo: %s\n", "error in header info");
    return nullptr;
  }
  CleanupGuard closer([stream] { daxo::finishStream(stream); });
  auto fail = [&](const char* text) -> Image* {
    fprintf(stderr, "iristodaxo: %s\n", text);
    closer.releaseNow();
    return nullptr;
  };

  IrisHeader header;
  unsigned char bytes[12];
  if (std::fseek(stream, 0, SEEK_END) != 0 || (header.fileLength = std::ftell(stream)) < 0 ||
      std::fseek(stream, 0, SEEK_SET) != 0 || std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes)
    return fail("error in header info");
  header.magic = daxo::loadBE16(bytes);
  header.storage = bytes[2];
  header.bytesPerChannel = bytes[3];
  header.dimension = daxo::loadBE16(bytes + 4);
  header.xsize = daxo::loadBE16(bytes + 6);
  header.ysize = daxo::loadBE16(bytes + 8);
  header.zsize = daxo::loadBE16(bytes + 10);
  if (header.magic != kIrisMagic) return fail("bad magic number");

  const uint32_t rows = header.ysize;
  const uint32_t cols = header.xsize;
  const uint32_t bands = header.zsize > kBufferChannels ? 3u : header.zsize;
  // The pixel limit counts four samples a pixel whatever the channel count, as it always has.
  if (!daxo::checkRaster("iristodaxo", name, rows, cols, bands == 0 ? 0 : kBufferChannels, 1, nullptr)) {
    closer.releaseNow();
    return nullptr;
  }
  if (std::string why = refusal(header); !why.empty()) return fail(why.c_str());

  LoadState s;
  CleanupGuard guard([&s] { s.release(); });
  std::string message;
  if (!readTables(stream, header, s, &message)) {
    guard.releaseNow();
    return fail(message.c_str());
  }
  // A few bytes must not claim a huge picture: verbatim data must be half there, run-length
  // data (two bytes make at most 127 pixels) able to make it.
  {
    const uint64_t claimed = uint64_t{rows} * cols * bands;
    const long long dataStart = header.storage == 0 ? kDataOffset : kDataOffset + 8LL * rows * header.zsize;
    const long long held = header.fileLength > dataStart ? header.fileLength - dataStart : 0;
    if (header.storage == 0 ? !daxo::holdsHalf("iristodaxo", name, held, claimed)
                            : !daxo::canProduce("iristodaxo", name, held, claimed, 127.0 / 2)) {
      guard.releaseNow();
      closer.releaseNow();
      return nullptr;
    }
  }
  const ColorSpace space = header.zsize == 1 ? GRAY_SCALE : RGB;
  s.image = new_Image(IRIS, space, static_cast<int>(bands), rows, cols, DAXO_BYTE, REAL);
  if (s.image == nullptr) outOfMemory("out of memory in Load IRIS image");
  readRows(stream, &header, s, BandRows{s.image, bands < 3 ? 1u : 3u});
  Image* image = s.image;
  s.image = nullptr;
  guard.releaseNow();
  closer.releaseNow();
  if (header.truncated) {
    fprintf(stderr, "iristodaxo: %s\n", "File appears to be truncated.");
    noteError_DAXO();  // the picture is incomplete
  }

  const bool colour = space == RGB;
  reportMsg_DAXO("iristodaxo", colour ? "loading %dx%d Color IRIS file - %s.\n" : "loading %dx%d Gray Scale IRIS file - %s.\n",
                 static_cast<int>(rows), static_cast<int>(cols), name);
  reportMsg_DAXO("iristodaxo", "8 bits per sample.\n");
  reportMsg_DAXO("iristodaxo", colour ? "3 samples per pixel.\n" : "1 sample per pixel.\n");
  return image;
}

namespace {

// What WriteIRIS holds while it writes: freed when it returns, or by exit_DAXO's unwinding.
struct WriteState {
  unsigned char* tables = nullptr;  // both tables as written: 2 x entries big-endian words
  unsigned char* encoded = nullptr;
  unsigned char* scratch = nullptr;  // band rows of other types as bytes
  WriteState() = default;
  WriteState(const WriteState&) = delete;
  WriteState& operator=(const WriteState&) = delete;
  ~WriteState() { release(); }
  void release() {
    std::free(tables);
    std::free(encoded);
    std::free(scratch);
    tables = encoded = scratch = nullptr;
  }
};

void writeHeader(daxo::StreamWriter& out, uint32_t rows, uint32_t cols, uint32_t channels) {
  unsigned char header[kDataOffset] = {};
  daxo::storeBE16(header, kIrisMagic);
  header[2] = 1;  // run-length
  header[3] = 1;  // one byte per channel
  daxo::storeBE16(header + 4, channels == 3 ? 3 : 2);
  daxo::storeBE16(header + 6, static_cast<uint16_t>(cols));
  daxo::storeBE16(header + 8, static_cast<uint16_t>(rows));
  daxo::storeBE16(header + 10, static_cast<uint16_t>(channels));
  daxo::storeBE32(header + 12, 0);
  daxo::storeBE32(header + 16, 255);
  std::memcpy(header + 24, "no name", 8);
  out.bytes(header, sizeof header);
}

// True when the tables can be written over after the rows: a regular file, where the stream can
// seek back, that is not open for appending (appended writes would all land at the end).
bool tablesCanFollow(FILE* stream) {
  const int descriptor = fileno(stream);
  if (descriptor < 0) return false;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const int flags = fcntl(descriptor, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0 && std::ftell(stream) >= 0;
}

}  // namespace

int WriteIRIS(FILE* stream, Image* image) {
  if (stream == nullptr || image == nullptr || image->bands == 0 || image->image_ptr == nullptr ||
      image->image_ptr[0] == nullptr) {
    reportError_DAXO("WriteIRIS", "NULL pointer passed.\n");
    return -1;
  }
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows;
  const uint32_t cols = band0->cols;
  const uint32_t channels = image->bands >= 3 ? 3 : 1;
  if (rows == 0 || cols == 0 || rows > 0xFFFF || cols > 0xFFFF) {
    reportError_DAXO("WriteIRIS", "an IRIS file holds 1 to 65535 rows and columns, the image has %u x %u; nothing written\n",
                     rows, cols);
    return -1;
  }
  const size_t entries = static_cast<size_t>(rows) * channels;
  const size_t tableBytes = 8 * entries;
  const size_t limit = encodedRowLimit(cols);

  WriteState s;
  CleanupGuard guard([&s] { s.release(); });
  s.tables = static_cast<unsigned char*>(std::calloc(tableBytes, 1));
  s.encoded = static_cast<unsigned char*>(std::malloc(limit));
  s.scratch = static_cast<unsigned char*>(std::malloc(cols));
  if (s.tables == nullptr || s.encoded == nullptr || s.scratch == nullptr)
    outOfMemory("write_Image:out of memory in WriteIRIS()");

  // Encodes channel z of file row y (band z, or band 0 for one channel; file rows from the
  // bottom of the image) into s.encoded and returns its length.
  auto encode = [&](uint32_t y, uint32_t z) {
    const Matrix* band = image->image_ptr[channels == 3 ? z : 0];
    return encodeRow(byteRow_DAXO(band, rows - 1 - y, s.scratch), cols, s.encoded);
  };
  auto record = [&](uint32_t y, uint32_t z, uint64_t offset, size_t length) {
    const size_t index = y + static_cast<size_t>(rows) * z;
    daxo::storeBE32(s.tables + 4 * index, static_cast<uint32_t>(offset));
    daxo::storeBE32(s.tables + 4 * (entries + index), static_cast<uint32_t>(length));
  };

  daxo::StreamWriter out(stream);
  const uint64_t dataStart = kDataOffset + static_cast<uint64_t>(tableBytes);
  const bool offsetsFit = dataStart + static_cast<uint64_t>(entries) * limit <= 0xFFFFFFFFu;
  const long base = offsetsFit && tablesCanFollow(stream) ? std::ftell(stream) : -1;
  if (base >= 0) {
    // One pass: the rows go out as they are encoded after room for the tables, which are then
    // written in that room.
    writeHeader(out, rows, cols, channels);
    out.bytes(s.tables, tableBytes);
    if (!out.ok() || std::ferror(stream)) return -1;
    uint64_t offset = dataStart;
    for (uint32_t y = 0; y < rows && out.ok(); ++y)
      for (uint32_t z = 0; z < channels; ++z) {
        const size_t length = encode(y, z);
        record(y, z, offset, length);
        out.bytes(s.encoded, length);
        offset += length;
      }
    if (!out.ok() || std::fseek(stream, base + kDataOffset, SEEK_SET) != 0) return -1;
    out.bytes(s.tables, tableBytes);
    if (std::fseek(stream, base + static_cast<long>(offset), SEEK_SET) != 0) return -1;
  } else {
    // Two passes, for streams that can not seek back and for pictures that might not fit the
    // offsets: the first fills the tables, so that they go out first and nothing is written
    // for a picture too large; the second encodes the rows again and writes them.
    uint64_t offset = dataStart;
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t z = 0; z < channels; ++z) {
        const size_t length = encode(y, z);
        if (offset + length > 0xFFFFFFFFu) {
          reportError_DAXO("WriteIRIS", "the encoded picture is larger than an IRIS file's 4 GB offsets; nothing written\n");
          return -1;
        }
        record(y, z, offset, length);
        offset += length;
      }
    writeHeader(out, rows, cols, channels);
    if (!out.ok() || std::ferror(stream)) return -1;
    out.bytes(s.tables, tableBytes);
    for (uint32_t y = 0; y < rows && out.ok(); ++y)
      for (uint32_t z = 0; z < channels; ++z) out.bytes(s.encoded, encode(y, z));
  }
  guard.releaseNow();
  return out.ok() && !std::ferror(stream) ? 0 : -1;
}

int daxotoiris(Image* image, const char* path, FILE* stream, const char*, int) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("daxotoiris", "NULL pointer passed.\n");
    return -1;
  }
  if (path == nullptr) path = "";
  const int rows = static_cast<int>(image->image_ptr[0]->rows);
  const int cols = static_cast<int>(image->image_ptr[0]->cols);
  const bool colour = image->bands >= 3;
  reportMsg_DAXO("daxotoiris", "opening IRIS file %s for output.\n", path);
  reportMsg_DAXO("daxotoiris", colour ? "writing %dx%d Color Image - %s.\n" : "writing %dx%d Gray Scale Image - %s.\n",
                 rows, cols, path);
  reportMsg_DAXO("daxotoiris", "8 bits per sample.\n");
  reportMsg_DAXO("daxotoiris", colour ? "3 samples per pixel.\n" : "1 sample per pixel.\n");
  return WriteIRIS(stream, image);
}

// --- write set-up dialogue ---------------------------------------------------------------------

int iris_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "itex_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  daxo::opening("\n%s: converting from %s %s format to IRIS format.\n", prefix, *imageP);
  char comment[80];
  if (!daxo::askComment(prefix, "IRIS", comment)) return daxo::endedEarly(prefix);
  (*imageP)->image_format = IRIS;
  return daxotoiris(*imageP, path, stream, comment, verbose) == 0 ? 1 : 0;
}

// --- format module -----------------------------------------------------------------------------

namespace {

// The comment the writer is handed when no dialogue asked for one (IRIS files do not keep it).
constexpr const char* kFixedComment = "written by the DAXO image converter";

// The reader closes the stream the dispatcher hands it; called with none, it opens the file by
// its name.
Image* readIris(const daxo::ReadRequest& r) {
  FILE* stream = r.stream != nullptr ? r.stream : converterOpenRead_DAXO(r.path);
  if (stream == nullptr) return nullptr;
  return iristodaxo(r.name, stream, r.verbose);
}

int writeIris(Image* image, const daxo::WriteRequest& r) {
  return daxotoiris(image, r.name, r.stream, kFixedComment, r.verbose) == 0 ? 1 : 0;
}

int setupIris(Image** image, const daxo::WriteRequest& r) { return iris_setup(image, r.name, r.stream, r.verbose); }

// Either byte order of the magic number.
constexpr daxo::MagicRule kIrisFileMagic[] = {{.order = 10, .lead = "\x01\xDA"}, {.order = 10, .lead = "\xDA\x01"}};
constexpr const char* kIrisAliases[] = {"sgi", "iris", "rgb"};

}  // namespace

namespace daxo {
extern const FormatModule kIrisFormat{.name = "IRIS", .magic = kIrisFileMagic, .aliases = kIrisAliases,
                                      .read = readIris, .readStream = StreamUse::ConverterCloses,
                                      .write = writeIris, .setup = setupIris, .support = 7};
}  // namespace daxo
