// HUF seeds: one and three bands, a band of a single value, shaded bands of many values.
#include <cstring>

#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "gray.huf", [](const char* p) { return compressHUF(seeds::shaded(1, 6, 9), p); });
  seeds::encodeSeed(folder, "rgb.huf", [](const char* p) { return compressHUF(seeds::shaded(3, 5, 7), p); });
  seeds::encodeSeed(folder, "flat.huf", [](const char* p) {
    Image* image = seeds::shaded(3, 3, 3);
    std::memset(image->image_ptr[1]->real_rows[0], 9, 9);
    return compressHUF(image, p);
  });
  return 0;
}
