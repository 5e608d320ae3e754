// ZVL seeds: one pixel, a constant run (strings defined by their own codes), shaded pictures of
// one and three bands, and a ramp whose codes grow to 10 bits.
#include <cstring>

#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "pixel.zvl", [](const char* p) { return compressZVL(seeds::shaded(1, 1, 1), p); });
  seeds::encodeSeed(folder, "run.zvl", [](const char* p) {
    Image* image = seeds::shaded(1, 4, 10);
    std::memset(image->image_ptr[0]->real_rows[0], 7, 40);
    return compressZVL(image, p);
  });
  seeds::encodeSeed(folder, "gray.zvl", [](const char* p) { return compressZVL(seeds::shaded(1, 9, 11), p); });
  seeds::encodeSeed(folder, "rgb.zvl", [](const char* p) { return compressZVL(seeds::shaded(3, 6, 6), p); });
  seeds::encodeSeed(folder, "ramp.zvl", [](const char* p) {
    Image* image = seeds::shaded(1, 1, 300);
    for (int i = 0; i < 300; ++i) image->image_ptr[0]->real_rows[0][i] = static_cast<unsigned char>(i);
    return compressZVL(image, p);
  });
  return 0;
}
