// The codec table of daxoconv.
#include "codecs.h"

namespace daxoconv {
namespace {

// An option's value, or the codec's default when it was not given.
int orDefault(int value, int fallback) { return value >= 0 ? value : fallback; }

// The zonal codecs use the cosine transform; the other transforms are there for their dialogues.
constexpr int kCosine = 2;

int encodeZON(Image* image, const char* path, const Options& o) {
  const int block = orDefault(o.block, 8);
  return compressZON(image, path, kCosine, block, block / 2);  // the low eighth of the frequencies
}
int encodeZON2(Image* image, const char* path, const Options& o) {
  return compressZON2(image, path, kCosine, orDefault(o.block, 8), 8.0);
}
int encodeBTC(Image* image, const char* path, const Options& o) { return compressBTC(image, path, orDefault(o.block, 4)); }
int encodeBTC2(Image* image, const char* path, const Options& o) { return compressBTC2(image, path, orDefault(o.block, 4)); }
int encodeBTC3(Image* image, const char* path, const Options& o) { return compressBTC3(image, path, orDefault(o.block, 4)); }
int encodeGLR(Image* image, const char* path, const Options& o) { return compressGLR(image, path, orDefault(o.tolerance, 5)); }
// All eight planes by default: the picture comes back exactly.
int encodeBRC(Image* image, const char* path, const Options& o) { return compressBRC(image, path, orDefault(o.planes, 255)); }
int encodeHUF(Image* image, const char* path, const Options&) { return compressHUF(image, path); }
int encodeZVL(Image* image, const char* path, const Options&) { return compressZVL(image, path); }
// Predicting from the reconstructed values (method 2) with 4-bit codes that chain; the
// quantisers of method 3 always clip.
int encodeDPC(Image* image, const char* path, const Options& o) {
  const int method = orDefault(o.method, 2);
  const int clip = method == 3 ? 1 : orDefault(o.clip, 0);
  return compressDPC(image, path, o.rho >= 0 ? o.rho : 0.9, orDefault(o.bits, 4), clip, orDefault(o.vertical, 0),
                     method, o.sigma >= 0 ? o.sigma : 10.0);
}
int encodeVQ(Image* image, const char* path, const Options& o) { return compressVQ(image, path, orDefault(o.block, 4), 256); }
int encodeFRA(Image* image, const char* path, const Options& o) { return compressFRA(image, path, orDefault(o.block, 4)); }

// The names --codec accepts, with the format each makes; a codec whose encoder is not part of
// this build has none.
constexpr Codec kCodecs[] = {
    {"btc", BTC, encodeBTC}, {"btc2", BTC2, encodeBTC2}, {"btc3", BTC3, encodeBTC3}, {"glr", GLR, encodeGLR},
    {"brc", BRC, encodeBRC}, {"huf", HUF, encodeHUF},    {"zvl", ZVL, encodeZVL},    {"dpc", DPC, encodeDPC},
    {"zon", ZON, encodeZON}, {"zon2", ZON2, encodeZON2}, {"vq", VQ, encodeVQ},    {"fra", FRA, encodeFRA},
};

}  // namespace

const Codec* findCodec(const std::string& name) {
  for (const Codec& codec : kCodecs)
    if (name == codec.name) return &codec;
  return nullptr;
}

std::string codecNames() {
  std::string names;
  for (const Codec& codec : kCodecs) {
    if (!names.empty()) names += '|';
    names += codec.name;
  }
  return names;
}

}  // namespace daxoconv
