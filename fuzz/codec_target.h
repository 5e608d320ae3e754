// A codec stream target: each input is a file opened and handed to the codec's stream decoder
// from its first byte, as the ZUM reader hands over the stream after a compressed file's
// history; what comes back is checked whole and freed. A target file is one line:
//   DAXO_CODEC_FUZZ_TARGET(decoder)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "daxo_internal.h"
#include "harness.h"

namespace fuzz {

inline void decodeOnce(Image* (*decoder)(FILE*), const char* what, const uint8_t* data, size_t size) {
  const char* path = writeInput(data, size);
  const OpenDescriptors before;
  FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return;
  Image* image = nullptr;
  intercepted([&] { image = decoder(stream); });
  std::fclose(stream);
  if (image != nullptr) {
    checkImage(image, what);
    delete_Image(image);
  }
  before.check(what);
}

}  // namespace fuzz

#define DAXO_CODEC_FUZZ_TARGET(decoder)                                     \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
    fuzz::initialise("");                                                   \
    return 0;                                                               \
  }                                                                         \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    fuzz::decodeOnce(decoder, #decoder, data, size);                        \
    return 0;                                                               \
  }
