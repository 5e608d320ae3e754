// The side cache of one search run: every side fitted once, by (start entry, end entry).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "search.h"

// Fitted sides of one run. For contours of up to kDenseLimit entries a g x g table that holds each
// side's error beside its place in the list of fitted sides, so that a total needs one look-up per
// side; beyond it a hash map, so that memory follows the sides actually met. The cache holds its
// own copy of the vertex list, so that it only ever serves that list. Look-ups may run on several
// threads at once; additions may not run beside anything else.
class SideCache {
 public:
  // A cache of the sides of vertices (g entries) under measure; with dense, of the sides measured
  // over its pixels.
  SideCache(const Vertex* vertices, unsigned int g, int measure, const DenseContour* dense = nullptr);

  // Returns whether the cache holds the sides of this list, count, measure and way of measuring.
  bool serves(const Vertex* vertices, unsigned int g, int measure, bool dense = false) const;

  // Returns the fit of side a -> b, computed now (the cache is not changed; any thread may call it).
  Segment fit(int a, int b) const;

  // Returns the fitted side a -> b, owned by the cache (valid until the next addition), or null
  // when it has not been fitted yet.
  const Segment* find(int a, int b) const {
    const size_t key = static_cast<size_t>(a) * g_ + static_cast<size_t>(b);
    if (dense_) {
      const int32_t slot = table_[key].slot;
      return slot < 0 ? nullptr : &sides_[static_cast<size_t>(slot)];
    }
    const auto found = sparse_.find(key);
    return found == sparse_.end() ? nullptr : &found->second;
  }
  // Returns the error of side a -> b when it has been fitted (found set), from the table alone.
  float error(int a, int b, bool& found) const {
    if (dense_) {
      const Entry& entry = table_[static_cast<size_t>(a) * g_ + static_cast<size_t>(b)];
      found = entry.slot >= 0;
      return entry.error;
    }
    const Segment* side = find(a, b);
    found = side != nullptr;
    return side != nullptr ? side->error : 0.0f;
  }
  // Asks the processor to fetch the table entry of side a -> b ahead of its use; returns nothing.
  void prefetch(int a, int b) const {
    if (dense_) __builtin_prefetch(&table_[static_cast<size_t>(a) * g_ + static_cast<size_t>(b)]);
  }
  // Asks the processor to fetch the fitted side a -> b, once its table entry is at hand.
  void prefetchSide(int a, int b) const {
    if (!dense_) return;
    const int32_t slot = table_[static_cast<size_t>(a) * g_ + static_cast<size_t>(b)].slot;
    if (slot >= 0) __builtin_prefetch(&sides_[static_cast<size_t>(slot)]);
  }
  // Keeps side as the fit of a -> b (which must not be kept yet).
  void add(int a, int b, const Segment& side);
  // Returns the fit of side a -> b by value, fitting and keeping it first when it is new.
  Segment side(int a, int b);


 private:
  struct Entry {
    float error = 0.0f;
    int32_t slot = -1;  // place in sides_, -1 while not fitted
  };
  static constexpr unsigned int kDenseLimit = 2048;
  std::vector<Vertex> vertices_;
  unsigned int g_;
  int measure_;
  bool measuredDense_;
  DenseContour denseContour_;
  bool dense_;
  std::vector<Entry> table_;
  std::vector<Segment> sides_;
  std::unordered_map<size_t, Segment> sparse_;
};
