// Corner lists made in code for the search and exact-optimum tests: the 8-connected walk round a
// closed curve reduced to the corners of its runs of equal moves, as the tracer hands them on,
// and the best total of every choice of k entries, the brute-force answer the optimum must match.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "search.h"

namespace corners {

// The curve r = radius(angle) about (centre, centre), sampled at samples + 1 angles from 0 to a
// full turn and walked pixel by pixel; one corner where a run of equal moves ends, the first
// where the walk starts.
template <typename Radius>
std::vector<Vertex> ofClosedCurve(double centre, int samples, Radius radius) {
  std::vector<Vertex> walk;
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
  walk.pop_back();  // back at the start
  auto step = [&](size_t i) {
    const Vertex& to = walk[(i + 1) % walk.size()];
    return (to.row - walk[i].row) * 3 + (to.col - walk[i].col);
  };
  std::vector<Vertex> result{walk.front()};
  for (size_t i = 0; i + 1 < walk.size(); ++i)
    if (step(i + 1) != step(i)) result.push_back(walk[i + 1]);
  return result;
}

// A polygon's total in double, side by side from its first entry; errors[a][b] is the error of
// the side from entry a to entry b.
inline double total(const std::vector<std::vector<float>>& errors, const std::vector<int>& entries) {
  double sum = 0.0;
  for (size_t s = 0; s < entries.size(); ++s)
    sum += errors[static_cast<size_t>(entries[s])][static_cast<size_t>(entries[(s + 1) % entries.size()])];
  return sum;
}

// The smallest total of any k of the g = errors.size() entries, every choice tried as a bit mask.
inline double bestOfEveryChoice(const std::vector<std::vector<float>>& errors, int k) {
  const unsigned int g = static_cast<unsigned int>(errors.size());
  double best = INFINITY;
  for (uint32_t mask = 0; mask < (1u << g); ++mask) {
    if (std::popcount(mask) != k) continue;
    std::vector<int> entries;
    for (unsigned int e = 0; e < g; ++e)
      if (mask & (1u << e)) entries.push_back(static_cast<int>(e));
    best = std::min(best, total(errors, entries));
  }
  return best;
}

}  // namespace corners
