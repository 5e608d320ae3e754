// GLR seeds: tolerances 1, 5 and 30, one and three bands, runs short and long.
#include "codec_seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  seeds::encodeSeed(folder, "t1.glr", [](const char* p) { return compressGLR(seeds::shaded(1, 6, 9), p, 1); });
  seeds::encodeSeed(folder, "t5.glr", [](const char* p) { return compressGLR(seeds::shaded(1, 8, 8), p, 5); });
  seeds::encodeSeed(folder, "rgb-t30.glr", [](const char* p) { return compressGLR(seeds::shaded(3, 5, 40), p, 30); });
  return 0;
}
