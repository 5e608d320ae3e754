// The side cache of one search run: every side fitted once, by (start entry, end entry).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "search.h"

// Fitted sides of one run. For contours of up to kDenseLimit entries a g x g table of indices
// into the fitted sides; beyond it a hash map, so that memory follows the sides actually met.
// The cache holds its own copy of the vertex list, so that it only ever serves that list.
class SideCache {
 public:
  SideCache(const Vertex* vertices, unsigned int g, int measure);

  // Returns whether the cache holds the sides of this list, count and measure.
  bool serves(const Vertex* vertices, unsigned int g, int measure) const;

  // Returns the fit of side a -> b by value (fitted now when it was not yet).
  Segment side(int a, int b);

 private:
  static constexpr unsigned int kDenseLimit = 2048;
  std::vector<Vertex> vertices_;
  unsigned int g_;
  int measure_;
  bool dense_;
  std::vector<int32_t> index_;
  std::vector<Segment> sides_;
  std::unordered_map<size_t, Segment> sparse_;
};
