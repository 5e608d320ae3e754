// FRA seeds: range blocks of 2 and 4, one and three bands, sizes that are and are not whole
// range blocks.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "r2.fra", [](const char* p) { return compressFRA(seeds::shaded(1, 8, 8), p, 2); });
  seeds::encodeSeed(folder, "r4-odd.fra", [](const char* p) { return compressFRA(seeds::shaded(1, 9, 11), p, 4); });
  seeds::encodeSeed(folder, "rgb-r2.fra", [](const char* p) { return compressFRA(seeds::shaded(3, 6, 6), p, 2); });
  return 0;
}
