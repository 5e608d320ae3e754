// Corner lists made in code, for the tests and benchmarks of the search and the exact optimum:
// the 8-connected walk round a closed curve reduced to the corners of its runs of equal moves, as
// the tracer hands them on. Nothing in polyga itself uses it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "search.h"

// Returns the corner list of the curve r = radius(angle) about (centre, centre), sampled at
// samples + 1 angles from 0 to a full turn and walked pixel by pixel: one corner where a run of
// equal moves ends, the first where the walk starts.
template <typename Radius>
std::vector<Vertex> cornersOfClosedCurve(double centre, int samples, Radius radius) {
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
  // The full turn ends where the walk began.
  if (walk.size() > 1 && walk.back().row == walk.front().row && walk.back().col == walk.front().col) walk.pop_back();
  auto step = [&](size_t i) {
    const Vertex& to = walk[(i + 1) % walk.size()];
    return (to.row - walk[i].row) * 3 + (to.col - walk[i].col);
  };
  std::vector<Vertex> result{walk.front()};
  for (size_t i = 0; i + 1 < walk.size(); ++i)
    if (step(i + 1) != step(i)) result.push_back(walk[i + 1]);
  return result;
}
