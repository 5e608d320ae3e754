// BTC seeds: block sizes 3 to 8, one and three bands, sizes that are and are not whole blocks.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "b4.btc", [](const char* p) { return compressBTC(seeds::shaded(1, 8, 8), p, 4); });
  seeds::encodeSeed(folder, "b3-odd.btc", [](const char* p) { return compressBTC(seeds::shaded(1, 7, 10), p, 3); });
  seeds::encodeSeed(folder, "b5.btc", [](const char* p) { return compressBTC(seeds::shaded(1, 10, 5), p, 5); });
  seeds::encodeSeed(folder, "rgb-b8.btc", [](const char* p) { return compressBTC(seeds::shaded(3, 8, 16), p, 8); });
  return 0;
}
