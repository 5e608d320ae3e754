// ZON2: zonal transform coding with a zone chosen for each block by the magnitude of its
// coefficients. The encoder and the decoder share the zone rule and the coefficient layout
// (codecs/zonal.h).
//
// Stream (numbers big-endian):
//   offset  size
//        0     4  magic "ZON2"
//        4    16  colour space, bands (1..30), rows, cols: 32-bit unsigned each
//       20     1  transform: 1 Fourier, 2 cosine, 3 Walsh, 4 Hadamard
//       21     1  log2 of the block size B (1..6: B = 2..64)
//       22     4  quantiser step q: IEEE single, finite, above 0
//       26        blocks: band by band; the blocks of the picture padded to whole blocks (the
//                 last row and column repeated) in raster order. Each block is its zone z
//                 (1 byte, 0 .. 2B - 1) followed by the coefficients (u, v) with f(u) + f(v) < z
//                 in raster order, each a signed 16-bit multiple of q (Fourier: real part, then
//                 imaginary part). f is the index for cosine and Walsh, the sequency of the
//                 natural index for Hadamard, and |i - B/2| for Fourier.
// The encoder gives each block the smallest zone that holds its zero frequency and every
// coefficient whose magnitude reaches the threshold. The decoder fills the other coefficients
// with 0, applies the inverse transform, cuts the picture to rows x cols and rounds it to bytes.
#include "codecs/zon2.h"

#include <cmath>

#include "core/messages.h"
#include "core/byteorder.h"
#include "codecs/codec_stream.h"
#include "formats/format_module.h"
#include "core/limits.h"
#include "codecs/zonal.h"

namespace {

namespace zonal = daxo::zonal;

constexpr char kMagic[4] = {'Z', 'O', 'N', '2'};

// The smallest zone of the block at (r0, c0) that keeps the zero frequency and every
// coefficient of magnitude threshold or more.
int zoneOf(const Matrix* band, uint32_t r0, uint32_t c0, int B, const int* frequency, double threshold) {
  int zone = 1;
  for (int u = 0; u < B; ++u)
    for (int v = 0; v < B; ++v) {
      double magnitude = std::fabs(elementRow<float>(band, r0 + u)[c0 + v]);
      if (band->data_format == COMPLEX) magnitude = std::hypot(magnitude, imagRow<float>(band, r0 + u)[c0 + v]);
      if (magnitude >= threshold && frequency[u] + frequency[v] + 1 > zone) zone = frequency[u] + frequency[v] + 1;
    }
  return zone;
}

int encode(Image* image, const char* path, int choice, int B, double threshold) {
  const char* who = "compressZON2";
  if (!daxo::encodableBytes(image, who) || !zonal::validTransform(who, choice, B)) return -1;
  if (!(threshold >= 0)) {
    reportError_DAXO(who, "the threshold must be a number of 0 or more\n");
    return -1;
  }
  // Each block's own zone goes before its coefficients.
  return zonal::encodeStream(
      image, path, who, kMagic, choice, B, [](daxo::StreamWriter&) {},
      [&](daxo::StreamWriter& out, const Matrix* band, uint32_t r0, uint32_t c0, const int* frequency, float step) {
        const int zone = zoneOf(band, r0, c0, B, frequency, threshold);
        out.u8(static_cast<uint8_t>(zone));
        zonal::writeBlock(out, band, r0, c0, B, frequency, zone, step);
      });
}

}  // namespace

int compressZON2(Image* image, const char* path, int choice, int B, double threshold) {
  return daxo::consumed(image, encode(image, path, choice, B, threshold));
}

Image* decompressZON2(FILE* stream) {
  const char* who = "decompressZON2";
  daxo::StreamReader in(stream);
  zonal::StreamHeader h;
  if (!zonal::readStreamHeader(
          in, who, kMagic, &h, [](daxo::StreamReader&) {},
          [&](int choice, int B) { return zonal::validTransform(who, choice, B); }))
    return nullptr;
  // Every block takes at least its zone byte.
  if (!daxo::fileHolds(who, "the ZON2 stream", stream, h.blocks)) return nullptr;
  return zonal::decodeBlocks(h, who, ZON2, [&](Matrix* band, uint32_t k, uint32_t r0, uint32_t c0) {
    const int zone = in.u8();
    if (in.ok() && zone > 2 * h.B - 1) {
      reportError_DAXO(who, "zone %d of a block of band %u is above %d\n", zone, k, 2 * h.B - 1);
      return false;
    }
    if (in.ok() && zonal::readBlock(in, band, r0, c0, h.B, h.frequency, zone, h.step)) return true;
    reportError_DAXO(who, "the stream ends inside the coefficients of band %u\n", k);
    return false;
  });
}

namespace daxo {
namespace {
// The cosine transform at step 8.
int encodeZON2(Image* image, const char* path, const CodecOptions& o) {
  return compressZON2(image, path, zonal::kCosine, optionOr(o.block, 8), 8.0);
}
}  // namespace

constexpr MagicRule kZon2Magic[] = {{.order = 20, .lead = "ZON2"}};
extern const FormatModule kZon2Format{.name = "ZUM/ZON2", .shortExtension = "zon2", .magic = kZon2Magic,
                                      .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                      .decoder = decompressZON2, .encoder = encodeZON2};
}  // namespace daxo
