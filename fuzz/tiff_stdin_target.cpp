// The TIFF reader on the standard input, which it reads by its descriptor (the dispatcher
// refuses TIFF there, so the target calls the reader itself).
#include <cstddef>
#include <cstdint>

#include "daxo_internal.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialise("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::writeInput(data, size);
  fuzz::feedStandardInput();
  const fuzz::OpenDescriptors before;
  Image* image = nullptr;
  fuzz::intercepted([&] { image = tifftodaxo("Standard Input", 0); });
  if (image != nullptr) {
    fuzz::checkImage(image, "tifftodaxo");
    delete_Image(image);
  }
  before.check("tifftodaxo");
  return 0;
}
