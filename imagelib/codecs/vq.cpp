// VQ: block vector quantisation with a codebook trained on the picture (k-means started from the
// picture's most distant blocks). The encoder and the decoder share the block walk.
//
// Stream (numbers big-endian):
//   offset  size
//        0     2  magic "vq"
//        2     1  version 1
//        3    16  colour space, bands (1..30), rows, cols: 32-bit unsigned each
//       19     1  block side b (1..8); a vector is a block of b x b pixels in raster order
//       20     2  codebook size N (1..256)
//       22 N*b*b  the codebook: N vectors of b * b bytes
//        .        one codeword number (a byte below N) per block: band by band, the blocks of the
//                 picture padded to whole blocks (the last row and column repeated) in raster
//                 order
// The decoder paints every block with its codeword and cuts the picture to rows x cols.
#include "codecs/vq.h"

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

constexpr char kMagic[3] = {'v', 'q', 1};
constexpr int kMaxSide = 8;
constexpr int kMaxCodewords = 256;
constexpr int kTrainingRounds = 12;

// Blocks of a picture padded to whole blocks, band by band, in raster order.
struct BlockGrid {
  size_t side, blockRows, blockCols, bands;
  size_t perBand() const { return blockRows * blockCols; }
  size_t count() const { return perBand() * bands; }
  size_t dimension() const { return side * side; }
};

BlockGrid gridOf(const daxo::CodecPicture& picture, int side) {
  const size_t b = static_cast<size_t>(side);
  return BlockGrid{b, daxo::wholeBlocks(picture.rows, b) / b, daxo::wholeBlocks(picture.cols, b) / b, picture.bands};
}

size_t nearest(const unsigned char* vector, const double* codebook, size_t codewords, size_t dimension) {
  size_t best = 0;
  double bestDistance = INFINITY;
  for (size_t j = 0; j < codewords; ++j) {
    double distance = 0;
    for (size_t i = 0; i < dimension && distance < bestDistance; ++i) {
      const double d = vector[i] - codebook[j * dimension + i];
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = j;
    }
  }
  return best;
}

int encode(Image* image, const char* path, int side, int codewords) {
  const char* who = "compressVQ";
  if (!daxo::encodableBytes(image, who)) return -1;
  if (side < 1 || side > kMaxSide) {
    reportError_DAXO(who, "block side %d is not between 1 and %d\n", side, kMaxSide);
    return -1;
  }
  if (codewords < 1 || codewords > kMaxCodewords) {
    reportError_DAXO(who, "%d codewords: a codebook holds 1 to %d\n", codewords, kMaxCodewords);
    return -1;
  }
  const daxo::CodecPicture picture = daxo::codecPictureOf(image);
  if (!daxo::checkPaddedRaster(who, picture, static_cast<uint32_t>(side), 8)) return -1;
  const BlockGrid grid = gridOf(picture, side);
  const size_t paddedRows = grid.blockRows * grid.side, paddedCols = grid.blockCols * grid.side;
  const size_t dimension = grid.dimension(), count = grid.count();
  const size_t words = std::min(static_cast<size_t>(codewords), count);
  Scratch<double> plane(paddedRows * paddedCols);
  Scratch<unsigned char> vectors(count * dimension);
  Scratch<double> codebook(words * dimension), sums(words * dimension);
  Scratch<uint32_t> members(words);
  Scratch<uint8_t> assigned(count);
  if (!plane.ok() || !vectors.ok() || !codebook.ok() || !sums.ok() || !members.ok() || !assigned.ok()) {
    reportError_DAXO(who, "not enough memory to train the codebook\n");
    return -1;
  }
  for (uint32_t k = 0; k < picture.bands; ++k) {
    daxo::fillPaddedBand(image, k, paddedRows, paddedCols, plane.get());
    for (size_t br = 0; br < grid.blockRows; ++br)
      for (size_t bc = 0; bc < grid.blockCols; ++bc) {
        unsigned char* vector = &vectors[((k * grid.perBand()) + br * grid.blockCols + bc) * dimension];
        for (size_t y = 0; y < grid.side; ++y)
          for (size_t x = 0; x < grid.side; ++x)
            vector[y * grid.side + x] =
                static_cast<unsigned char>(plane[(br * grid.side + y) * paddedCols + bc * grid.side + x]);
      }
  }
  // k-means from the blocks farthest apart: the first block, then each time the block farthest
  // from the codewords chosen so far (so a picture of at most N distinct blocks is kept exactly).
  // A codeword that attracts no block keeps its place.
  Scratch<double> distance(count);
  if (!distance.ok()) {
    reportError_DAXO(who, "not enough memory to train the codebook\n");
    return -1;
  }
  for (size_t n = 0; n < count; ++n) distance[n] = INFINITY;
  size_t chosen = 0;
  for (size_t j = 0; j < words; ++j) {
    for (size_t i = 0; i < dimension; ++i) codebook[j * dimension + i] = vectors[chosen * dimension + i];
    size_t farthest = 0;
    for (size_t n = 0; n < count; ++n) {
      double d = 0;
      for (size_t i = 0; i < dimension; ++i) {
        const double e = vectors[n * dimension + i] - codebook[j * dimension + i];
        d += e * e;
      }
      distance[n] = std::min(distance[n], d);
      if (distance[n] > distance[farthest]) farthest = n;
    }
    chosen = farthest;
  }
  for (int round = 0; round < kTrainingRounds; ++round) {
    bool moved = false;
    for (size_t n = 0; n < count; ++n) {
      const auto j = static_cast<uint8_t>(nearest(&vectors[n * dimension], codebook.get(), words, dimension));
      moved |= round == 0 || assigned[n] != j;
      assigned[n] = j;
    }
    if (!moved) break;
    for (size_t i = 0; i < words * dimension; ++i) sums[i] = 0;
    for (size_t j = 0; j < words; ++j) members[j] = 0;
    for (size_t n = 0; n < count; ++n) {
      ++members[assigned[n]];
      for (size_t i = 0; i < dimension; ++i) sums[assigned[n] * dimension + i] += vectors[n * dimension + i];
    }
    for (size_t j = 0; j < words; ++j)
      if (members[j] != 0)
        for (size_t i = 0; i < dimension; ++i) codebook[j * dimension + i] = sums[j * dimension + i] / members[j];
  }
  // The stored codebook is rounded to bytes; blocks are matched against what the decoder sees.
  for (size_t i = 0; i < words * dimension; ++i) codebook[i] = std::round(codebook[i]);

  FILE* file = daxo::createCodecFile(who, path);
  if (file == nullptr) return -1;
  daxo::StreamWriter out(file);
  out.bytes(kMagic, sizeof kMagic);
  daxo::writeCodecPicture(out, picture);
  out.u8(static_cast<uint8_t>(side));
  out.be16(static_cast<uint16_t>(words));
  for (size_t i = 0; i < words * dimension; ++i) out.u8(static_cast<uint8_t>(codebook[i]));
  for (size_t n = 0; n < count && out.ok(); ++n)
    out.u8(static_cast<uint8_t>(nearest(&vectors[n * dimension], codebook.get(), words, dimension)));
  return daxo::closeCodecFile(who, path, file, out.ok()) ? 0 : -1;
}

}  // namespace

int compressVQ(Image* image, const char* path, int side, int codewords) {
  return daxo::consumed(image, encode(image, path, side, codewords));
}

Image* decompressVQ(FILE* stream) {
  const char* who = "decompressVQ";
  daxo::StreamReader in(stream);
  daxo::CodecPicture picture;
  if (!daxo::readCodecMagic(in, who, kMagic, sizeof kMagic) || !daxo::readCodecPicture(in, who, &picture))
    return nullptr;
  const int side = in.u8();
  const int words = in.be16();
  if (!in.ok()) {
    reportError_DAXO(who, "the stream ends inside its header\n");
    return nullptr;
  }
  if (side < 1 || side > kMaxSide) {
    reportError_DAXO(who, "block side %d is not between 1 and %d\n", side, kMaxSide);
    return nullptr;
  }
  if (words < 1 || words > kMaxCodewords) {
    reportError_DAXO(who, "%d codewords: a codebook holds 1 to %d\n", words, kMaxCodewords);
    return nullptr;
  }
  if (!daxo::checkPaddedRaster(who, picture, static_cast<uint32_t>(side), 1)) return nullptr;
  const BlockGrid grid = gridOf(picture, side);
  const size_t dimension = grid.dimension();
  if (!daxo::fileHolds(who, "the VQ stream", stream, static_cast<uint64_t>(words) * dimension + grid.count()))
    return nullptr;
  unsigned char codebook[kMaxCodewords * kMaxSide * kMaxSide];
  if (!in.bytes(codebook, static_cast<size_t>(words) * dimension)) {
    reportError_DAXO(who, "the stream ends inside its codebook\n");
    return nullptr;
  }
  Image* image = new_Image(VQ, static_cast<int>(picture.colorSpace), static_cast<int>(picture.bands), picture.rows,
                           picture.cols, DAXO_BYTE, REAL);
  if (image == nullptr) return nullptr;
  for (uint32_t k = 0; k < picture.bands; ++k)
    for (size_t br = 0; br < grid.blockRows; ++br)
      for (size_t bc = 0; bc < grid.blockCols; ++bc) {
        const int word = in.u8();
        if (!in.ok() || word >= words) {
          if (in.ok())
            reportError_DAXO(who, "block of band %u names codeword %d of a codebook of %d\n", k, word, words);
          else
            reportError_DAXO(who, "the stream ends inside the codeword numbers of band %u\n", k);
          delete_Image(image);
          return nullptr;
        }
        const unsigned char* vector = &codebook[static_cast<size_t>(word) * dimension];
        for (size_t y = 0; y < grid.side; ++y) {
          const size_t r = br * grid.side + y;
          if (r >= picture.rows) break;
          uint8_t* row = elementRow<uint8_t>(image->image_ptr[k], static_cast<uint32_t>(r));
          for (size_t x = 0; x < grid.side && bc * grid.side + x < picture.cols; ++x)
            row[bc * grid.side + x] = vector[y * grid.side + x];
        }
      }
  return image;
}

namespace daxo {
namespace {
int encodeVQ(Image* image, const char* path, const CodecOptions& o) {
  return compressVQ(image, path, optionOr(o.block, 4), 256);
}
}  // namespace

constexpr MagicRule kVqMagic[] = {{.order = 6, .lead = "vq"}};
extern const FormatModule kVqFormat{.name = "ZUM/VQ", .shortExtension = "vq", .magic = kVqMagic,
                                    .write = writeCodecAsPnm, .setup = setupCodecAsPnm, .decoder = decompressVQ,
                                    .encoder = encodeVQ};
}  // namespace daxo
