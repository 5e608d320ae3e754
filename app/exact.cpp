// The exact optimum that the genetic search aims at: the choice of k vertex entries whose closed
// polygon has the least total side error, the side errors being exactly those of the measure's
// fits. A dynamic programme over the sides in contour order finds the best polygon through one
// given start entry; the cyclic choice of the start is narrowed to a few entries (below), and
// every side error is computed at most once.
//
// 1. The sides of up to W entries, W about twice the average side, are fitted exactly, and the best
//    polygon from those alone is an upper bound U on the optimum (it is a polygon).
// 2. Every longer side is fitted with U as a limit: a side whose error is above U cannot belong to
//    a polygon of total U or less, so its fit may stop as soon as its sum passes U. The sides left
//    are the usable ones.
// 3. A polygon either has a vertex in a run of entries I, or I lies strictly inside one of its
//    sides. So the best polygons through the entries of I and through the end entry of every usable
//    side that passes over the whole of I include the optimum; I is the run (of up to 64 entries)
//    that calls for the fewest such starts.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "search.h"
#include "thread_pool.h"

namespace {

constexpr double kUnreachable = std::numeric_limits<double>::infinity();

// A usable side from or to an entry: its length in entries and its error.
struct Side {
  int span;
  float error;
};
using SideLists = std::vector<std::vector<Side>>;  // by entry, each by increasing span

// Best closed polygons of k sides through a start entry, over the sides listed both by their
// start entry and by their end entry.
class Programme {
 public:
  Programme(unsigned int g, int k, const SideLists& sidesFrom, const SideLists& sidesInto)
      : g_(g), k_(k), sidesFrom_(sidesFrom), sidesInto_(sidesInto), previous_(g + 1), current_(g + 1) {}

  // Least total error of a polygon through start, when it is at most ceiling (unreachable
  // otherwise: partial totals above it are dropped, since side errors are never negative); with
  // chosen, also its entries.
  double from(int start, std::vector<int>* chosen, double ceiling = kUnreachable) {
    const int g = static_cast<int>(g_);
    std::vector<std::vector<int>> via;  // via[m][o]: span of the m-th side ending o entries after start
    if (chosen != nullptr) via.assign(static_cast<size_t>(k_) + 1, std::vector<int>(g_ + 1, 0));
    std::fill(previous_.begin(), previous_.end(), kUnreachable);
    previous_[0] = 0.0;
    // Sides 1 to k - 1, each from a vertex already reached; the m-th vertex lies at least m
    // entries after the start, with room left for the others.
    for (int m = 1; m < k_; ++m) {
      std::fill(current_.begin(), current_.end(), kUnreachable);
      const int last = g - (k_ - m);
      for (int offset = m - 1; offset < last; ++offset) {
        const double before = previous_[static_cast<size_t>(offset)];
        if (before == kUnreachable) continue;
        for (const Side& side : sidesFrom_[static_cast<size_t>((start + offset) % g)]) {
          const int reached = offset + side.span;
          if (reached > last) break;
          const double total = before + side.error;
          if (total <= ceiling && total < current_[static_cast<size_t>(reached)]) {
            current_[static_cast<size_t>(reached)] = total;
            if (chosen != nullptr) via[static_cast<size_t>(m)][static_cast<size_t>(reached)] = side.span;
          }
        }
      }
      previous_.swap(current_);
    }
    // The last side ends on the start again, g entries on.
    double total = kUnreachable;
    int lastSpan = 0;
    for (const Side& side : sidesInto_[static_cast<size_t>(start)]) {
      if (side.span > g - (k_ - 1)) break;
      const double before = previous_[static_cast<size_t>(g - side.span)];
      if (before == kUnreachable) continue;
      const double sum = before + side.error;
      if (sum <= ceiling && sum < total) {
        total = sum;
        lastSpan = side.span;
      }
    }
    if (chosen != nullptr && total != kUnreachable) {
      via[static_cast<size_t>(k_)][g_] = lastSpan;
      chosen->clear();
      int offset = g;
      for (int m = k_; m >= 1; --m) {
        offset -= via[static_cast<size_t>(m)][static_cast<size_t>(offset)];
        chosen->push_back((start + offset) % g);
      }
    }
    return total;
  }

 private:
  unsigned int g_;
  int k_;
  const SideLists& sidesFrom_;
  const SideLists& sidesInto_;
  std::vector<double> previous_, current_;
};

}  // namespace

Segment* exact_Polygon(SearchRun& run, const Vertex* vertices, int k, int measure) {
  const unsigned int g = vertex_count;
  if (vertices == nullptr || g < 1) {
    reportError_DAXO("exact_Polygon", "there are no contour vertices to choose from");
    return nullptr;
  }
  if (k < 1 || static_cast<unsigned int>(k) > g) {
    reportError_DAXO("exact_Polygon", "the number of vertices must lie between 1 and %u, not %d", g, k);
    return nullptr;
  }
  if (measure != 0 && measure != 1) {
    reportError_DAXO("exact_Polygon", "the error measure must be 0 or 1, not %d", measure);
    return nullptr;
  }
  if (run.denseSides && (run.dense.places.size() != g || run.dense.points.empty())) {
    reportError_DAXO("exact_Polygon", "the dense contour holds %zu vertex entries, not %u", run.dense.places.size(), g);
    return nullptr;
  }

  const SideErrors sideErrors = run.denseSides ? SideErrors(run.dense.points.data(), static_cast<unsigned int>(run.dense.points.size()),
                                                           measure, run.dense.places)
                                                : SideErrors(vertices, g, measure);
  const int entries = static_cast<int>(g);
  std::vector<int> chosen;
  ThreadPool& pool = pool_Search(run);
  // The sides of spans first .. first + count - 1 from every start, fitted on the pool a block of
  // starts at a time and handed to take(start, errors) in the order of the starts.
  auto fromEveryStart = [&](int first, int count, float limit, auto take) {
    const int block = std::max(256, 8 * pool.threads());
    std::vector<float> errors(static_cast<size_t>(std::min(block, entries)) * static_cast<size_t>(count));
    for (int from = 0; from < entries; from += block) {
      const int starts = std::min(block, entries - from);
      pool.forEach(static_cast<size_t>(starts), 1, [&](size_t i) {
        sideErrors.fromEntry(from + static_cast<int>(i), first, count, limit, &errors[i * static_cast<size_t>(count)]);
      });
      for (int i = 0; i < starts; ++i) take(from + i, &errors[static_cast<size_t>(i) * static_cast<size_t>(count)]);
    }
  };

  if (k == 1) {
    // One vertex, one side round the whole contour: the best start wins.
    float best = std::numeric_limits<float>::infinity();
    std::vector<float> around(g);
    pool.forEach(g, 16, [&](size_t a) {
      sideErrors.fromEntry(static_cast<int>(a), entries, 1, std::numeric_limits<float>::infinity(), &around[a]);
    });
    for (int a = 0; a < entries; ++a) {
      const float error = around[static_cast<size_t>(a)];
      if (chosen.empty() || error < best) {
        best = error;
        chosen = {a};
      }
    }
  } else {
    // Step 1: the short sides, exactly, and the bound they give.
    const int averageSide = (entries + k - 1) / k;
    const int shortest = std::min(entries - 1, 2 * averageSide);
    SideLists shortFrom(g), shortInto(g);
    fromEveryStart(1, shortest, std::numeric_limits<float>::infinity(), [&](int a, const float* errors) {
      for (int span = 1; span <= shortest; ++span) {
        const Side side{span, errors[span - 1]};
        shortFrom[static_cast<size_t>(a)].push_back(side);
        shortInto[static_cast<size_t>((a + span) % entries)].push_back(side);
      }
    });
    double bound = kUnreachable;
    {
      Programme shortOnly(g, k, shortFrom, shortInto);
      std::vector<int> polygon;
      bound = shortOnly.from(0, &polygon);
      if (bound != kUnreachable && polygon.size() > 1)  // a second start, inside that polygon
        bound = std::min(bound, shortOnly.from(polygon[polygon.size() / 2], nullptr));
    }
    float limit = std::numeric_limits<float>::infinity();
    if (bound != kUnreachable)
      limit = std::nextafter(static_cast<float>(bound), std::numeric_limits<float>::infinity());

    // Step 2: every side, the long ones fitted against the bound; only usable sides are kept.
    SideLists sidesFrom(g), sidesInto(g);
    for (int a = 0; a < entries; ++a) {
      for (const Side& side : shortFrom[static_cast<size_t>(a)]) {
        if (!(side.error <= limit)) continue;
        sidesFrom[static_cast<size_t>(a)].push_back(side);
        sidesInto[static_cast<size_t>((a + side.span) % entries)].push_back(side);
      }
    }
    const int longCount = entries - 1 - shortest;
    if (longCount > 0) {
      fromEveryStart(shortest + 1, longCount, limit, [&](int a, const float* errors) {
        for (int i = 0; i < longCount; ++i) {
          const Side side{shortest + 1 + i, errors[i]};
          if (!(side.error <= limit)) continue;
          sidesFrom[static_cast<size_t>(a)].push_back(side);
          sidesInto[static_cast<size_t>((a + side.span) % entries)].push_back(side);
        }
      });
    }
    // Both lists come out by increasing span: from each start in the order fitted, and into each
    // end in the order of their starts, which is by decreasing span; turn those round.
    for (std::vector<Side>& into : sidesInto)
      std::sort(into.begin(), into.end(), [](const Side& x, const Side& y) { return x.span < y.span; });

    // Step 3: the run of entries I with the fewest starts it calls for: I itself and the end of
    // every usable side that passes over the whole of I.
    int runStart = 0, runLength = 1;
    long fewest = std::numeric_limits<long>::max();
    std::vector<long> passing(g + 1);
    constexpr int kLongestRun = 64;  // each length tried costs a pass over the usable sides
    for (int length = 1; length < fewest && length < entries && length <= kLongestRun; ++length) {
      std::fill(passing.begin(), passing.end(), 0);
      for (int end = 0; end < entries; ++end) {
        for (const Side& side : sidesInto[static_cast<size_t>(end)]) {
          // The side from end - span passes over the runs that begin 1 .. span - length entries after it.
          const int count = side.span - length;
          if (count < 1) continue;
          const int from = (end - side.span + 1 + entries) % entries;
          const int to = from + count;  // one past the last, may run past g
          if (to <= entries) {
            passing[static_cast<size_t>(from)] += 1;
            passing[static_cast<size_t>(to)] -= 1;
          } else {
            passing[static_cast<size_t>(from)] += 1;
            passing[g] -= 1;
            passing[0] += 1;
            passing[static_cast<size_t>(to - entries)] -= 1;
          }
        }
      }
      long running = 0;
      for (int entry = 0; entry < entries; ++entry) {
        running += passing[static_cast<size_t>(entry)];
        if (length + running < fewest) {
          fewest = length + running;
          runStart = entry;
          runLength = length;
        }
      }
    }
    std::vector<char> isStart(g, 0);
    for (int i = 0; i < runLength; ++i) isStart[static_cast<size_t>((runStart + i) % entries)] = 1;
    for (int end = 0; end < entries; ++end) {
      for (const Side& side : sidesInto[static_cast<size_t>(end)]) {
        const int offset = (runStart - (end - side.span) + 2 * entries) % entries;  // I after the side's start
        if (offset >= 1 && offset + runLength - 1 <= side.span - 1) isStart[static_cast<size_t>(end)] = 1;
      }
    }

    // The bound's polygon added up from another start may come out a rounding step higher.
    const double ceiling = bound == kUnreachable ? kUnreachable : bound + std::fabs(bound) * 1e-9 + 1e-9;
    // Every start on the pool. A start whose best polygon is at most the ceiling it is given gets
    // that polygon's exact total, so the least total and the first start that reaches it come out
    // as from one start after the other, whatever the order the starts are taken in.
    std::vector<int> starts;
    for (int start = 0; start < entries; ++start)
      if (isStart[static_cast<size_t>(start)]) starts.push_back(start);
    std::vector<double> totals(starts.size(), kUnreachable);
    std::atomic<double> leastSoFar(ceiling);
    pool.forEach(starts.size(), 1, [&](size_t i) {
      Programme programme(g, k, sidesFrom, sidesInto);
      const double total = programme.from(starts[i], nullptr, leastSoFar.load());
      totals[i] = total;
      for (double least = leastSoFar.load(); total < least && !leastSoFar.compare_exchange_weak(least, total);) {
      }
    });
    double best = kUnreachable;
    int bestStart = -1;
    for (size_t i = 0; i < starts.size(); ++i) {
      if (totals[i] < best) {
        best = totals[i];
        bestStart = starts[i];
      }
    }
    Programme programme(g, k, sidesFrom, sidesInto);
    if (bestStart < 0) {
      reportError_DAXO("exact_Polygon", "no polygon of %d vertices was found", k);
      return nullptr;
    }
    programme.from(bestStart, &chosen);
    std::sort(chosen.begin(), chosen.end());
  }

  // The sides as the search would make them for the same choice, and their total in its order.
  std::vector<Segment> segments(static_cast<size_t>(k));
  float total = 0.0f;
  for (int s = 0; s < k; ++s) {
    segments[static_cast<size_t>(s)] =
        runSide_Search(run, vertices, g, chosen[static_cast<size_t>(s)], chosen[static_cast<size_t>((s + 1) % k)], measure);
    total += segments[static_cast<size_t>(s)].error;
  }
  std::printf("\nISE: %f\n", total);
  return keepResult_Search(run, segments.data(), chosen);
}
