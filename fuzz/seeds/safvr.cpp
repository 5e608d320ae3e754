// SAFVR seeds: gray and colour files of the size the identification accepts, and a short one.
#include <string>

#include "seeds.h"

namespace {

using seeds::Bytes;

Bytes safvr(unsigned isColor, unsigned cols, unsigned rows, unsigned pixels) {
  Bytes b;
  for (unsigned word : {1u, isColor, 0u, cols, rows})
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<unsigned char>(word >> shift));
  b.resize(24, 0);
  for (unsigned i = 0; i < pixels; ++i) b.push_back(static_cast<unsigned char>(i * 23 % 251));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  seeds::write(folder, "gray", safvr(0, 4, 2, 8));
  seeds::write(folder, "colour", safvr(1, 16, 8, 16 * 8 * 3));
  seeds::write(folder, "short", safvr(0, 5, 5, 7));
  return 0;
}
