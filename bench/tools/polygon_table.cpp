// The measuring program of bench/search_table.py: runs the genetic search or the exact optimum on
// one corner list (a text file of "row col" lines, the traced contour's corners in order) and
// prints one line per run: "<what> <seed> <ISE> <seconds>".
//
//   polygon_table CORNERS K MEASURE exact [THREADS [dense]]
//   polygon_table CORNERS K MEASURE search FIRST_SEED LAST_SEED [GENERATIONS POPULATION [THREADS]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "search.h"
#include "search_bench_support.h"
#include "thread_pool.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: polygon_table CORNERS K MEASURE exact [THREADS] | search FIRST LAST [GEN POP]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<Vertex> corners;
  for (int row, col; in >> row >> col;) corners.push_back({row, col});
  if (corners.empty()) {
    std::fprintf(stderr, "polygon_table: no corners in %s\n", argv[1]);
    return 1;
  }
  vertex_count = static_cast<unsigned int>(corners.size());
  const int k = std::atoi(argv[2]), measure = std::atoi(argv[3]);
  const std::string what = argv[4];
  SearchRun run;
  auto timed = [&](auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    const Segment* segments;
    {
      bench::SilencedOutput silence;
      segments = call();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::make_pair(segments == nullptr ? -1.0f : bench::totalError(segments, k), seconds);
  };
  if (what == "exact") {
    if (argc >= 6) run.threads = std::atoi(argv[5]);
    // Sides measured over every pixel of the contour whose corners these are.
    if (argc >= 7 && std::string(argv[6]) == "dense") useDense_Search(run, corners.data(), corners.size(), vertex_count);
    const auto [ise, seconds] = timed([&] { return exact_Polygon(run, corners.data(), k, measure); });
    std::printf("exact - %.6f %.3f", ise, seconds);
    for (int entry : lastEntries_Search(run)) std::printf(" %d", entry);
    std::printf("\n");
    return ise < 0 ? 1 : 0;
  }
  if (what == "search" && argc >= 7) {
    const int generations = argc >= 9 ? std::atoi(argv[7]) : 500, population = argc >= 9 ? std::atoi(argv[8]) : 200;
    if (argc >= 10) run.threads = std::atoi(argv[9]);
    for (unsigned int seed = std::strtoul(argv[5], nullptr, 10); seed <= std::strtoul(argv[6], nullptr, 10); ++seed) {
      seedRandom_Search(run, seed);
      const auto [ise, seconds] =
          timed([&] { return search_Polygon(run, corners.data(), k, population, generations, measure); });
      std::printf("search %u %.6f %.3f\n", seed, ise, seconds);
      std::fflush(stdout);
    }
    return 0;
  }
  std::fprintf(stderr, "polygon_table: unknown run \"%s\"\n", what.c_str());
  return 2;
}
