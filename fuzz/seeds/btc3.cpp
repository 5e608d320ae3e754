// BTC3 seeds: block sizes 1 to 5, one and three bands, sizes that are and are not whole blocks,
// flat and sharp blocks (small and wide prediction errors).
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "b4.btc3", [](const char* p) { return compressBTC3(seeds::shaded(1, 8, 8), p, 4); });
  seeds::encodeSeed(folder, "b3-odd.btc3", [](const char* p) { return compressBTC3(seeds::shaded(1, 7, 10), p, 3); });
  seeds::encodeSeed(folder, "b1.btc3", [](const char* p) { return compressBTC3(seeds::shaded(1, 3, 4), p, 1); });
  seeds::encodeSeed(folder, "rgb-b5.btc3", [](const char* p) { return compressBTC3(seeds::shaded(3, 10, 10), p, 5); });
  return 0;
}
