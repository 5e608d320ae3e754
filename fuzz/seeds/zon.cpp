// ZON seeds: every transform, block sizes 2 to 8, small and whole zones, one and three bands,
// sizes that are and are not whole blocks.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  for (int choice = 1; choice <= 4; ++choice) {
    const std::string kind = std::to_string(choice);
    seeds::encodeSeed(folder, "t" + kind + "-b4-z3.zon",
                      [&](const char* p) { return compressZON(seeds::shaded(1, 8, 8), p, choice, 4, 3); });
    seeds::encodeSeed(folder, "t" + kind + "-b2-z1-odd.zon",
                      [&](const char* p) { return compressZON(seeds::shaded(1, 5, 3), p, choice, 2, 1); });
  }
  seeds::encodeSeed(folder, "rgb-b8-z15.zon",
                    [](const char* p) { return compressZON(seeds::shaded(3, 8, 8), p, 2, 8, 15); });
  return 0;
}
