// The SAFVR reader on every input (the identification takes a file for SAFVR only when its size
// fits its header, which few inputs do), and read_Image on those it does take.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "daxo_internal.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialise("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::writeInput(data, size);
  const fuzz::OpenDescriptors before;
  Image* image = nullptr;
  if (FILE* stream = std::fopen(path, "rb")) {
    fuzz::intercepted([&] { image = safvrtodaxo(path, stream, 0); });
    std::fclose(stream);
  }
  if (image != nullptr) {
    fuzz::checkImage(image, "safvrtodaxo");
    delete_Image(image);
    image = nullptr;
  }
  if (getFormat_DAXO(path) == SAFVR) {
    fuzz::intercepted([&] { image = read_Image(path, 0); });
    if (image != nullptr) {
      fuzz::checkImage(image, "read_Image");
      delete_Image(image);
    }
  }
  before.check("safvr reader");
  return 0;
}
