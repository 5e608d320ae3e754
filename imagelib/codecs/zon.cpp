// ZON: zonal transform coding with one zone for every block. The encoder and the decoder share
// the zone rule and the coefficient layout (codecs/zonal.h).
//
// Stream (numbers big-endian):
//   offset  size
//        0     4  magic "ZON1"
//        4    16  colour space, bands (1..30), rows, cols: 32-bit unsigned each
//       20     1  transform: 1 Fourier, 2 cosine, 3 Walsh, 4 Hadamard
//       21     1  log2 of the block size B (1..6: B = 2..64)
//       22     1  zone Z (1 .. 2B - 1): a block keeps coefficient (u, v) when
//                 f(u) + f(v) < Z, f being the index for cosine and Walsh, the sequency of the
//                 natural index for Hadamard, and |i - B/2| for Fourier (zero frequency in the
//                 middle of the block)
//       23     4  quantiser step q: IEEE single, finite, above 0
//       27        coefficients: band by band; the blocks of the picture padded to whole blocks
//                 (the last row and column repeated) in raster order; within a block the kept
//                 positions in raster order, each a signed 16-bit multiple of q (Fourier: real
//                 part, then imaginary part)
// The decoder fills the other coefficients with 0, applies the inverse transform, cuts the
// picture to rows x cols and rounds it to bytes.
#include "codecs/zon.h"


#include "core/messages.h"
#include "core/byteorder.h"
#include "codecs/codec_stream.h"
#include "formats/format_module.h"
#include "core/limits.h"
#include "codecs/zonal.h"

namespace {

namespace zonal = daxo::zonal;

constexpr char kMagic[4] = {'Z', 'O', 'N', '1'};

// Shared by both sides: refuses parameters a stream can not hold.
bool validParameters(const char* who, int choice, int B, int zone) {
  if (!zonal::validTransform(who, choice, B)) return false;
  if (zone < 1 || zone > 2 * B - 1) {
    reportError_DAXO(who, "zone %d is not between 1 and %d\n", zone, 2 * B - 1);
    return false;
  }
  return true;
}

int encode(Image* image, const char* path, int choice, int B, int zone) {
  const char* who = "compressZON";
  if (!daxo::encodableBytes(image, who) || !validParameters(who, choice, B, zone)) return -1;
  return zonal::encodeStream(
      image, path, who, kMagic, choice, B, [&](daxo::StreamWriter& out) { out.u8(static_cast<uint8_t>(zone)); },
      [&](daxo::StreamWriter& out, const Matrix* band, uint32_t r0, uint32_t c0, const int* frequency, float step) {
        zonal::writeBlock(out, band, r0, c0, B, frequency, zone, step);
      });
}

}  // namespace

int compressZON(Image* image, const char* path, int choice, int B, int zone) {
  return daxo::consumed(image, encode(image, path, choice, B, zone));
}

Image* decompressZON(FILE* stream) {
  const char* who = "decompressZON";
  daxo::StreamReader in(stream);
  zonal::StreamHeader h;
  int zone = 0;
  if (!zonal::readStreamHeader(
          in, who, kMagic, &h, [&](daxo::StreamReader& r) { zone = r.u8(); },
          [&](int choice, int B) { return validParameters(who, choice, B, zone); }))
    return nullptr;
  if (!daxo::fileHolds(who, "the ZON stream", stream,
                       h.blocks * zonal::keptCount(h.B, h.frequency, zone) * 2 * h.components))
    return nullptr;
  return zonal::decodeBlocks(h, who, ZON, [&](Matrix* band, uint32_t k, uint32_t r0, uint32_t c0) {
    if (zonal::readBlock(in, band, r0, c0, h.B, h.frequency, zone, h.step)) return true;
    reportError_DAXO(who, "the stream ends inside the coefficients of band %u\n", k);
    return false;
  });
}

namespace daxo {
namespace {
// The cosine transform, keeping the low eighth of the frequencies.
int encodeZON(Image* image, const char* path, const CodecOptions& o) {
  const int block = optionOr(o.block, 8);
  return compressZON(image, path, zonal::kCosine, block, block / 2);
}
}  // namespace

constexpr MagicRule kZonMagic[] = {{.order = 21, .lead = "ZON"}};
extern const FormatModule kZonFormat{.name = "ZUM/ZON", .shortExtension = "zon", .magic = kZonMagic,
                                     .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                     .decoder = decompressZON, .encoder = encodeZON};
}  // namespace daxo
