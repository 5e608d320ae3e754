// A transform that runs out of memory stops before it touches the image: it reports, returns
// null and leaves the image as it was, whatever step failed. The child process of each case
// lowers its address-space limit just above what it already uses.
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

#include "pictures.h"

namespace {

using namespace transforms_test;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow memory defeats an address-space limit
#else
constexpr bool kSanitized = false;
#endif

// Lets the process grow by margin bytes from what it maps now.
bool limitAddressSpace(size_t margin) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  if (!(statm >> pages)) return false;
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = pages * 4096 + margin;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

struct Case {
  const char* name;
  std::function<Image*(Image*)> transform;
};

TEST(TransformsDeathTest, RunningOutOfMemoryLeavesTheImageUnchanged) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
  // A 1024 x 1024 byte picture: its float copy (4 MB) or complex result (8 MB) does not fit
  // in the 3 MB left, the small working buffers do.
  const Case cases[] = {
      {"Cosine", [](Image* image) { return dct_transform(image, 8); }},
      {"WalshHadamard", [](Image* image) { return walshHadamard_Image(image, WHT_FORWARD_HADAMARD, 8); }},
      {"Fourier", [](Image* image) { return fft_transform(image, 8); }},
      {"InverseFourier", [](Image* image) { return inverse_fft(image, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          setQuiet_DAXO();
          Image* image = picture(1, 1024, 1024, DAXO_BYTE, busy);
          Image* original = duplicate_Image(image);
          if (!limitAddressSpace(3u << 20)) std::_Exit(2);
          if (c.transform(image) != nullptr) std::_Exit(3);
          const Matrix* band = image->image_ptr[0];
          if (band->data_type != DAXO_BYTE || band->data_format != REAL || band->rows != 1024) std::_Exit(4);
          if (largestDifference(image, original) != 0 || image->history != nullptr) std::_Exit(5);
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), "not enough memory|could not allocate the transformed image");
  }
}

}  // namespace
