// ZON2 seeds: every transform, block sizes 2 to 8, thresholds that keep little and everything,
// one and three bands, sizes that are and are not whole blocks.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  const double thresholds[] = {0, 100.0, 4.0, 2.0, 2.0};
  for (int choice = 1; choice <= 4; ++choice) {
    const std::string kind = std::to_string(choice);
    seeds::encodeSeed(folder, "t" + kind + "-b4.zon2", [&](const char* p) {
      return compressZON2(seeds::shaded(1, 8, 8), p, choice, 4, thresholds[choice]);
    });
    seeds::encodeSeed(folder, "t" + kind + "-b2-all-odd.zon2",
                      [&](const char* p) { return compressZON2(seeds::shaded(1, 5, 3), p, choice, 2, 0.0); });
  }
  seeds::encodeSeed(folder, "rgb-b8.zon2",
                    [](const char* p) { return compressZON2(seeds::shaded(3, 8, 8), p, 2, 8, 4.0); });
  return 0;
}
