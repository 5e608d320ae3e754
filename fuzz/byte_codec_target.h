// A target for a codec with a stream decoder and a file decoder: each input is handed to the
// stream decoder from the first byte of an open file (as the ZUM reader hands over a compressed
// file's stream), then read again by the file decoder by its name. What comes back is checked
// whole and freed, and no descriptor may stay open. A target file is one line:
//   DAXO_BYTE_CODEC_FUZZ_TARGET(streamDecoder, fileDecoder)
#pragma once

#include "codec_target.h"

namespace fuzz {

inline void decodeFileOnce(Image* (*decoder)(const char*), const char* what, const uint8_t* data, size_t size) {
  const char* path = writeInput(data, size);
  const OpenDescriptors before;
  Image* image = nullptr;
  intercepted([&] { image = decoder(path); });
  if (image != nullptr) {
    checkImage(image, what);
    delete_Image(image);
  }
  before.check(what);
}

}  // namespace fuzz

#define DAXO_BYTE_CODEC_FUZZ_TARGET(streamDecoder, fileDecoder)             \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
    fuzz::initialise("");                                                   \
    return 0;                                                               \
  }                                                                         \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    fuzz::decodeOnce(streamDecoder, #streamDecoder, data, size);            \
    fuzz::decodeFileOnce(fileDecoder, #fileDecoder, data, size);            \
    return 0;                                                               \
  }
