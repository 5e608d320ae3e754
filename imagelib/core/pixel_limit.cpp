// The library's pixel limit: how many samples a reader may allocate for one picture.
#include "core/pixel_limit.h"

namespace {

// 2^28 samples: a 16384 x 16384 gray picture or a 9459 x 9459 colour one, 256 MB as bytes.
constexpr uint64_t kDefaultPixelLimit = uint64_t{1} << 28;
uint64_t pixelLimit = kDefaultPixelLimit;

}  // namespace

uint64_t setPixelLimit_DAXO(uint64_t samples) {
  const uint64_t previous = pixelLimit;
  pixelLimit = samples != 0 ? samples : kDefaultPixelLimit;
  return previous;
}

uint64_t pixelLimit_DAXO() { return pixelLimit; }
