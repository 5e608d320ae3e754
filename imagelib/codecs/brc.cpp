// The BRC codec. Every stored bit plane of every band is written row by row as run lengths: the
// runs alternate between 0 and 1 bits and start with 0 bits (a row that starts with a set bit
// starts with an empty run, the byte 0). A run longer than 254 bits is split after every 255
// bits by the bytes 255 and 0 (an empty run of the other value), the 0 only when the run goes
// on; so a 0 after a length means that the same value goes on.
//
// Stream: "brc", rows, cols, bands (32-bit signed little-endian), the plane mask (one byte, bit k
// for plane k), then for each stored plane from 7 down to 0, each band and each row its runs.
// A per-plane file (read by addPlanesBRC) has no mask and holds the rows of one plane of one band.
#include "codecs/brc.h"
#include "codecs/interactive.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "codecs/byte_codecs.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

constexpr char kMagic[3] = {'b', 'r', 'c'};
constexpr const char* kWriteFailed = "cannot write the BRC stream\n";
constexpr const char* kInvalid = "\n\n\t\tInvalid File format\n";

void writeRow(daxo::CodecOutput& out, const unsigned char* row, uint32_t cols, unsigned plane) {
  unsigned current = 0, count = 0;
  for (uint32_t c = 0; c < cols; ++c) {
    const unsigned bit = row[c] >> plane & 1;
    if (bit == current) {
      if (count == 255) {
        out.byte(255, kWriteFailed);
        out.byte(0, kWriteFailed);
        count = 0;
      }
      ++count;
    } else {
      out.byte(static_cast<unsigned char>(count), kWriteFailed);
      current = bit;
      count = 1;
    }
  }
  out.byte(static_cast<unsigned char>(count), kWriteFailed);
}

int encode(Image* image, const char* path, int mask) {
  const char* who = "compressBRC";
  if (!daxo::encodableImage(image, who)) return -1;
  if (mask < 0 || mask > 255) {
    reportError_DAXO(who, "plane mask %d: a mask is 0 to 255, one bit per bit plane\n", mask);
    return -1;
  }
  const daxo::BytePlanes planes(image, who);
  if (!planes.ok()) return -1;
  daxo::CodecOutput out;
  if (!out.create(path, "w+b")) {
    std::fputs("\nError opening the file", stdout);
    return -1;
  }
  const uint32_t rows = planes.rows(), cols = planes.cols();
  for (char c : kMagic) out.byte(static_cast<unsigned char>(c), kWriteFailed);
  out.le32(static_cast<int32_t>(rows), kWriteFailed);
  out.le32(static_cast<int32_t>(cols), kWriteFailed);
  out.le32(static_cast<int32_t>(planes.bands()), kWriteFailed);
  out.byte(static_cast<unsigned char>(mask), kWriteFailed);
  for (int plane = 7; plane >= 0; --plane) {
    if ((mask >> plane & 1) == 0) continue;
    for (uint32_t k = 0; k < planes.bands() && out.ok(); ++k)
      for (uint32_t r = 0; r < rows && out.ok(); ++r)
        writeRow(out, planes.band(k) + static_cast<size_t>(r) * cols, cols, static_cast<unsigned>(plane));
  }
  if (!out.close(who)) return -1;
  daxo::reportCompression(path, static_cast<uint64_t>(planes.bands()) * cols * rows, "\nCompression ratio 1 : %f\n");
  return 0;
}

// Decodes one row's runs and adds `weight` to (or sets the bit `weight` in) every pixel of a
// run of 1 bits. False when the stream ends first.
bool readRow(FILE* stream, unsigned char* row, uint32_t cols, unsigned char weight, bool add) {
  int length = std::getc(stream);
  unsigned value = 0;
  if (length == 0) {
    length = std::getc(stream);
    value = 1;
  }
  uint32_t filled = 0;
  for (;;) {
    if (length == EOF) return false;
    uint32_t n = static_cast<uint32_t>(length);
    if (n > cols - filled) n = cols - filled;
    if (value != 0)
      for (uint32_t c = filled; c < filled + n; ++c) row[c] = add ? static_cast<unsigned char>(row[c] + weight) : row[c] | weight;
    filled += n;
    if (filled == cols) return true;
    length = std::getc(stream);
    if (length == 0)
      length = std::getc(stream);
    else
      value ^= 1;
  }
}

using daxo::PictureSize;

// Reads the magic and the three numbers of a stream or a per-plane file; false after a message.
bool readSize(FILE* stream, const char* who, PictureSize* size) {
  daxo::StreamReader in(stream);
  return daxo::readPictureSize(in, who, kMagic, sizeof kMagic, kInvalid, size);
}

void streamEnded(const char* who) { reportError_DAXO(who, "the stream ends inside its run records\n"); }

// Rows of one plane need at least one byte per 255 pixels.
uint64_t leastRowBytes(int32_t cols) { return (static_cast<uint64_t>(cols) + 254) / 255; }

// Opens the per-plane file of plane a; null after a message.
FILE* openPlaneFile(const std::string& base, int a) {
  const std::string name = base + "._" + static_cast<char>('0' + a) + "brc";
  FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) std::fputs("\nError opening the file\n", stdout);
  return file;
}

}  // namespace

int compressBRC(Image* image, const char* path, int mask) {
  return daxo::consumed(image, encode(image, path, mask));
}

Image* decompressFileBRC(const char* path) {
  return daxo::decodeRunFile(path, decompressBRC);
}

Image* decompressBRC(FILE* stream) {
  const char* who = "decompressBRC";
  if (!daxo::streamGiven(who, stream)) return nullptr;
  PictureSize size;
  if (!readSize(stream, who, &size)) return nullptr;
  const int mask = std::getc(stream);
  if (mask == EOF) {
    reportError_DAXO(who, "the stream ends inside its header\n");
    return nullptr;
  }
  const uint64_t stored = static_cast<uint64_t>(__builtin_popcount(static_cast<unsigned>(mask)));
  uint64_t needed = 0;
  if (!daxo::multiplyChecked(stored * static_cast<uint64_t>(size.bands), static_cast<uint64_t>(size.rows),
                             leastRowBytes(size.cols), &needed) ||
      !daxo::fileHolds(who, "the BRC stream", stream, needed))
    return nullptr;
  const auto rows = static_cast<uint32_t>(size.rows), cols = static_cast<uint32_t>(size.cols);
  Image* image = daxo::newDecodedImage(size.bands, rows, cols);
  if (image == nullptr) return nullptr;
  for (int plane = 7; plane >= 0; --plane) {
    if ((mask >> plane & 1) == 0) continue;
    for (uint32_t k = 0; k < image->bands; ++k)
      for (uint32_t r = 0; r < rows; ++r)
        if (!readRow(stream, image->image_ptr[k]->real_rows[r], cols, static_cast<unsigned char>(1u << plane), false)) {
          streamEnded(who);
          delete_Image(image);
          return nullptr;
        }
  }
  image->image_format = BRC;
  return image;
}

Image* addPlanesBRC(const char* path) {
  const char* who = "addPlanesBRC";
  if (path == nullptr) {
    reportError_DAXO(who, "NULL pointer passed.\n");
    return nullptr;
  }
  // The base name: path without an extension of three characters, or of five (the extension of
  // a per-plane file).
  const size_t length = std::strlen(path);
  size_t cut = length;
  if (length >= 4 && path[length - 4] == '.') cut = length - 4;
  if (length >= 6 && path[length - 6] == '.') cut = length - 6;
  const std::string base(path, cut);

  FILE* file = openPlaneFile(base, 7);
  if (file == nullptr) return nullptr;
  PictureSize size;
  const bool known = readSize(file, who, &size);
  std::fclose(file);
  if (!known) return nullptr;
  const auto rows = static_cast<uint32_t>(size.rows), cols = static_cast<uint32_t>(size.cols);
  Image* image = new_Image(PGM, GRAY_SCALE, size.bands, rows, cols, DAXO_BYTE, REAL);
  if (image == nullptr) return nullptr;
  for (;;) {
    std::fputs("\n\nEnter the bitplane to add(0-7), Enter '8' to stop adding: ", stdout);
    std::fputs("\nDon't add the same bitplane twice --------------------------> ", stdout);
    std::fflush(stdout);
    char* answer = getString_DAXO();
    if (answer == nullptr) {
      delete_Image(image);
      return nullptr;
    }
    char* end = nullptr;
    const long a = std::strtol(answer, &end, 10);
    const bool number = end != answer && *end == '\0';
    std::free(answer);
    if (!number || a < 0 || a > 8) {
      std::fputs("\nInvalid Bit Plane number", stdout);
      continue;
    }
    if (a == 8) {
      std::fputs("\nConverting greycoded image into greylevel image....", stdout);
      return grayDecode_Image(image);
    }
    file = openPlaneFile(base, static_cast<int>(a));
    if (file == nullptr) {
      delete_Image(image);
      return nullptr;
    }
    PictureSize planeSize;
    if (!readSize(file, who, &planeSize)) {
      std::fclose(file);
      delete_Image(image);
      return nullptr;
    }
    std::printf("\nDecoding Image size: rows-> %d, cols-> %d\n", planeSize.rows, planeSize.cols);
    if (planeSize.rows != size.rows || planeSize.cols != size.cols) {
      // The plane would not fit the picture that plane 7 began.
      reportError_DAXO(who, "plane %ld holds %d x %d pixels, the picture %d x %d; not added\n", a, planeSize.rows,
                       planeSize.cols, size.rows, size.cols);
      std::fclose(file);
      continue;
    }
    for (uint32_t r = 0; r < rows; ++r)
      if (!readRow(file, image->image_ptr[0]->real_rows[r], cols, static_cast<unsigned char>(1u << a), true)) {
        streamEnded(who);
        std::fclose(file);
        delete_Image(image);
        return nullptr;
      }
    std::fclose(file);
  }
}

Image* grayDecode_Image(Image* image) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr) {
    reportError_DAXO("grayDecode_Image", "NULL pointer passed.\n");
    return image;
  }
  Matrix* band = image->image_ptr[0];
  if (band->data_type != DAXO_BYTE) {
    reportError_DAXO("grayDecode_Image", "Gray decoding takes DAXO_BYTE bands, not %s\n", dataTypeName(band->data_type));
    return image;
  }
  unsigned char table[256];
  for (unsigned g = 0; g < 256; ++g) {
    // Bit k of the result is bit k of g, inverted when an odd number of the bits above it are set.
    unsigned binary = 0, parity = 0;
    for (int k = 7; k >= 0; --k) {
      parity ^= g >> k & 1;
      binary |= parity << k;
    }
    table[g] = static_cast<unsigned char>(binary);
  }
  unsigned char* pixel = band->real_rows[0];
  const size_t count = static_cast<size_t>(band->rows) * band->cols;
  for (size_t i = 0; i < count; ++i) pixel[i] = table[pixel[i]];
  return image;
}

namespace daxo {
namespace {
// All eight planes by default: the picture comes back exactly.
int encodeBRC(Image* image, const char* path, const CodecOptions& o) {
  return compressBRC(image, path, optionOr(o.planes, 255));
}
}  // namespace

constexpr MagicRule kBrcMagic[] = {{.order = 16, .lead = "brc"}};
constexpr const char* kBrcExtensions[] = {"brc"};
extern const FormatModule kBrcFormat{.name = "ZUM/BRC", .shortExtension = "brc", .magic = kBrcMagic,
                                     .extensions = kBrcExtensions, .write = writeCodecAsPnm,
                                     .setup = setupCodecAsPnm, .decoder = decompressBRC, .encoder = encodeBRC};
}  // namespace daxo
