// The genetic search against the exact optimum. Each case runs the default search (500
// generations, population 200) with ten seeds on one generated outline and k, and the exact
// optimum once; its counters are the best and the median ISE found divided by the optimum, the
// search's mean time per run and the exact optimum's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "closed_curve.h"
#include "search.h"
#include "search_bench_support.h"

namespace {

constexpr int kPopulation = 200;
constexpr int kGenerations = 500;
constexpr int kSeeds = 10;
constexpr int kSamples = 40000;  // angles round each generated outline

// A wavy blob, a five-pointed star with rounded notches, and a larger blob of about 600 entries.
const std::vector<Vertex>& outlineNumber(int which) {
  static const std::vector<Vertex> outlines[] = {
      cornersOfClosedCurve(80.0, kSamples, [](double a) { return 56.0 * (1.0 + 0.22 * std::sin(3.0 * a) + 0.08 * std::cos(7.0 * a)); }),
      cornersOfClosedCurve(100.0, kSamples, [](double a) { return 55.0 + 35.0 * std::pow(std::fabs(std::cos(2.5 * a)), 3.0); }),
      cornersOfClosedCurve(160.0, kSamples, [](double a) { return 108.0 * (1.0 + 0.22 * std::sin(3.0 * a) + 0.08 * std::cos(7.0 * a)); }),
  };
  return outlines[which];
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SearchAgainstExact(benchmark::State& state) {
  const std::vector<Vertex>& vertices = outlineNumber(static_cast<int>(state.range(0)));
  const int k = static_cast<int>(state.range(1));
  const int measure = static_cast<int>(state.range(2));
  vertex_count = static_cast<unsigned int>(vertices.size());

  for (auto _ : state) {
    float optimum = 0.0f;
    double exactSeconds = 0.0, searchSeconds = 0.0;
    std::vector<float> found;
    {
      bench::SilencedOutput silence;
      auto start = std::chrono::steady_clock::now();
      SearchRun run;
      const Segment* exact = exact_Polygon(run, vertices.data(), k, measure);
      exactSeconds = secondsSince(start);
      if (exact == nullptr) break;
      optimum = bench::totalError(exact, k);
      for (unsigned int seed = 1; seed <= kSeeds; ++seed) {
        seedRandom_Search(run, seed);
        start = std::chrono::steady_clock::now();
        const Segment* segments = search_Polygon(run, vertices.data(), k, kPopulation, kGenerations, measure);
        searchSeconds += secondsSince(start);
        if (segments == nullptr) break;
        found.push_back(bench::totalError(segments, k));
      }
    }
    if (found.size() != kSeeds) {
      state.SkipWithError("a search or the exact optimum failed");
      break;
    }
    std::sort(found.begin(), found.end());
    const double median = (found[kSeeds / 2 - 1] + found[kSeeds / 2]) / 2.0;
    state.counters["entries"] = static_cast<double>(vertices.size());
    state.counters["best/opt"] = optimum > 0 ? found.front() / optimum : 1.0;
    state.counters["median/opt"] = optimum > 0 ? median / optimum : 1.0;
    state.counters["search_s"] = searchSeconds / kSeeds;
    state.counters["exact_s"] = exactSeconds;
    state.counters["optimum"] = optimum;
  }
}

BENCHMARK(BM_SearchAgainstExact)
    ->ArgNames({"outline", "k", "measure"})
    ->Args({0, 8, 0})
    ->Args({0, 20, 0})
    ->Args({0, 32, 0})
    ->Args({1, 10, 0})
    ->Args({1, 32, 0})
    ->Args({2, 32, 0})
    ->Args({0, 20, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
