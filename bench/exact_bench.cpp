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

#include "search.h"
#include "search_bench_support.h"

namespace {

constexpr int kPopulation = 200;
constexpr int kGenerations = 500;
constexpr int kSeeds = 10;

// The corner list of an 8-connected walk round a closed curve given in polar form about
// (centre, centre), reduced the way the tracer reduces its chain: one entry where a run of equal
// moves ends.
template <typename Radius>
std::vector<Vertex> outline(double centre, Radius radius) {
  std::vector<Vertex> walk;
  const int samples = 40000;
  for (int i = 0; i <= samples; ++i) {
    const double angle = 2.0 * M_PI * i / samples;
    const double r = radius(angle);
    const Vertex point{static_cast<int32_t>(std::lround(centre - r * std::cos(angle))),
                       static_cast<int32_t>(std::lround(centre + r * std::sin(angle)))};
    if (walk.empty()) walk.push_back(point);
    while (walk.back().row != point.row || walk.back().col != point.col) {
      Vertex next = walk.back();
      next.row += (point.row > next.row) - (point.row < next.row);
      next.col += (point.col > next.col) - (point.col < next.col);
      walk.push_back(next);
    }
  }
  if (walk.size() > 1 && walk.back().row == walk.front().row && walk.back().col == walk.front().col) walk.pop_back();
  auto step = [&](size_t i) {
    const Vertex& to = walk[(i + 1) % walk.size()];
    return (to.row - walk[i].row) * 3 + (to.col - walk[i].col);
  };
  std::vector<Vertex> corners{walk.front()};
  for (size_t i = 0; i + 1 < walk.size(); ++i)
    if (step(i + 1) != step(i)) corners.push_back(walk[i + 1]);
  return corners;
}

// A wavy blob, a five-pointed star with rounded notches, and a larger blob of about 600 entries.
const std::vector<Vertex>& outlineNumber(int which) {
  static const std::vector<Vertex> outlines[] = {
      outline(80.0, [](double a) { return 56.0 * (1.0 + 0.22 * std::sin(3.0 * a) + 0.08 * std::cos(7.0 * a)); }),
      outline(100.0, [](double a) { return 55.0 + 35.0 * std::pow(std::fabs(std::cos(2.5 * a)), 3.0); }),
      outline(160.0, [](double a) { return 108.0 * (1.0 + 0.22 * std::sin(3.0 * a) + 0.08 * std::cos(7.0 * a)); }),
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
