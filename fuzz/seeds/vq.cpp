// VQ seeds: block sides 1 to 4, codebooks of 1 to 16 words, one and three bands, sizes that are
// and are not whole blocks.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "s2-n4.vq", [](const char* p) { return compressVQ(seeds::shaded(1, 8, 8), p, 2, 4); });
  seeds::encodeSeed(folder, "s1-n16.vq", [](const char* p) { return compressVQ(seeds::shaded(1, 4, 5), p, 1, 16); });
  seeds::encodeSeed(folder, "s4-n1-odd.vq", [](const char* p) { return compressVQ(seeds::shaded(1, 7, 9), p, 4, 1); });
  seeds::encodeSeed(folder, "rgb-s2-n8.vq", [](const char* p) { return compressVQ(seeds::shaded(3, 6, 6), p, 2, 8); });
  return 0;
}
