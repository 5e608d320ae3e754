// The BTC2 and BTC3 codecs: four grey levels per B x B block, chosen from the block's histogram
// around three thresholds, and per pixel the 2-bit index of its nearest level.
//
// Stream (numbers 32-bit signed little-endian):
//   "b2tc" or "b3tc", image format, colour space, bands, rows, cols, data type, data format,
//   block size B, then per band, block row and block column one block record:
//   BTC2: the levels L0..L3 (one byte each), then the code field;
//   BTC3: a bit string padded to whole bytes (4 bits of width-table row t; then for each level
//         error e_k its magnitude in width[t][k] - 1 bits, low bit first, and a sign bit), then
//         the code field.
//   Code field: floor(B*B / 4) + 1 bytes of 2-bit indices in raster order, the first in the top
//   bits, ending with the byte the last index leaves unfinished (a zero byte when it leaves none).
// The margins of rows mod B rows and cols mod B columns are not stored and decode to 0. BTC3
// predicts L1 and L2 from the previous block of the same band (0 before the first) and L0 and L3
// from L1 and L2:
//   e0 = 2 L1 - L0 - L2,  e1 = L1 - P1,  e2 = L2 - P2,  e3 = L3 + L1 - 2 L2.
#include "codecs/fourlevel.h"
#include "codecs/interactive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/formats.h"
#include "core/bitio.h"
#include "codecs/byte_codecs.h"
#include "core/cleanup.h"
#include "formats/format_module.h"

namespace {

using daxo::BitOrder;
using daxo::BitReader;
using daxo::BitWriter;
using daxo::CodecOutput;

// The widest block a stream may name: B * B + 4 stays within 32 bits.
constexpr int64_t kMaxBlock = 65535;

struct Codec {
  const char* magic;  // four characters
  ImageFormat format;
  const char* encoder;
  const char* decoder;
  long promptUpper;
};
const Codec kBtc2{"b2tc", BTC2, "compressBTC2", "decompressBTC2", 64};
const Codec kBtc3{"b3tc", BTC3, "compressBTC3", "decompressBTC3", 256};

// Widths of e0..e3 in each row of the BTC3 width table.
constexpr int kWidths[16][4] = {{2, 3, 3, 2}, {2, 4, 3, 3}, {1, 2, 8, 1}, {3, 3, 4, 2}, {3, 4, 4, 3}, {2, 5, 4, 3},
                                {3, 5, 4, 4}, {4, 4, 5, 3}, {3, 6, 5, 4}, {4, 4, 5, 5}, {4, 6, 5, 5}, {5, 6, 6, 5},
                                {3, 5, 5, 9}, {5, 7, 6, 6}, {9, 7, 5, 3}, {9, 9, 9, 9}};

int rowTotal(int t) { return kWidths[t][0] + kWidths[t][1] + kWidths[t][2] + kWidths[t][3]; }

// The four levels of a block from the histogram of its n pixels.
void chooseLevels(const unsigned char* pixels, size_t n, int levels[4]) {
  uint32_t h[256] = {};
  int mn = 255, mx = 0;
  for (size_t i = 0; i < n; ++i) {
    ++h[pixels[i]];
    if (pixels[i] < mn) mn = pixels[i];
    if (pixels[i] > mx) mx = pixels[i];
  }
  int T[3];
  T[1] = (mn + mx) / 2;
  T[0] = (T[1] + mn) / 2;
  T[2] = (T[1] + mx) / 2;
  int lo[3], hi[3];
  bool moved[3] = {false, false, false};
  // An empty threshold lies strictly between mn and mx, so both of its neighbours exist.
  auto around = [&](int k) {
    lo[k] = T[k] - 1;
    while (h[lo[k]] == 0) --lo[k];
    hi[k] = T[k] + 1;
    while (h[hi[k]] == 0) ++hi[k];
    moved[k] = true;
  };
  if (h[T[0]] == 0) {
    around(0);
    T[1] = hi[0] + (mx - hi[0]) / 3;
    T[2] = hi[0] + 2 * (mx - hi[0]) / 3;
  }
  if (h[T[1]] == 0) {
    around(1);
    T[2] = (hi[1] + mx) / 2;
  }
  if (h[T[2]] == 0) around(2);
  for (int k = 0; k < 3; ++k)
    if (!moved[k]) lo[k] = hi[k] = T[k];
  levels[0] = (lo[0] + mn) / 2;
  levels[1] = (hi[0] + lo[1]) / 2;
  levels[2] = (hi[1] + lo[2]) / 2;
  levels[3] = (hi[2] + mx) / 2;
}

// Index of the level nearest to v; a tie goes to the lower index.
uint32_t nearestLevel(int v, const int levels[4]) {
  uint32_t best = 0;
  for (uint32_t i = 1; i < 4; ++i)
    if (std::abs(v - levels[i]) < std::abs(v - levels[best])) best = i;
  return best;
}

// Bytes of a block record built in memory, each with the text to print should writing it fail.
struct RecordBytes {
  unsigned char* bytes;
  const char** failures;
  size_t count;
  const char* current;  // the text for the bytes completed from now on
};

bool putRecordByte(void* context, unsigned char byte) {
  auto* record = static_cast<RecordBytes*>(context);
  record->bytes[record->count] = byte;
  record->failures[record->count] = record->current;
  ++record->count;
  return true;
}

void writeRecord(CodecOutput& out, const RecordBytes& record) {
  for (size_t i = 0; i < record.count; ++i) out.byte(record.bytes[i], record.failures[i]);
}

// Appends the code field of a block's n pixels to record.
void buildCodeField(RecordBytes& record, const unsigned char* pixels, size_t n, const int levels[4]) {
  BitWriter bits(daxo::ByteSink{putRecordByte, &record}, BitOrder::MsbFirst);
  record.current = "cannot write buff\n";
  for (size_t i = 0; i + 1 < n; ++i) bits.put(nearestLevel(pixels[i], levels), 2);
  // The last index and the padding after it end up in the field's last byte.
  if (n % 4 != 0) {
    bits.put(nearestLevel(pixels[n - 1], levels), 2);
    record.current = "cannot write last\n";
    bits.flush();
  } else {
    bits.put(nearestLevel(pixels[n - 1], levels), 2);
    record.current = "cannot write last\n";
    bits.put(0, 8);
  }
}

// Bits an error needs: its significant bits and a sign bit; 3 for an error of 0.
int bitsNeeded(int e) {
  if (e == 0) return 3;
  int magnitude = std::abs(e), bits = 0;
  while (magnitude != 0) {
    magnitude >>= 1;
    ++bits;
  }
  return bits + 1;
}

// The width-table row for the needs of the four errors: from the first row whose total holds
// their sum, the first whose every width holds its error. Row 15 holds any error of a level
// between 0 and 255.
int chooseRow(const int needs[4]) {
  const int sum = needs[0] + needs[1] + needs[2] + needs[3];
  int t = 0;
  while (t < 15 && rowTotal(t) < sum) ++t;
  for (; t < 15; ++t) {
    bool fits = true;
    for (int k = 0; k < 4 && fits; ++k) fits = kWidths[t][k] >= needs[k];
    if (fits) return t;
  }
  return 15;
}

// Appends the BTC3 bit string of a block's errors to record.
void buildErrorBits(RecordBytes& record, const int errors[4]) {
  int needs[4];
  for (int k = 0; k < 4; ++k) needs[k] = bitsNeeded(errors[k]);
  const int t = chooseRow(needs);
  BitWriter bits(daxo::ByteSink{putRecordByte, &record}, BitOrder::MsbFirst);
  record.current = "cannot write error\n";
  bits.put(static_cast<uint32_t>(t), 4);
  for (int k = 0; k < 4; ++k) {
    const uint32_t magnitude = static_cast<uint32_t>(std::abs(errors[k]));
    for (int i = 0; i < kWidths[t][k] - 1; ++i) {
      record.current = (magnitude >> i) != 0 ? "cannot write error\n" : "cannot write the rest 0\n";
      bits.put(magnitude >> i & 1, 1);
    }
    record.current = "cannot write sign\n";
    bits.put(errors[k] < 0 ? 1 : 0, 1);
  }
  record.current = "cannot write last error\n";
  bits.flush();
}

int encode(const Codec& codec, Image* image, const char* path, int B) {
  const char* who = codec.encoder;
  if (!daxo::encodableImage(image, who)) return -1;
  if (B < 1) {
    std::fputs("The block size is too small. \n", stdout);
    return -1;
  }
  if (B > kMaxBlock) {
    std::fputs("blocksize is too big.\n", stdout);
    return -1;
  }
  const daxo::BytePlanes planes(image, who);
  if (!planes.ok()) return -1;
  const uint32_t rows = planes.rows(), cols = planes.cols();
  const size_t side = static_cast<size_t>(B), n = side * side;
  const bool anyBlock = side <= rows && side <= cols;
  // One block's pixels and record (at most 5 bytes of bit string and the code field).
  daxo::Scratch<unsigned char> pixels(anyBlock ? n : 0), bytes(anyBlock ? n / 4 + 16 : 0);
  daxo::Scratch<const char*> failures(anyBlock ? n / 4 + 16 : 0);
  if (!pixels.ok() || !bytes.ok() || !failures.ok()) {
    std::fputs("blocksize is too big.\n", stdout);
    return -1;
  }
  CodecOutput out;
  if (!out.create(path, "wb")) {
    std::fputs("cannot open file to write\n", stdout);
    return -1;
  }
  for (size_t i = 0; i < 4; ++i) out.byte(static_cast<unsigned char>(codec.magic[i]), "cannot open file to write\n");
  const Matrix* band0 = image->image_ptr[0];
  daxo::writeBlockHeader(out, {image->image_format, image->color_space, static_cast<int32_t>(image->bands),
                               static_cast<int32_t>(rows), static_cast<int32_t>(cols), band0->data_type,
                               band0->data_format, B});
  for (uint32_t k = 0; k < planes.bands() && out.ok(); ++k) {
    const unsigned char* plane = planes.band(k);
    int P1 = 0, P2 = 0;
    for (size_t top = 0; top + side <= rows && out.ok(); top += side)
      for (size_t left = 0; left + side <= cols && out.ok(); left += side) {
        for (size_t y = 0; y < side; ++y) std::memcpy(&pixels[y * side], plane + (top + y) * cols + left, side);
        int levels[4];
        chooseLevels(pixels.get(), n, levels);
        RecordBytes record{bytes.get(), failures.get(), 0, nullptr};
        if (codec.format == BTC2) {
          for (int level : levels) out.byteWithSystemText(static_cast<unsigned char>(level), "cannot write level\n");
        } else {
          const int errors[4] = {2 * levels[1] - levels[0] - levels[2], levels[1] - P1, levels[2] - P2,
                                 levels[3] + levels[1] - 2 * levels[2]};
          P1 = levels[1];
          P2 = levels[2];
          buildErrorBits(record, errors);
        }
        buildCodeField(record, pixels.get(), n, levels);
        writeRecord(out, record);
      }
  }
  if (!out.close(who)) return -1;
  daxo::reportCompression(path, static_cast<uint64_t>(planes.bands()) * cols * rows, "\nCompression ratio 1 : %f\n");
  return 0;
}

char* setup(const Codec& codec, Image* image, const char* who) {
  reportText_DAXO("\n\t\tEnter the block size:  ");
  long B = 0;
  {
    // The prompt ends the program when the standard input ends: the image goes with it.
    daxo::CleanupGuard guard([image] {
      if (image != nullptr) delete_Image(image);
    });
    B = getInt_DAXO(10, 0, codec.promptUpper);
  }
  char* path = codecOutputName_DAXO("", codec.format);
  if (path == nullptr) {
    reportError_DAXO(who, "Unable to allocate memory.\n");
    if (image != nullptr) delete_Image(image);
    return nullptr;
  }
  const int result = encode(codec, image, path, static_cast<int>(B));
  if (image != nullptr) delete_Image(image);
  if (result < 0) {
    std::free(path);
    return nullptr;
  }
  return path;
}

// Message of a code field that ends early, with the system's error text.
void codeFieldEnded() {
  const int error = errno;
  std::fprintf(stderr, "can't read gray: %s\n", std::strerror(error));
}

// Reads the code field of a block (floor(n / 4) + 1 bytes) and paints the block at (top, left)
// of rows with the levels its indices name. False when the stream ends first.
bool readCodeField(BitReader& bits, unsigned char** rows, size_t top, size_t left, size_t side,
                   const int64_t levels[4]) {
  const uint64_t start = bits.bytesTaken();
  for (size_t y = 0; y < side; ++y) {
    unsigned char* row = rows[top + y] + left;
    for (size_t x = 0; x < side; ++x) {
      uint32_t index = 0;
      if (!bits.get(2, &index)) return false;
      // Stored as the low 8 bits of the level.
      row[x] = static_cast<unsigned char>(levels[index] & 0xFF);
    }
  }
  bits.align();
  const uint64_t fieldBytes = side * side / 4 + 1;
  uint32_t ignored = 0;
  for (uint64_t taken = bits.bytesTaken() - start; taken < fieldBytes; ++taken)
    if (!bits.get(8, &ignored)) return false;
  return true;
}

// Reads the magic and the header and checks them; false after a message.
bool readHeader(const Codec& codec, FILE* stream, daxo::BlockHeader* header, uint64_t recordBytes(uint64_t side),
                uint64_t* blocksPerBand) {
  daxo::StreamReader in(stream);
  char magic[4];
  if (!in.bytes(magic, sizeof magic) || std::memcmp(magic, codec.magic, sizeof magic) != 0) {
    std::fputs("Wrong image format\n", stderr);
    return false;
  }
  if (!daxo::readBlockHeader(in, header)) return false;
  if (header->blockSize > kMaxBlock) {
    std::fputs("blocksize is too big.\n", stdout);
    return false;
  }
  const uint64_t side = header->blockSize > 0 ? static_cast<uint64_t>(header->blockSize) : 0;
  return daxo::checkBlockHeader(codec.decoder, *header, kMaxBlock, stream, recordBytes(side), blocksPerBand);
}

uint64_t btc2Record(uint64_t side) { return 4 + side * side / 4 + 1; }
// The shortest BTC3 bit string is 4 + 10 bits, in two bytes.
uint64_t btc3Record(uint64_t side) { return 2 + side * side / 4 + 1; }

}  // namespace

Image* runBTC2(Image* image) {
  char* path = setupBTC2(image);
  if (path == nullptr) return nullptr;
  Image* decoded = decompressFileBTC2(path);
  std::free(path);
  return decoded;
}

Image* runBTC3(Image* image) {
  char* path = setupBTC3(image);
  if (path == nullptr) return nullptr;
  Image* decoded = decompressFileBTC3(path);
  std::free(path);
  return decoded;
}

char* setupBTC2(Image* image) { return setup(kBtc2, image, "setupBTC2"); }
char* setupBTC3(Image* image) { return setup(kBtc3, image, "setupBTC3"); }

int compressBTC2(Image* image, const char* path, int B) {
  return daxo::consumed(image, encode(kBtc2, image, path, B));
}

int compressBTC3(Image* image, const char* path, int B) {
  return daxo::consumed(image, encode(kBtc3, image, path, B));
}

Image* decompressFileBTC2(const char* path) {
  return daxo::decodeFile(path, decompressBTC2, "cannot open file to read\n", stdout);
}
Image* decompressFileBTC3(const char* path) {
  return daxo::decodeFile(path, decompressBTC3, "cannot open file to read\n", stdout);
}

Image* decompressBTC2(FILE* stream) {
  const char* who = kBtc2.decoder;
  if (!daxo::streamGiven(who, stream)) return nullptr;
  daxo::BlockHeader header;
  uint64_t blocksPerBand = 0;
  if (!readHeader(kBtc2, stream, &header, btc2Record, &blocksPerBand)) return nullptr;
  Image* image = daxo::newBlockImage(header);
  if (image == nullptr) return nullptr;
  const size_t side = static_cast<size_t>(header.blockSize);
  BitReader bits(daxo::ByteSource::of(stream));
  for (uint32_t k = 0; k < image->bands; ++k)
    for (size_t top = 0; top + side <= static_cast<size_t>(header.rows); top += side)
      for (size_t left = 0; left + side <= static_cast<size_t>(header.cols); left += side) {
        int64_t levels[4];
        for (int64_t& level : levels) {
          uint32_t byte = 0;
          if (!bits.get(8, &byte)) {
            std::fputs("cannot read\n", stdout);
            delete_Image(image);
            return nullptr;
          }
          level = byte;
        }
        if (!readCodeField(bits, image->image_ptr[k]->real_rows, top, left, side, levels)) {
          codeFieldEnded();
          delete_Image(image);
          return nullptr;
        }
      }
  return daxo::finishBlockImage(image, header, BTC2, who);
}

Image* decompressBTC3(FILE* stream) {
  const char* who = kBtc3.decoder;
  if (!daxo::streamGiven(who, stream)) return nullptr;
  daxo::BlockHeader header;
  uint64_t blocksPerBand = 0;
  if (!readHeader(kBtc3, stream, &header, btc3Record, &blocksPerBand)) return nullptr;
  Image* image = daxo::newBlockImage(header);
  if (image == nullptr) return nullptr;
  const size_t side = static_cast<size_t>(header.blockSize);
  BitReader bits(daxo::ByteSource::of(stream));
  auto fail = [&](const char* message) -> Image* {
    if (message != nullptr) std::fputs(message, stdout);
    else codeFieldEnded();
    delete_Image(image);
    return nullptr;
  };
  for (uint32_t k = 0; k < image->bands; ++k) {
    // Levels are rebuilt in 64 bits: corrupt errors can walk the prediction far off, and only
    // the low 8 bits of a level are stored.
    int64_t P1 = 0, P2 = 0;
    for (size_t top = 0; top + side <= static_cast<size_t>(header.rows); top += side)
      for (size_t left = 0; left + side <= static_cast<size_t>(header.cols); left += side) {
        uint32_t t = 0;
        if (!bits.get(4, &t)) return fail("cannot read index\n");
        int64_t e[4];
        for (int k2 = 0; k2 < 4; ++k2) {
          uint32_t magnitude = 0, bit = 0;
          for (int i = 0; i < kWidths[t][k2] - 1; ++i) {
            if (!bits.get(1, &bit)) return fail("cannot read error\n");
            magnitude |= bit << i;
          }
          if (!bits.get(1, &bit)) return fail("cannot read error\n");
          e[k2] = bit != 0 ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        }
        bits.align();
        int64_t levels[4];
        levels[1] = P1 + e[1];
        levels[2] = P2 + e[2];
        levels[0] = 2 * levels[1] - levels[2] - e[0];
        levels[3] = 2 * levels[2] + e[3] - levels[1];
        P1 = levels[1];
        P2 = levels[2];
        if (!readCodeField(bits, image->image_ptr[k]->real_rows, top, left, side, levels)) return fail(nullptr);
      }
  }
  return daxo::finishBlockImage(image, header, BTC3, who);
}

namespace daxo {
namespace {
int encodeBTC2(Image* image, const char* path, const CodecOptions& o) {
  return compressBTC2(image, path, optionOr(o.block, 4));
}
int encodeBTC3(Image* image, const char* path, const CodecOptions& o) {
  return compressBTC3(image, path, optionOr(o.block, 4));
}
}  // namespace

constexpr MagicRule kBtc2Magic[] = {{.order = 17, .lead = "b2tc"}};
extern const FormatModule kBtc2Format{.name = "ZUM/BTC2", .shortExtension = "btc2", .magic = kBtc2Magic,
                                      .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                      .decoder = decompressBTC2, .encoder = encodeBTC2};

constexpr MagicRule kBtc3Magic[] = {{.order = 18, .lead = "b3tc"}};
extern const FormatModule kBtc3Format{.name = "ZUM/BTC3", .shortExtension = "btc3", .magic = kBtc3Magic,
                                      .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                      .decoder = decompressBTC3, .encoder = encodeBTC3};
}  // namespace daxo
