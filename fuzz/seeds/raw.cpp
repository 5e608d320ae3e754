// Raw seeds for the raw target: four argument bytes (bands and flags, colour order, interleave,
// columns; see raw_target.cpp) and the pixel bytes, for gray files and each interleave.
#include <string>

#include "seeds.h"

namespace {

using seeds::Bytes;

// The argument bytes of bands (and flags), a colour order, an interleave and the columns.
Bytes raw(unsigned char bands, int order, int interleave, int cols, unsigned bytes) {
  Bytes b = {bands, static_cast<unsigned char>(order + 1), static_cast<unsigned char>(interleave + 1),
             static_cast<unsigned char>(cols - 1)};
  for (unsigned i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(i * 41 % 253));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  seeds::write(folder, "gray", raw(1, 0, 0, 4, 4 * 3));
  seeds::write(folder, "interplane", raw(3, 0, 0, 3, 3 * 2 * 3));
  seeds::write(folder, "interline-bgr", raw(3, 5, 1, 5, 5 * 2 * 3));
  seeds::write(folder, "interpixel-grb", raw(3, 2, 2, 2, 2 * 4 * 3));
  seeds::write(folder, "known-size", raw(0x41, 0, 0, 1, 4096));
  return 0;
}
