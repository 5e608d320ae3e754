// DPC seeds: each method, with and without clipping, horizontal and vertical lines, one and
// three bands, and lines of a single pixel.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "m1-chain.dpc", [](const char* p) { return compressDPC(seeds::shaded(1, 5, 9), p, 0.9, 2, 0, 0, 1, 0); });
  seeds::encodeSeed(folder, "m2-clip.dpc", [](const char* p) { return compressDPC(seeds::shaded(3, 4, 10), p, 0.85, 4, 1, 0, 2, 0); });
  seeds::encodeSeed(folder, "m2-vertical.dpc", [](const char* p) { return compressDPC(seeds::shaded(1, 9, 4), p, 0.95, 3, 0, 1, 2, 0); });
  seeds::encodeSeed(folder, "m3-2bits.dpc", [](const char* p) { return compressDPC(seeds::shaded(1, 6, 8), p, 0.9, 2, 1, 0, 3, 12); });
  seeds::encodeSeed(folder, "m3-7bits.dpc", [](const char* p) { return compressDPC(seeds::shaded(3, 3, 12), p, 0.9, 7, 1, 1, 3, 4); });
  seeds::encodeSeed(folder, "column.dpc", [](const char* p) { return compressDPC(seeds::shaded(1, 6, 1), p, 0.9, 4, 1, 0, 2, 0); });
  return 0;
}
