// IRIS image files: the 512-byte header, the loader of verbatim and run-length encoded data
// into a four-byte-per-pixel picture, the run-length encoder and the two converters. Rows run
// from the bottom of the picture up. Every run-length table entry is checked against the file
// and the row buffer before it is used; out of memory ends the program through exit_DAXO, which
// first releases what this file holds.
#include "formats/iris.h"

#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/formats.h"
#include "toolkit/byteorder.h"
#include "toolkit/cleanup.h"
#include "toolkit/format_module.h"
#include "toolkit/setup_modules.h"
#include "toolkit/limits.h"
#include "toolkit/streams.h"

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

// Decodes one encoded row of in[0..length) into channel byte `slot` of cols four-byte pixels,
// stopping at cols pixels or at the end of the bytes, whichever comes first.
void decodeRow(const unsigned char* in, size_t length, unsigned char* pixels, uint32_t cols, int slot) {
  size_t i = 0;
  uint32_t x = 0;
  while (i < length && x < cols) {
    const unsigned char code = in[i++];
    unsigned count = code & 0x7Fu;
    if (count == 0) break;
    if ((code & 0x80u) != 0) {
      while (count-- > 0 && i < length && x < cols) pixels[4 * static_cast<size_t>(x++) + slot] = in[i++];
    } else {
      if (i >= length) break;
      const unsigned char value = in[i++];
      while (count-- > 0 && x < cols) pixels[4 * static_cast<size_t>(x++) + slot] = value;
    }
  }
}

// Encodes n pixels into out (room for encodedRowLimit(n) bytes) and returns the bytes written:
// literal stretches up to the first three equal pixels, then the run that starts there, each
// cut into packets of at most 126 pixels, and a zero byte at the end.
size_t encodeRow(const unsigned char* pixels, size_t n, unsigned char* out) {
  size_t length = 0;
  size_t p = 0;
  while (p < n) {
    size_t q = p + 2;
    while (q < n && !(pixels[q - 2] == pixels[q - 1] && pixels[q - 1] == pixels[q])) ++q;
    const size_t literalEnd = q - 2;  // the literal stretch is p .. q - 3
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

// What LoadIRIS holds while it reads: freed when it returns, or by exit_DAXO's unwinding.
struct LoadState {
  unsigned char* picture = nullptr;
  unsigned char* tables = nullptr;  // both tables as read: 2 x count big-endian words
  unsigned char* encoded = nullptr;
  LoadState() = default;
  LoadState(const LoadState&) = delete;
  LoadState& operator=(const LoadState&) = delete;
  ~LoadState() { release(); }
  void release() {
    std::free(picture);
    std::free(tables);
    std::free(encoded);
    picture = tables = encoded = nullptr;
  }
};

// Reads up to count bytes at offset into destination; what the file does not hold stays as it
// is and marks the header truncated. Returns the bytes read.
size_t readAt(FILE* stream, IrisHeader* header, long long offset, unsigned char* destination, size_t count) {
  const long long available = header->fileLength - offset;
  size_t wanted = count;
  if (available < static_cast<long long>(wanted)) wanted = available > 0 ? static_cast<size_t>(available) : 0;
  size_t got = 0;
  if (wanted > 0 && std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0)
    got = std::fread(destination, 1, wanted, stream);
  if (got < count) header->truncated = true;
  return got;
}

char gMessage[200];  // the loader's formatted failure texts

}  // namespace

unsigned char* LoadIRIS(FILE* stream, IrisHeader* header, const char** message) {
  static const char* unused = nullptr;
  if (message == nullptr) message = &unused;
  if (header->bytesPerChannel != 1) {
    *message = "image must have 1 byte per pix chan";
    return nullptr;
  }
  if (header->storage > 1) {
    std::snprintf(gMessage, sizeof gMessage,
                  "storage %u is neither verbatim (0) nor run-length (1)", static_cast<unsigned>(header->storage));
    *message = gMessage;
    return nullptr;
  }
  const uint32_t cols = header->xsize;
  const uint32_t rows = header->ysize;
  const uint32_t channels = header->zsize;
  if (cols == 0 || rows == 0 || channels == 0) {
    std::snprintf(gMessage, sizeof gMessage, "the image has no pixels (%u x %u, %u channels)", cols, rows, channels);
    *message = gMessage;
    return nullptr;
  }
  const uint32_t loaded = channels < kBufferChannels ? channels : kBufferChannels;
  const size_t pixels = static_cast<size_t>(rows) * cols;
  header->truncated = false;

  LoadState s;
  CleanupGuard guard([&s] { s.release(); });
  s.picture = static_cast<unsigned char*>(std::calloc(pixels * kBufferChannels + kTrailerBytes, 1));
  if (s.picture == nullptr) outOfMemory("out of memory in Load IRIS image");
  writeTrailer(s.picture + pixels * kBufferChannels, cols, rows);

  if (header->storage == 0) {
    s.encoded = static_cast<unsigned char*>(std::malloc(cols));
    if (s.encoded == nullptr) outOfMemory("out of memory in LoadIRIS()");
    long long offset = kDataOffset;
    for (uint32_t z = 0; z < loaded && !header->truncated; ++z)
      for (uint32_t y = 0; y < rows && !header->truncated; ++y, offset += cols) {
        const size_t got = readAt(stream, header, offset, s.encoded, cols);
        unsigned char* row = s.picture + static_cast<size_t>(y) * cols * kBufferChannels;
        for (size_t x = 0; x < got; ++x) row[4 * x + 3 - z] = s.encoded[x];
      }
  } else {
    const uint64_t count = static_cast<uint64_t>(rows) * channels;
    const uint64_t tableBytes = 8 * count;
    const long long dataStart = kDataOffset + static_cast<long long>(tableBytes);
    if (dataStart > header->fileLength) {
      *message = "error reading scanline tables";
      guard.releaseNow();
      return nullptr;
    }
    s.tables = static_cast<unsigned char*>(std::malloc(tableBytes));
    if (s.tables == nullptr) outOfMemory("out of memory in LoadIRIS()");
    if (std::fseek(stream, kDataOffset, SEEK_SET) != 0 || std::fread(s.tables, 1, tableBytes, stream) != tableBytes) {
      *message = "error reading scanline tables";
      guard.releaseNow();
      return nullptr;
    }
    const size_t limit = encodedRowLimit(cols);
    s.encoded = static_cast<unsigned char*>(std::malloc(limit));
    if (s.encoded == nullptr) outOfMemory("out of memory in LoadIRIS()");
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t z = 0; z < loaded; ++z) {
        const uint64_t index = y + static_cast<uint64_t>(rows) * z;
        const uint32_t start = daxo::loadBE32(s.tables + 4 * index);
        const uint32_t length = daxo::loadBE32(s.tables + 4 * (count + index));
        if (length > limit) {
          *message = "LoadIRIS() - rlebuf too small";
          guard.releaseNow();
          return nullptr;
        }
        // Row data inside the header or the tables is a broken table, not a short file.
        if (length > 0 && start < dataStart) {
          std::snprintf(gMessage, sizeof gMessage,
                        "LoadIRIS() - row %u of channel %u starts at byte %u, inside the header and tables (%lld bytes)",
                        y, z, start, dataStart);
          *message = gMessage;
          guard.releaseNow();
          return nullptr;
        }
        const size_t got = readAt(stream, header, start, s.encoded, length);
        decodeRow(s.encoded, got, s.picture + static_cast<size_t>(y) * cols * kBufferChannels, cols, 3 - static_cast<int>(z));
      }
  }
  if (std::ferror(stream)) header->truncated = true;
  unsigned char* picture = s.picture;
  s.picture = nullptr;
  guard.releaseNow();
  return picture;
}

Image* iristodaxo(const char* name, FILE* stream, int) {
  pm_init("iristodaxo", 0);
  if (name == nullptr) name = "";
  if (stream == nullptr) {
    fprintf(stderr, "iristodaxo: %s", "error in header info");
    return nullptr;
  }
  CleanupGuard closer([stream] { daxo::finishStream(stream); });
  auto fail = [&](const char* text) -> Image* {
    fprintf(stderr, "iristodaxo: %s", text);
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
  // The loader's picture holds four samples a pixel whatever the channel count.
  if (!daxo::checkRaster("iristodaxo", name, rows, cols, bands == 0 ? 0 : kBufferChannels, 1, nullptr)) {
    closer.releaseNow();
    return nullptr;
  }

  const char* message = nullptr;
  unsigned char* picture = LoadIRIS(stream, &header, &message);
  if (picture == nullptr) return fail(message);
  CleanupGuard pictureGuard([picture] { std::free(picture); });
  closer.releaseNow();

  const ColorSpace space = header.zsize == 1 ? GRAY_SCALE : RGB;
  Image* image = new_Image(IRIS, space, static_cast<int>(bands), rows, cols, DAXO_BYTE, REAL);
  if (image == nullptr) {
    pictureGuard.releaseNow();
    return nullptr;
  }
  const uint32_t copied = bands < 3 ? 1 : 3;
  for (uint32_t b = 0; b < copied; ++b)
    for (uint32_t r = 0; r < rows; ++r) {
      const unsigned char* in = picture + static_cast<size_t>(rows - 1 - r) * cols * kBufferChannels + 3 - b;
      unsigned char* out = image->image_ptr[b]->real_rows[r];
      for (uint32_t c = 0; c < cols; ++c) out[c] = in[4 * static_cast<size_t>(c)];
    }
  pictureGuard.releaseNow();
  if (header.truncated) fprintf(stderr, "iristodaxo: %s", "File appears to be truncated.");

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
  uint32_t* starts = nullptr;
  uint32_t* lengths = nullptr;
  unsigned char* encoded = nullptr;
  unsigned char* channelRow = nullptr;
  unsigned char* scratch = nullptr;  // band rows of other types as bytes
  unsigned char* picture = nullptr;
  WriteState() = default;
  WriteState(const WriteState&) = delete;
  WriteState& operator=(const WriteState&) = delete;
  ~WriteState() { release(); }
  void release() {
    for (void* p : {static_cast<void*>(starts), static_cast<void*>(lengths), static_cast<void*>(encoded),
                    static_cast<void*>(channelRow), static_cast<void*>(scratch), static_cast<void*>(picture)})
      std::free(p);
    starts = lengths = nullptr;
    encoded = channelRow = scratch = picture = nullptr;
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
  const size_t pixels = static_cast<size_t>(rows) * cols;
  const size_t entries = static_cast<size_t>(rows) * channels;
  const size_t limit = encodedRowLimit(cols);

  WriteState s;
  CleanupGuard guard([&s] { s.release(); });
  s.starts = static_cast<uint32_t*>(std::malloc(entries * sizeof(uint32_t)));
  s.lengths = static_cast<uint32_t*>(std::malloc(entries * sizeof(uint32_t)));
  s.encoded = static_cast<unsigned char*>(std::malloc(limit));
  s.channelRow = static_cast<unsigned char*>(std::malloc(cols));
  s.scratch = static_cast<unsigned char*>(std::malloc(cols));
  if (s.starts == nullptr || s.lengths == nullptr || s.encoded == nullptr || s.channelRow == nullptr || s.scratch == nullptr)
    outOfMemory("write_Image:out of memory in WriteIRIS()");
  s.picture = static_cast<unsigned char*>(std::malloc(pixels * kBufferChannels));
  if (s.picture == nullptr) {
    fprintf(stderr, "write_Image:out of memory in WriteIRIS()\n");
    return -1;
  }

  // The picture as the loader keeps it: byte 0 = 255, then blue, green, red; file rows from the
  // bottom of the image.
  for (uint32_t r = 0; r < rows; ++r) {
    unsigned char* row = s.picture + static_cast<size_t>(rows - 1 - r) * cols * kBufferChannels;
    for (uint32_t b = 0; b < 3; ++b) {
      const Matrix* m = image->image_ptr[channels == 3 ? b : 0];
      const unsigned char* in = byteRow_DAXO(m, r, s.scratch);
      for (uint32_t c = 0; c < cols; ++c) row[4 * static_cast<size_t>(c) + 3 - b] = in[c];
    }
    for (uint32_t c = 0; c < cols; ++c) row[4 * static_cast<size_t>(c)] = 255;
  }
  // One channel of one file row: a colour channel, or the luminance of the row (the value
  // itself for the gray rows a one-band image gives).
  auto channelOf = [&](uint32_t y, uint32_t z) -> const unsigned char* {
    const unsigned char* row = s.picture + static_cast<size_t>(y) * cols * kBufferChannels;
    for (uint32_t c = 0; c < cols; ++c) {
      const unsigned char* px = row + 4 * static_cast<size_t>(c);
      s.channelRow[c] = channels == 3 ? px[3 - z] : static_cast<unsigned char>((px[3] * 79 + px[2] * 156 + px[1] * 21) >> 8);
    }
    return s.channelRow;
  };

  // The rows are encoded twice, once to fill the tables and once to write them, so that the
  // tables can be written first and the stream need not be seekable.
  uint64_t offset = kDataOffset + 8 * static_cast<uint64_t>(entries);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t z = 0; z < channels; ++z) {
      const size_t length = encodeRow(channelOf(y, z), cols, s.encoded);
      if (length > limit) {
        fprintf(stderr, "WriteIRIS: rlebuf is too small\n");
        return -1;
      }
      if (offset + length > 0xFFFFFFFFu) {
        reportError_DAXO("WriteIRIS", "the encoded picture is larger than an IRIS file's 4 GB offsets; nothing written\n");
        return -1;
      }
      s.starts[y + static_cast<size_t>(rows) * z] = static_cast<uint32_t>(offset);
      s.lengths[y + static_cast<size_t>(rows) * z] = static_cast<uint32_t>(length);
      offset += length;
    }

  daxo::StreamWriter out(stream);
  writeHeader(out, rows, cols, channels);
  if (!out.ok() || std::ferror(stream)) return -1;
  for (size_t i = 0; i < entries; ++i) out.be32(s.starts[i]);
  for (size_t i = 0; i < entries; ++i) out.be32(s.lengths[i]);
  for (uint32_t y = 0; y < rows && out.ok(); ++y)
    for (uint32_t z = 0; z < channels; ++z) out.bytes(s.encoded, encodeRow(channelOf(y, z), cols, s.encoded));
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

}  // namespace

namespace daxo {
extern const FormatModule kIrisFormat{readIris, writeIris, irisSetupModule, 7, true, true,
                                      StreamUse::ConverterCloses, StreamUse::Dispatcher, false, nullptr, nullptr};
}  // namespace daxo
