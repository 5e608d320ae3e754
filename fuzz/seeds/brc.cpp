// BRC seeds: every plane, the top four, none; one and three bands; rows longer than 255 pixels.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "all.brc", [](const char* p) { return compressBRC(seeds::shaded(1, 6, 9), p, 255); });
  seeds::encodeSeed(folder, "top.brc", [](const char* p) { return compressBRC(seeds::shaded(3, 4, 8), p, 0xF0); });
  seeds::encodeSeed(folder, "none.brc", [](const char* p) { return compressBRC(seeds::shaded(1, 3, 3), p, 0); });
  seeds::encodeSeed(folder, "long.brc", [](const char* p) { return compressBRC(seeds::shaded(1, 2, 300), p, 0x81); });
  return 0;
}
