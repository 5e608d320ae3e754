// Block transform speed on a 512 x 512 float picture for several block sizes: the cosine
// transform costs O(B) a pixel (separable passes), Walsh-Hadamard and Fourier O(log B). The
// progress lines the transforms print are sent to /dev/null while they run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "daxo_internal.h"

namespace {

constexpr uint32_t kSide = 512;

Image* floatPicture() {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, kSide, kSide, DAXO_FLOAT, REAL);
  for (uint32_t r = 0; r < kSide; ++r)
    for (uint32_t c = 0; c < kSide; ++c)
      elementRow<float>(image->image_ptr[0], r)[c] = static_cast<float>((r * 7 + c * 3) % 256);
  return image;
}

// Runs body with the standard output pointed at /dev/null.
template <typename Body>
void silently(Body&& body) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  body();
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
}

void BM_Cosine(benchmark::State& state) {
  const int B = static_cast<int>(state.range(0));
  Image* image = floatPicture();
  for (auto _ : state) {
    dct_transform(image, B);
    idct_transform(image, B);
  }
  delete_Image(image);
}
BENCHMARK(BM_Cosine)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_WalshHadamard(benchmark::State& state) {
  const int B = static_cast<int>(state.range(0));
  Image* image = floatPicture();
  for (auto _ : state)
    silently([&] {
      walshHadamard_Image(image, WHT_FORWARD_WALSH, B);
      walshHadamard_Image(image, WHT_INVERSE_WALSH, B);
    });
  delete_Image(image);
}
BENCHMARK(BM_WalshHadamard)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_Fourier(benchmark::State& state) {
  const int B = static_cast<int>(state.range(0));
  Image* image = floatPicture();
  setQuiet_DAXO();  // the inverse's notice on each band
  for (auto _ : state)
    silently([&] {
      image = fft_transform(image, B);
      inverse_fft(image, B);
    });
  delete_Image(image);
  setVerbose_DAXO();
}
BENCHMARK(BM_Fourier)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
