// The side cache of one search run, and its opening and closing by search_Polygon.
#include "side_cache.h"

#include <cstring>
#include <memory>

SideCache::SideCache(const Vertex* vertices, unsigned int g, int measure, const DenseContour* dense)
    : vertices_(vertices, vertices + g),
      g_(g),
      measure_(measure),
      measuredDense_(dense != nullptr),
      denseContour_(dense != nullptr ? *dense : DenseContour{}),
      dense_(g <= kDenseLimit) {
  // Each entry starts with slot -1, so every side counts as not fitted; at the limit of 2048
  // entries the table holds 4,194,304 of them.
  if (dense_) table_.resize(static_cast<size_t>(g) * g);
}

bool SideCache::serves(const Vertex* vertices, unsigned int g, int measure, bool dense) const {
  if (g != g_ || measure != measure_ || dense != measuredDense_) return false;
  // The count was compared first, so memcmp stays within both lists; an equal list at another
  // address is served too.
  return vertices == vertices_.data() || std::memcmp(vertices, vertices_.data(), g * sizeof(Vertex)) == 0;
}

void SideCache::add(int a, int b, const Segment& side) {
  // Widened before multiplying, so a large g cannot overflow 32 bits; with g = 100, side 3 -> 7
  // gets key 307.
  const size_t key = static_cast<size_t>(a) * g_ + static_cast<size_t>(b);
  if (dense_) {
    // The slot is the list's size before the push, which is the index the side is about to take.
    table_[key] = Entry{side.error, static_cast<int32_t>(sides_.size())};
    sides_.push_back(side);
  } else {
    sparse_.emplace(key, side);
  }
}

Segment SideCache::fit(int a, int b) const {
  return measuredDense_ ? fitDense_Side(denseContour_, a, b, measure_) : fit_Side(vertices_.data(), g_, a, b, measure_);
}

Segment SideCache::side(int a, int b) {
  if (const Segment* kept = find(a, b)) return *kept;
  const Segment fitted = fit(a, b);
  add(a, b, fitted);
  return fitted;
}

void openSideCache_Search(SearchRun& run, const Vertex* vertices, unsigned int g, int measure) {
  run.cache.reset();
  // With caching off, a null list or no entries, the run stays without a cache.
  if (run.cacheEnabled && vertices != nullptr && g > 0)
    run.cache = std::make_unique<SideCache>(vertices, g, measure, run.denseSides ? &run.dense : nullptr);
}

void closeSideCache_Search(SearchRun& run) { run.cache.reset(); }
