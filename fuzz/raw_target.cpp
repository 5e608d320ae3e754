// The raw reader, its arguments taken from the input's first four bytes: byte 0 gives the band
// count (its low two bits, 0 to 3) and two flags (0x40: the rest is read by read_Image as a
// ".bin" file, whose size alone picks the dimensions; 0x80: one row more than the data hold, so
// that the size check refuses), byte 1 the colour order (-1 to 6), byte 2 the interleave (-1 to
// 3), byte 3 the columns (1 to 64); the rows follow from the length of the rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "daxo_internal.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialise(".bin");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int flags = data[0];
  const int bands = flags & 3;
  const int order = data[1] % 8 - 1;
  const int interleave = data[2] % 5 - 1;
  const int cols = data[3] % 64 + 1;
  const size_t length = size - 4;
  const char* path = fuzz::writeInput(data + 4, length);
  const fuzz::OpenDescriptors before;
  Image* image = nullptr;
  if (flags & 0x40) {
    fuzz::intercepted([&] { image = read_Image(path, 0); });
  } else {
    const int rows = static_cast<int>(length / static_cast<size_t>(cols * (bands == 0 ? 1 : bands))) + (flags & 0x80 ? 1 : 0);
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return 0;
    fuzz::intercepted([&] { image = bintodaxo(path, stream, bands, order, interleave, rows, cols, 0); });
    std::fclose(stream);
  }
  if (image != nullptr) {
    fuzz::checkImage(image, "raw reader");
    delete_Image(image);
  }
  before.check("raw reader");
  return 0;
}
