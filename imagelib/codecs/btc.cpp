// The BTC codec: each B x B block keeps its mean and standard deviation through two levels, low
// and high, and a bit plane that puts every pixel at or above the block's mean on high.
//
// Stream (numbers 32-bit signed little-endian):
//   "btc", image format, colour space, bands, rows, cols, data type, data format, block size B,
//   then per band, block row and block column: low, high (one byte each) and floor(B*B / 8)
//   bytes of bit plane, the block's pixels in raster order, the first in the top bit. The last
//   B*B mod 8 pixels of a block, and the margins of rows mod B rows and cols mod B columns,
//   are not stored and decode to 0.
#include "codecs/btc.h"
#include "codecs/interactive.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/formats.h"
#include "core/bitio.h"
#include "codecs/byte_codecs.h"
#include "core/cleanup.h"
#include "formats/format_module.h"

namespace {

constexpr char kMagic[3] = {'b', 't', 'c'};
// The widest block a stream may name: B * B stays within 32 bits.
constexpr int64_t kMaxBlock = 65535;

bool putBitPlaneByte(void* context, unsigned char byte) {
  auto* out = static_cast<daxo::CodecOutput*>(context);
  out->byte(byte, "cannot write tempByte2\n");
  return out->ok();
}

int encode(Image* image, const char* path, int B) {
  const char* who = "compressBTC";
  if (!daxo::encodableImage(image, who)) return -1;
  if (B <= 2) {
    std::fputs("The block size is too small. \n", stdout);
    return -1;
  }
  if (B > kMaxBlock) {
    reportError_DAXO(who, "block size %d: blocks are at most %lld pixels wide\n", B, static_cast<long long>(kMaxBlock));
    return -1;
  }
  const daxo::BytePlanes planes(image, who);
  if (!planes.ok()) return -1;
  daxo::CodecOutput out;
  if (!out.create(path, "wb")) {
    std::fputs("cannot open file to write\n", stdout);
    return -1;
  }
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = planes.rows(), cols = planes.cols();
  for (char c : kMagic) out.byte(static_cast<unsigned char>(c), "cannot open file to write\n");
  daxo::writeBlockHeader(out, {image->image_format, image->color_space, static_cast<int32_t>(image->bands),
                               static_cast<int32_t>(rows), static_cast<int32_t>(cols), band0->data_type,
                               band0->data_format, B});
  const size_t side = static_cast<size_t>(B), n = side * side;
  for (uint32_t k = 0; k < planes.bands() && out.ok(); ++k) {
    const unsigned char* plane = planes.band(k);
    for (size_t top = 0; top + side <= rows && out.ok(); top += side)
      for (size_t left = 0; left + side <= cols && out.ok(); left += side) {
        uint64_t sum = 0, squares = 0;
        for (size_t y = 0; y < side; ++y)
          for (size_t x = 0; x < side; ++x) {
            const uint64_t v = plane[(top + y) * cols + left + x];
            sum += v;
            squares += v * v;
          }
        const double mean = static_cast<double>(sum) / static_cast<double>(n);
        const double variance = static_cast<double>(squares) / static_cast<double>(n) - mean * mean;
        const double sigma = variance > 0 ? std::sqrt(variance) : 0;
        size_t q = 0;
        for (size_t y = 0; y < side; ++y)
          for (size_t x = 0; x < side; ++x) q += plane[(top + y) * cols + left + x] >= mean;
        double low = mean, high = mean;
        if (q > 0 && q < n) {
          const double above = static_cast<double>(q), below = static_cast<double>(n - q);
          low = mean - sigma * std::sqrt(above / below);
          high = mean + sigma * std::sqrt(below / above);
        }
        // Truncated toward zero; a level keeps its low 8 bits.
        out.byte(static_cast<unsigned char>(static_cast<int>(low)), "cannot write level[0]\n");
        out.byte(static_cast<unsigned char>(static_cast<int>(high)), "cannot write level[1]\n");
        // The unfinished last byte of a block whose B * B is not a multiple of 8 is dropped.
        daxo::BitWriter bits(daxo::ByteSink{putBitPlaneByte, &out}, daxo::BitOrder::MsbFirst);
        for (size_t y = 0; y < side; ++y)
          for (size_t x = 0; x < side; ++x) bits.put(plane[(top + y) * cols + left + x] >= mean ? 1 : 0, 1);
      }
  }
  if (!out.close(who)) return -1;
  daxo::reportCompression(path, static_cast<uint64_t>(planes.bands()) * cols * rows, " \nCompression ratio 1 : %f\n");
  return 0;
}

}  // namespace

Image* runBTC(Image* image) {
  char* path = setupBTC(image);
  if (path == nullptr) return nullptr;
  Image* decoded = decompressFileBTC(path);
  std::free(path);
  return decoded;
}

char* setupBTC(Image* image) {
  reportText_DAXO("\n\t\tEnter the block size:  ");
  long B = 0;
  {
    // The prompt ends the program when the standard input ends: the image goes with it.
    daxo::CleanupGuard guard([image] {
      if (image != nullptr) delete_Image(image);
    });
    B = getInt_DAXO(10, 0, 64);
  }
  char* path = codecOutputName_DAXO("", BTC);
  if (path == nullptr) {
    reportError_DAXO("setupBTC", "Unable to allocate memory.\n");
    if (image != nullptr) delete_Image(image);
    return nullptr;
  }
  if (compressBTC(image, path, static_cast<int>(B)) < 0) {
    std::free(path);
    return nullptr;
  }
  return path;
}

int compressBTC(Image* image, const char* path, int B) {
  return daxo::consumed(image, encode(image, path, B));
}

Image* decompressFileBTC(const char* path) {
  return daxo::decodeFile(path, decompressBTC, "cannot open file to read\n", stdout);
}

Image* decompressBTC(FILE* stream) {
  const char* who = "decompressBTC";
  if (!daxo::streamGiven(who, stream)) return nullptr;
  daxo::StreamReader in(stream);
  if (!daxo::readMagic(in, kMagic, sizeof kMagic, "Wrong image format\n", stderr)) return nullptr;
  daxo::BlockHeader header;
  if (!daxo::readBlockHeader(in, &header)) return nullptr;
  const uint64_t side = header.blockSize > 0 ? static_cast<uint64_t>(header.blockSize) : 0;
  const uint64_t planeBytes = side * side / 8;
  uint64_t blocksPerBand = 0;
  if (!daxo::checkBlockHeader(who, header, kMaxBlock, stream, 2 + planeBytes, &blocksPerBand)) return nullptr;
  Image* image = daxo::newBlockImage(header);
  if (image == nullptr) return nullptr;
  const uint32_t blockRows = static_cast<uint32_t>(header.rows / header.blockSize);
  const uint32_t blockCols = static_cast<uint32_t>(header.cols / header.blockSize);
  daxo::BitReader bits(daxo::ByteSource::of(stream));
  for (uint32_t k = 0; k < image->bands; ++k) {
    unsigned char** rows = image->image_ptr[k]->real_rows;
    for (uint32_t br = 0; br < blockRows; ++br)
      for (uint32_t bc = 0; bc < blockCols; ++bc) {
        uint32_t low = 0, high = 0;
        if (!bits.get(8, &low) || !bits.get(8, &high)) {
          std::fputs("cannot read tempLevel\n", stdout);
          delete_Image(image);
          return nullptr;
        }
        uint64_t y = 0, x = 0;
        for (uint64_t i = 0; i < planeBytes * 8; ++i) {
          uint32_t bit = 0;
          if (!bits.get(1, &bit)) {
            std::fputs("cannot read tempByte2\n", stdout);
            delete_Image(image);
            return nullptr;
          }
          rows[br * side + y][bc * side + x] = static_cast<unsigned char>(bit != 0 ? high : low);
          if (++x == side) {
            x = 0;
            ++y;
          }
        }
      }
  }
  return daxo::finishBlockImage(image, header, BTC, who);
}

namespace daxo {
namespace {
int encodeBTC(Image* image, const char* path, const CodecOptions& o) {
  return compressBTC(image, path, optionOr(o.block, 4));
}
}  // namespace

constexpr MagicRule kBtcMagic[] = {{.order = 12, .lead = "btc"}};
extern const FormatModule kBtcFormat{.name = "ZUM/BTC", .shortExtension = "btc", .magic = kBtcMagic,
                                     .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                     .decoder = decompressBTC, .encoder = encodeBTC};
}  // namespace daxo
