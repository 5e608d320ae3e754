// Thinning speed on 2048 x 2048 pictures, thinned with inversion as the pipeline does it: dark
// strokes on a light ground. Each pass after the first visits only the row runs found by the
// first, so the time grows with the shape's area and the number of passes, not with the
// picture's size alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "polyga.h"

namespace {

constexpr uint32_t kSide = 2048;

enum class Scene { Rings, Strokes, Disc };

// Dark (0) where the scene has ink, light (255) elsewhere.
std::vector<unsigned char> drawScene(Scene scene) {
  std::vector<unsigned char> pixels(static_cast<size_t>(kSide) * kSide, 255);
  const double centre = kSide / 2.0;
  for (uint32_t r = 0; r < kSide; ++r)
    for (uint32_t c = 0; c < kSide; ++c) {
      const double d = std::hypot(r - centre, c - centre);
      bool ink = false;
      switch (scene) {
        case Scene::Rings: ink = d < 1000 && std::fmod(d, 40.0) < 12.0; break;  // 12 px rings every 40 px
        case Scene::Strokes: ink = (r % 64 < 6) || (c % 96 < 9) || ((r + c) % 150 < 5); break;
        case Scene::Disc: ink = d < 900; break;  // needs more passes than the limit allows
      }
      if (ink) pixels[static_cast<size_t>(r) * kSide + c] = 0;
    }
  return pixels;
}

// The report lines would drown the benchmark's table; they go to /dev/null while timing.
class QuietStdout {
 public:
  QuietStdout() {
    fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

void thinScene(benchmark::State& state, Scene scene) {
  const std::vector<unsigned char> pristine = drawScene(scene);
  Image* image = new_Image(PGM, GRAY_SCALE, 1, kSide, kSide, DAXO_BYTE, REAL);
  unsigned char* band = image->image_ptr[0]->real_rows[0];
  {
    QuietStdout quiet;
    for (auto _ : state) {
      state.PauseTiming();
      std::memcpy(band, pristine.data(), pristine.size());
      state.ResumeTiming();
      benchmark::DoNotOptimize(thin_Image(image, 1));
      benchmark::ClobberMemory();
    }
  }
  size_t skeleton = 0;
  for (size_t i = 0; i < pristine.size(); ++i) skeleton += band[i] == 0;
  state.counters["skeleton_px"] = static_cast<double>(skeleton);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
  delete_Image(image);
}

void BM_Thin2048Rings(benchmark::State& state) { thinScene(state, Scene::Rings); }
void BM_Thin2048Strokes(benchmark::State& state) { thinScene(state, Scene::Strokes); }
void BM_Thin2048Disc(benchmark::State& state) { thinScene(state, Scene::Disc); }

}  // namespace

BENCHMARK(BM_Thin2048Rings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thin2048Strokes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thin2048Disc)->Unit(benchmark::kMillisecond);
