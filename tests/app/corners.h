// For the search and exact-optimum tests: corner lists made in code (from closed_curve.h) and the
// best total of every choice of k entries, the brute-force answer the optimum must match.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "closed_curve.h"
#include "search.h"

namespace corners {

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
