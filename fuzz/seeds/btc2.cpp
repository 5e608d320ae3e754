// BTC2 seeds: block sizes 1 to 4, one and three bands, sizes that are and are not whole blocks.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "b4.btc2", [](const char* p) { return compressBTC2(seeds::shaded(1, 8, 8), p, 4); });
  seeds::encodeSeed(folder, "b3-odd.btc2", [](const char* p) { return compressBTC2(seeds::shaded(1, 7, 10), p, 3); });
  seeds::encodeSeed(folder, "b1.btc2", [](const char* p) { return compressBTC2(seeds::shaded(1, 3, 4), p, 1); });
  seeds::encodeSeed(folder, "rgb-b2.btc2", [](const char* p) { return compressBTC2(seeds::shaded(3, 6, 6), p, 2); });
  return 0;
}
