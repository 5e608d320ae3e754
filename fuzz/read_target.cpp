// A reader target: each input is read by read_Image from the source DAXO_FUZZ_SOURCE names (file,
// standardInputFile or standardInputPipe; see harness.h). fuzz/CMakeLists.txt compiles this file
// once per target, with DAXO_FUZZ_SUFFIX the temporary file's extension.
#include <cstddef>
#include <cstdint>

#include "harness.h"

#ifndef DAXO_FUZZ_SUFFIX
#define DAXO_FUZZ_SUFFIX ""
#endif
#ifndef DAXO_FUZZ_SOURCE
#define DAXO_FUZZ_SOURCE file
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialise(DAXO_FUZZ_SUFFIX);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::readOnce(data, size, fuzz::Source::DAXO_FUZZ_SOURCE);
  return 0;
}
