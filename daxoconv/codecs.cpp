// The codec table of daxoconv.
#include "codecs.h"

namespace daxoconv {
namespace {

// The names --codec accepts, with the format each makes; a codec whose encoder is not part of
// this build has none.
constexpr Codec kCodecs[] = {
    {"btc", BTC, nullptr},   {"btc2", BTC2, nullptr}, {"btc3", BTC3, nullptr}, {"glr", GLR, nullptr},
    {"brc", BRC, nullptr},   {"huf", HUF, nullptr},   {"zvl", ZVL, nullptr},   {"dpc", DPC, nullptr},
    {"zon", ZON, nullptr},   {"zon2", ZON2, nullptr}, {"vq", VQ, nullptr},     {"fra", FRA, nullptr},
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
