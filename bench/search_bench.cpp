// Benchmark of the genetic search: k = 20, a population of 200 and 500 generations on a traced
// blob of about 300 vertex entries, for both error measures, with and without the side cache.
// Each cached run reports its speed-up over the uncached run of the same measure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "search.h"
#include "search_bench_support.h"

namespace {

constexpr int kVertices = 20;
constexpr int kPopulation = 200;
constexpr int kGenerations = 500;

// Direction code of a step to an 8-neighbour, clockwise from up.
int codeOf(int dRow, int dCol) {
  static const int codes[3][3] = {{7, 0, 1}, {6, -1, 2}, {5, 4, 3}};
  return codes[dRow + 1][dCol + 1];
}

// The corner list of an 8-connected walk round a wavy closed curve, reduced the way the tracer
// reduces its chain: one entry at the start and at the end of every run of equal moves.
std::vector<Vertex> blobContour() {
  std::vector<Vertex> walk;
  const double centreRow = 80.0, centreCol = 80.0, radius = 56.0;
  const int samples = 40000;
  for (int i = 0; i <= samples; ++i) {
    const double angle = 2.0 * M_PI * i / samples;
    const double r = radius * (1.0 + 0.22 * std::sin(3.0 * angle) + 0.08 * std::cos(7.0 * angle));
    const Vertex point{static_cast<int32_t>(std::lround(centreRow - r * std::cos(angle))),
                       static_cast<int32_t>(std::lround(centreCol + r * std::sin(angle)))};
    if (walk.empty()) {
      walk.push_back(point);
      continue;
    }
    // Step towards the sample one 8-neighbour at a time.
    while (walk.back().row != point.row || walk.back().col != point.col) {
      Vertex next = walk.back();
      next.row += (point.row > next.row) - (point.row < next.row);
      next.col += (point.col > next.col) - (point.col < next.col);
      walk.push_back(next);
    }
  }
  if (walk.size() > 1 && walk.back().row == walk.front().row && walk.back().col == walk.front().col)
    walk.pop_back();

  std::vector<int> codes;
  for (size_t i = 0; i < walk.size(); ++i) {
    const Vertex& from = walk[i];
    const Vertex& to = walk[(i + 1) % walk.size()];
    codes.push_back(codeOf(to.row - from.row, to.col - from.col));
  }
  std::vector<Vertex> vertices{walk.front()};
  for (size_t i = 0; i + 1 < codes.size(); ++i)
    if (codes[i + 1] != codes[i]) vertices.push_back(walk[i + 1]);
  return vertices;
}

const std::vector<Vertex>& contour() {
  static const std::vector<Vertex> vertices = blobContour();
  return vertices;
}

double uncachedSeconds[2] = {0.0, 0.0};

void BM_Search(benchmark::State& state) {
  const int measure = static_cast<int>(state.range(0));
  const bool cached = state.range(1) != 0;
  const std::vector<Vertex>& vertices = contour();
  vertex_count = static_cast<unsigned int>(vertices.size() - 1);
  SearchRun run;
  run.cacheEnabled = cached;
  seedRandom_Search(run, 20240601u);

  double seconds = 0.0;
  float ise = 0.0f;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Segment* segments;
    {
      bench::SilencedOutput silence;
      segments = search_Polygon(run, vertices.data(), kVertices, kPopulation, kGenerations, measure);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (segments == nullptr) {
      state.SkipWithError("search_Polygon failed");
      break;
    }
    ise = 0.0f;
    for (int s = 0; s < kVertices; ++s) ise += segments[s].error;
    benchmark::DoNotOptimize(segments);
  }
  seconds /= static_cast<double>(state.iterations());

  state.counters["entries"] = static_cast<double>(vertex_count);
  state.counters["ISE"] = ise;
  if (!cached) {
    uncachedSeconds[measure] = seconds;
  } else if (uncachedSeconds[measure] > 0.0) {
    state.counters["speedup"] = uncachedSeconds[measure] / seconds;
  }
}

// Uncached before cached, so that each cached run can report its speed-up.
BENCHMARK(BM_Search)
    ->ArgNames({"measure", "cache"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
