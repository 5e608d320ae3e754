// The HUF codec. Each band is coded on its own with a Huffman tree built from its histogram by a
// fixed sequence of linear scans, so that the encoder and the decoder build the same tree.
//
// Stream (numbers 32-bit little-endian): "huf", rows, cols, bands, then per band its record:
// pixels coded so far including this band, n (distinct values), n pairs (value byte, count) in
// increasing value order, and the pixels' codes packed most significant bit first, the last
// byte filled with zero bits. A band of a single value has no code bits at all.
#include "codecs/huf.h"

#include <cstring>

#include "core/messages.h"
#include "core/bitio.h"
#include "codecs/byte_codecs.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

constexpr char kMagic[3] = {'h', 'u', 'f'};
constexpr int kLeaves = 256;
constexpr int kNodes = 513;
constexpr int kNone = -1;
constexpr const char* kWriteFailed = "cannot write the HUF stream\n";

struct Node {
  uint32_t count;
  int parent, left, right;
};

// The code tree of one band: leaves 0..255 are the byte values, nodes from 256 on the merges.
struct Tree {
  Node nodes[kNodes];
  int root;

  void clear() {
    for (Node& node : nodes) node = Node{0, kNone, kNone, kNone};
    root = kNone;
  }

  // Merges the two smallest free nodes until one is left. On equal counts the node found first
  // in index order keeps its place, which fixes every tie the same way on both sides.
  void build() {
    for (int n = kLeaves; n < kNodes; ++n) {
      int m1 = kNone, m2 = kNone;
      for (int i = 0; i < n; ++i) {
        const Node& node = nodes[i];
        if (node.count == 0 || node.parent != kNone) continue;
        if (m1 == kNone || node.count < nodes[m1].count) {
          if (m2 == kNone || (m1 != kNone && nodes[m1].count < nodes[m2].count)) m2 = m1;
          m1 = i;
        } else if (m2 == kNone || node.count < nodes[m2].count) {
          m2 = i;
        }
      }
      if (m2 == kNone) {
        root = m1;
        return;
      }
      nodes[n] = Node{nodes[m1].count + nodes[m2].count, kNone, m1, m2};
      nodes[m1].parent = nodes[m2].parent = n;
    }
  }
};

struct Code {
  uint32_t bits[8];  // at most 255 bits, the first step in the top bit of bits[0]
  int length;
};

// The path from the root to leaf: 0 for a left step, 1 for a right one.
Code codeOf(const Tree& tree, int leaf) {
  bool steps[kLeaves];
  int length = 0;
  for (int node = leaf; tree.nodes[node].parent != kNone; node = tree.nodes[node].parent)
    steps[length++] = tree.nodes[tree.nodes[node].parent].right == node;
  Code code{{}, length};
  for (int i = 0; i < length; ++i)
    if (steps[length - 1 - i]) code.bits[i / 32] |= 1u << (31 - i % 32);
  return code;
}

bool putToOutput(void* context, unsigned char byte) {
  auto* out = static_cast<daxo::CodecOutput*>(context);
  out->byte(byte, kWriteFailed);
  return out->ok();
}

int encode(Image* image, const char* path) {
  const char* who = "compressHUF";
  if (!daxo::encodableImage(image, who)) return -1;
  const daxo::BytePlanes planes(image, who);
  if (!planes.ok()) return -1;
  daxo::CodecOutput out;
  if (!out.create(path, "w+b")) {
    std::fputs("\n\nError opening the file\n", stdout);
    return -1;
  }
  const uint32_t rows = planes.rows(), cols = planes.cols();
  const size_t count = static_cast<size_t>(rows) * cols;
  for (char c : kMagic) out.byte(static_cast<unsigned char>(c), kWriteFailed);
  out.le32(static_cast<int32_t>(rows), kWriteFailed);
  out.le32(static_cast<int32_t>(cols), kWriteFailed);
  out.le32(static_cast<int32_t>(planes.bands()), kWriteFailed);
  daxo::Scratch<Tree> treeHolder(1);
  Tree* const tree = treeHolder.get();
  daxo::Scratch<Code> codes(kLeaves);
  if (!treeHolder.ok() || !codes.ok()) {
    reportError_DAXO(who, "Unable to allocate memory.\n");
    return -1;
  }
  for (uint32_t k = 0; k < planes.bands() && out.ok(); ++k) {
    const unsigned char* plane = planes.band(k);
    uint32_t histogram[kLeaves] = {};
    for (size_t i = 0; i < count; ++i) ++histogram[plane[i]];
    int present = 0;
    for (uint32_t h : histogram) present += h != 0;
    out.le32(static_cast<int32_t>(static_cast<uint32_t>((k + 1) * count)), kWriteFailed);
    out.le32(present, kWriteFailed);
    tree->clear();
    for (int v = 0; v < kLeaves; ++v) {
      tree->nodes[v].count = histogram[v];
      if (histogram[v] == 0) continue;
      out.byte(static_cast<unsigned char>(v), kWriteFailed);
      out.le32(static_cast<int32_t>(histogram[v]), kWriteFailed);
    }
    tree->build();
    for (int v = 0; v < kLeaves; ++v)
      if (histogram[v] != 0) codes[v] = codeOf(*tree, v);
    daxo::BitWriter bits(daxo::ByteSink{putToOutput, &out}, daxo::BitOrder::MsbFirst);
    for (size_t i = 0; i < count && out.ok(); ++i) {
      const Code& code = codes[plane[i]];
      for (int word = 0, left = code.length; left > 0; ++word, left -= 32) {
        const int n = left < 32 ? left : 32;
        bits.put(code.bits[word] >> (32 - n), n);
      }
    }
    bits.flush();
  }
  if (!out.close(who)) return -1;
  daxo::reportCompression(path, static_cast<uint64_t>(planes.bands()) * cols * rows, "\nCompression ratio 1 : %f\n");
  return 0;
}

}  // namespace

int compressHUF(Image* image, const char* path) {
  return daxo::consumed(image, encode(image, path));
}

Image* decompressFileHUF(const char* path) {
  return daxo::decodeRunFile(path, decompressHUF);
}

Image* decompressHUF(FILE* stream) {
  const char* who = "decompressHUF";
  if (!daxo::streamGiven(who, stream)) return nullptr;
  daxo::StreamReader in(stream);
  daxo::PictureSize size;
  if (!daxo::readPictureSize(in, who, kMagic, sizeof kMagic, "\n\n\t\tInvalid File format\n", &size)) return nullptr;
  const int32_t rows = size.rows, cols = size.cols, bands = size.bands;
  // Every band record holds at least its pixel count and its number of values.
  if (!daxo::fileHolds(who, "the HUF stream", stream, static_cast<uint64_t>(bands) * 8)) return nullptr;
  daxo::Scratch<Tree> treeHolder(1);
  Tree* const tree = treeHolder.get();
  if (!treeHolder.ok()) {
    reportError_DAXO(who, "Unable to allocate memory.\n");
    return nullptr;
  }
  Image* image = daxo::newDecodedImage(bands, rows, cols);
  if (image == nullptr) return nullptr;
  const uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
  auto refuse = [&](const char* text, uint32_t band) {
    reportError_DAXO(who, "band %u: %s\n", band, text);
    delete_Image(image);
    return nullptr;
  };
  for (uint32_t k = 0; k < image->bands; ++k) {
    in.le32();  // pixels coded so far: not needed
    const uint32_t present = in.le32();
    if (!in.ok()) return refuse("the stream ends inside the band's record", k);
    if (present > kLeaves) return refuse("more than 256 distinct values", k);
    tree->clear();
    for (uint32_t i = 0; i < present; ++i) {
      const uint8_t value = in.u8();
      tree->nodes[value].count = in.le32();
    }
    if (!in.ok()) return refuse("the stream ends inside the band's histogram", k);
    uint64_t total = 0;
    for (int v = 0; v < kLeaves; ++v) total += tree->nodes[v].count;
    if (total != count) return refuse("the counts of the values do not add up to rows x cols", k);
    tree->build();
    unsigned char* plane = image->image_ptr[k]->real_rows[0];
    daxo::BitReader bits(daxo::ByteSource::of(stream));
    for (uint64_t i = 0; i < count; ++i) {
      int node = tree->root;
      while (tree->nodes[node].left != kNone) {
        uint32_t bit = 0;
        if (!bits.get(1, &bit)) return refuse("the stream ends inside the code bits", k);
        node = bit != 0 ? tree->nodes[node].right : tree->nodes[node].left;
      }
      plane[i] = static_cast<unsigned char>(node);
    }
  }
  image->image_format = HUF;
  return image;
}

namespace daxo {
namespace {
int encodeHUF(Image* image, const char* path, const CodecOptions&) { return compressHUF(image, path); }
}  // namespace

constexpr MagicRule kHufMagic[] = {{.order = 14, .lead = "huf"}};
constexpr const char* kHufExtensions[] = {"huf"};
extern const FormatModule kHufFormat{.name = "ZUM/HUF", .shortExtension = "huf", .magic = kHufMagic,
                                     .extensions = kHufExtensions, .write = writeCodecAsPnm,
                                     .setup = setupCodecAsPnm, .decoder = decompressHUF, .encoder = encodeHUF};
}  // namespace daxo
