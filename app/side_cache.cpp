// The side cache of one search run, and its opening and closing by search_Polygon.
#include "side_cache.h"

#include <cstring>
#include <memory>

SideCache::SideCache(const Vertex* vertices, unsigned int g, int measure)
    : vertices_(vertices, vertices + g), g_(g), measure_(measure), dense_(g <= kDenseLimit) {
  if (dense_) index_.assign(static_cast<size_t>(g) * g, -1);
}

bool SideCache::serves(const Vertex* vertices, unsigned int g, int measure) const {
  if (g != g_ || measure != measure_) return false;
  return vertices == vertices_.data() || std::memcmp(vertices, vertices_.data(), g * sizeof(Vertex)) == 0;
}

// Copied out: a reference into sides_ would not survive its growth.
Segment SideCache::side(int a, int b) {
  const size_t key = static_cast<size_t>(a) * g_ + static_cast<size_t>(b);
  if (dense_) {
    int32_t& slot = index_[key];
    if (slot < 0) {
      slot = static_cast<int32_t>(sides_.size());
      sides_.push_back(fit_Side(vertices_.data(), g_, a, b, measure_));
    }
    return sides_[static_cast<size_t>(slot)];
  }
  auto found = sparse_.find(key);
  if (found == sparse_.end()) found = sparse_.emplace(key, fit_Side(vertices_.data(), g_, a, b, measure_)).first;
  return found->second;
}

void openSideCache_Search(SearchRun& run, const Vertex* vertices, unsigned int g, int measure) {
  run.cache.reset();
  if (run.cacheEnabled && vertices != nullptr && g > 0) run.cache = std::make_unique<SideCache>(vertices, g, measure);
}

void closeSideCache_Search(SearchRun& run) { run.cache.reset(); }
