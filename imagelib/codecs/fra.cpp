// FRA: block fractal coding. Each range block of R x R pixels is mapped from a domain block of
// 2R x 2R pixels of the same band, averaged down to R x R, with a contrast and an offset; the
// decoder applies the maps over and over to a flat picture. The encoder and the decoder share the
// domain grid and the coding of contrast and offset.
//
// Stream (numbers big-endian):
//   offset  size
//        0     3  magic "fra"
//        3     1  version 1
//        4    16  colour space, bands (1..30), rows, cols: 32-bit unsigned each
//       20     1  range block side R (2..16)
//       21     1  domain step s (1..255): in the picture padded to whole range blocks (the last
//                 row and column repeated), rows' x cols', domain (i, j) has its top left corner
//                 at row i s and column j s, for Dr = (rows' - 2R) / s + 1 domain rows and
//                 Dc = (cols' - 2R) / s + 1 domain columns (rows' and cols' at least 2R)
//       22     1  decoding iterations (1..100)
//       23        one map per range block: band by band, the range blocks in raster order; each
//                 map is the domain number i Dc + j (16 bits, below Dr Dc), the contrast code
//                 (signed 8 bits: contrast = code / 128) and the offset code (signed 16 bits:
//                 offset = code / 8)
// A range pixel becomes contrast x (mean of the 2 x 2 domain pixels over it) + offset. Decoding
// starts from a picture of 128 everywhere and ends by cutting it to rows x cols and rounding it
// to bytes.
#include "codecs/fra.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/byteorder.h"
#include "codecs/codec_stream.h"
#include "core/elements.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

using daxo::Scratch;

constexpr char kMagic[4] = {'f', 'r', 'a', 1};
constexpr int kMinSide = 2, kMaxSide = 16;
constexpr int kIterations = 16;
constexpr int kMaxIterations = 100;
// The encoder widens the domain step until the search covers at most this many domains.
constexpr size_t kSearchedDomains = 1024;
constexpr double kContrastScale = 128, kOffsetScale = 8;

struct Grid {
  size_t side, step, paddedRows, paddedCols;
  size_t domainRows() const { return (paddedRows - 2 * side) / step + 1; }
  size_t domainCols() const { return (paddedCols - 2 * side) / step + 1; }
  size_t domains() const { return domainRows() * domainCols(); }
  size_t rangeRows() const { return paddedRows / side; }
  size_t rangeCols() const { return paddedCols / side; }
  size_t ranges() const { return rangeRows() * rangeCols(); }
};

struct Map {
  uint16_t domain;
  int8_t contrast;
  int16_t offset;
};

// Domain d of plane averaged down to side x side values.
void shrinkDomain(const double* plane, const Grid& grid, size_t d, double* out) {
  const size_t top = d / grid.domainCols() * grid.step, left = d % grid.domainCols() * grid.step;
  for (size_t y = 0; y < grid.side; ++y)
    for (size_t x = 0; x < grid.side; ++x) {
      const double* p = plane + (top + 2 * y) * grid.paddedCols + left + 2 * x;
      out[y * grid.side + x] = (p[0] + p[1] + p[grid.paddedCols] + p[grid.paddedCols + 1]) / 4;
    }
}

// One round of the maps: next = the maps applied to current.
void applyMaps(const double* current, double* next, const Grid& grid, const Map* maps, double* shrunk) {
  for (size_t n = 0; n < grid.ranges(); ++n) {
    shrinkDomain(current, grid, maps[n].domain, shrunk);
    const double contrast = maps[n].contrast / kContrastScale, offset = maps[n].offset / kOffsetScale;
    const size_t top = n / grid.rangeCols() * grid.side, left = n % grid.rangeCols() * grid.side;
    for (size_t y = 0; y < grid.side; ++y)
      for (size_t x = 0; x < grid.side; ++x)
        next[(top + y) * grid.paddedCols + left + x] = contrast * shrunk[y * grid.side + x] + offset;
  }
}

// The best map of the range block whose values are range, over the shrunk domains.
Map bestMap(const double* range, const double* shrunk, const double* domainSums, const double* domainSquares,
            size_t domains, size_t n) {
  double rangeSum = 0, rangeSquares = 0;
  for (size_t i = 0; i < n; ++i) {
    rangeSum += range[i];
    rangeSquares += range[i] * range[i];
  }
  Map best{0, 0, 0};
  double bestError = INFINITY;
  for (size_t d = 0; d < domains; ++d) {
    const double* domain = shrunk + d * n;
    double cross = 0;
    for (size_t i = 0; i < n; ++i) cross += range[i] * domain[i];
    const double sum = domainSums[d], squares = domainSquares[d];
    const double denominator = n * squares - sum * sum;
    double contrast = denominator > 1e-9 ? (n * cross - rangeSum * sum) / denominator : 0;
    const double contrastCode = std::clamp(std::nearbyint(contrast * kContrastScale), -127.0, 127.0);
    contrast = contrastCode / kContrastScale;
    const double offsetCode =
        std::clamp(std::nearbyint((rangeSum - contrast * sum) / n * kOffsetScale), -32767.0, 32767.0);
    const double offset = offsetCode / kOffsetScale;
    const double error = contrast * contrast * squares + n * offset * offset + rangeSquares +
                         2 * contrast * offset * sum - 2 * contrast * cross - 2 * offset * rangeSum;
    if (error < bestError) {
      bestError = error;
      best = Map{static_cast<uint16_t>(d), static_cast<int8_t>(contrastCode), static_cast<int16_t>(offsetCode)};
    }
  }
  return best;
}

int encode(Image* image, const char* path, int side) {
  const char* who = "compressFRA";
  if (!daxo::encodableBytes(image, who)) return -1;
  if (side < kMinSide || side > kMaxSide) {
    reportError_DAXO(who, "range block side %d is not between %d and %d\n", side, kMinSide, kMaxSide);
    return -1;
  }
  const daxo::CodecPicture picture = daxo::codecPictureOf(image);
  const size_t R = static_cast<size_t>(side);
  Grid grid{R, R, daxo::wholeBlocks(picture.rows, R), daxo::wholeBlocks(picture.cols, R)};
  if (grid.paddedRows < 2 * R || grid.paddedCols < 2 * R) {
    reportError_DAXO(who, "a %u x %u picture is smaller than one %zu x %zu domain block\n", picture.rows, picture.cols,
                     2 * R, 2 * R);
    return -1;
  }
  if (!daxo::checkPaddedRaster(who, picture, static_cast<uint32_t>(side), 8)) return -1;
  while (grid.domains() > kSearchedDomains && grid.step * 2 <= 255) grid.step *= 2;
  const size_t n = R * R;
  Scratch<double> plane(grid.paddedRows * grid.paddedCols), shrunk(grid.domains() * n), sums(grid.domains()),
      squares(grid.domains()), range(n);
  if (!plane.ok() || !shrunk.ok() || !sums.ok() || !squares.ok() || !range.ok()) {
    reportError_DAXO(who, "not enough memory for the domain blocks\n");
    return -1;
  }
  FILE* file = daxo::createCodecFile(who, path);
  if (file == nullptr) return -1;
  daxo::StreamWriter out(file);
  out.bytes(kMagic, sizeof kMagic);
  daxo::writeCodecPicture(out, picture);
  out.u8(static_cast<uint8_t>(R));
  out.u8(static_cast<uint8_t>(grid.step));
  out.u8(kIterations);
  for (uint32_t k = 0; k < picture.bands && out.ok(); ++k) {
    daxo::fillPaddedBand(image, k, grid.paddedRows, grid.paddedCols, plane.get());
    for (size_t d = 0; d < grid.domains(); ++d) {
      shrinkDomain(plane.get(), grid, d, &shrunk[d * n]);
      sums[d] = squares[d] = 0;
      for (size_t i = 0; i < n; ++i) {
        sums[d] += shrunk[d * n + i];
        squares[d] += shrunk[d * n + i] * shrunk[d * n + i];
      }
    }
    for (size_t m = 0; m < grid.ranges(); ++m) {
      const size_t top = m / grid.rangeCols() * R, left = m % grid.rangeCols() * R;
      for (size_t y = 0; y < R; ++y)
        for (size_t x = 0; x < R; ++x) range[y * R + x] = plane[(top + y) * grid.paddedCols + left + x];
      const Map map = bestMap(range.get(), shrunk.get(), sums.get(), squares.get(), grid.domains(), n);
      out.be16(map.domain);
      out.u8(static_cast<uint8_t>(map.contrast));
      out.be16(static_cast<uint16_t>(map.offset));
    }
  }
  return daxo::closeCodecFile(who, path, file, out.ok()) ? 0 : -1;
}

}  // namespace

int compressFRA(Image* image, const char* path, int side) {
  return daxo::consumed(image, encode(image, path, side));
}

Image* decompressFRA(FILE* stream) {
  const char* who = "decompressFRA";
  daxo::StreamReader in(stream);
  daxo::CodecPicture picture;
  if (!daxo::readCodecMagic(in, who, kMagic, sizeof kMagic) || !daxo::readCodecPicture(in, who, &picture))
    return nullptr;
  const int side = in.u8(), step = in.u8(), iterations = in.u8();
  if (!in.ok()) {
    reportError_DAXO(who, "the stream ends inside its header\n");
    return nullptr;
  }
  if (side < kMinSide || side > kMaxSide || step < 1 || iterations < 1 || iterations > kMaxIterations) {
    reportError_DAXO(who, "range side %d, domain step %d or %d iterations out of range (%d..%d, 1..255, 1..%d)\n", side,
                     step, iterations, kMinSide, kMaxSide, kMaxIterations);
    return nullptr;
  }
  if (!daxo::checkPaddedRaster(who, picture, static_cast<uint32_t>(side), 8)) return nullptr;
  const size_t R = static_cast<size_t>(side);
  const Grid grid{R, static_cast<size_t>(step), daxo::wholeBlocks(picture.rows, R), daxo::wholeBlocks(picture.cols, R)};
  if (grid.paddedRows < 2 * R || grid.paddedCols < 2 * R) {
    reportError_DAXO(who, "a %u x %u picture has no %zu x %zu domain block\n", picture.rows, picture.cols, 2 * R,
                     2 * R);
    return nullptr;
  }
  const size_t ranges = grid.ranges();
  if (!daxo::fileHolds(who, "the FRA stream", stream, static_cast<uint64_t>(ranges) * picture.bands * 5))
    return nullptr;
  const size_t pixels = grid.paddedRows * grid.paddedCols;
  Scratch<Map> maps(ranges * picture.bands);
  Scratch<double> first(pixels), second(pixels), shrunk(R * R);
  if (!maps.ok() || !first.ok() || !second.ok() || !shrunk.ok()) {
    reportError_DAXO(who, "not enough memory to decode the picture\n");
    return nullptr;
  }
  for (size_t m = 0; m < ranges * picture.bands; ++m) {
    maps[m].domain = in.be16();
    maps[m].contrast = static_cast<int8_t>(in.u8());
    maps[m].offset = static_cast<int16_t>(in.be16());
    if (!in.ok()) {
      reportError_DAXO(who, "the stream ends inside the block maps\n");
      return nullptr;
    }
    if (maps[m].domain >= grid.domains()) {
      reportError_DAXO(who, "a block map names domain %u of %zu\n", maps[m].domain, grid.domains());
      return nullptr;
    }
  }
  Image* image = new_Image(FRA, static_cast<int>(picture.colorSpace), static_cast<int>(picture.bands), picture.rows,
                           picture.cols, DAXO_BYTE, REAL);
  if (image == nullptr) return nullptr;
  for (uint32_t k = 0; k < picture.bands; ++k) {
    double* current = first.get();
    double* next = second.get();
    for (size_t i = 0; i < pixels; ++i) current[i] = 128;
    for (int round = 0; round < iterations; ++round) {
      applyMaps(current, next, grid, &maps[k * ranges], shrunk.get());
      std::swap(current, next);
    }
    for (uint32_t r = 0; r < picture.rows; ++r)
      castVector(current + static_cast<size_t>(r) * grid.paddedCols, elementRow<uint8_t>(image->image_ptr[k], r),
                 picture.cols, DAXO_DOUBLE, DAXO_BYTE);
  }
  return image;
}

namespace daxo {
namespace {
int encodeFRA(Image* image, const char* path, const CodecOptions& o) {
  return compressFRA(image, path, optionOr(o.block, 4));
}
}  // namespace

constexpr MagicRule kFraMagic[] = {{.order = 15, .lead = "fra"}};
extern const FormatModule kFraFormat{.name = "ZUM/FRA", .shortExtension = "fra", .magic = kFraMagic,
                                     .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                     .decoder = decompressFRA, .encoder = encodeFRA};
}  // namespace daxo
