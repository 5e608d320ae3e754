// The side errors of the exact optimum, many sides per call: sides that share a start entry are
// fitted together, bit for bit as fit_Side fits each of them alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "fit_steps.h"
#include "search.h"

using namespace fitting;

namespace {

// Sides sharing a start entry are worked on eight at a time: the least-squares centre sums of all
// of them are gathered in one pass over their common points, a loop over the eight that the
// compiler spreads over vector lanes. Every lane does exactly the steps of addCentreSums, in the
// same order, so each side gets the bits its own fit would give.
constexpr int kLanes = 8;

// The centre sums of the eight lanes over the points a .. shared - 1, which all of them count.
// On x86 built twice, for the processors with wider vector registers and for the others; the
// lanes' arithmetic is the same in both.
#if defined(__x86_64__) && defined(__GNUC__)
#define POLYGA_WIDE_VECTORS_TOO __attribute__((target_clones("avx2", "default")))
#else
#define POLYGA_WIDE_VECTORS_TOO
#endif
POLYGA_WIDE_VECTORS_TOO void sharedCentreSums(
    const float* rows, const float* cols, int a, int shared, float rA, float cA, const float* m, const float* q,
    const double* constant, float* s1, float* s2) {
  float sum1[kLanes], sum2[kLanes];
  for (int i = 0; i < kLanes; ++i) sum1[i] = s1[i], sum2[i] = s2[i];
  for (int p = a; p < shared; ++p) {
    const float pr = rows[p], pc = cols[p];
    for (int i = 0; i < kLanes; ++i) addCentreSums(sum1[i], sum2[i], rA, cA, m[i], q[i], constant[i], pr, pc);
  }
  for (int i = 0; i < kLanes; ++i) s1[i] = sum1[i], s2[i] = sum2[i];
}

// The stepped arcs of the sides from point a to the points ends[i] (in the doubled points), i <
// count, all shorter than the whole contour, into arcs[i]. Each lane walks the centre of one side exactly as fitArcStepped_Side does, one
// trial centre per round; the lanes of a round share the pass over the points (all sides start at
// a), and a lane whose walk is over takes the next side. Only the order of independent operations
// differs from one side at a time, so every arc error keeps its bits.
constexpr int kWalkLanes = 8;

struct Walk {
  enum Phase { kIdle, kFirst, kSecond, kForward, kBackward };
  Phase phase = kIdle;
  int side = 0;   // i of the side being walked
  int count = 0;  // points up to the end, as the arc counts them
  float rB = 0, cB = 0, stepRow = 0, stepCol = 0;
  float row0 = 0, col0 = 0, row1 = 0, col1 = 0, error0 = 0, error1 = 0;
  int steps = 0;
  float trialRow = 0, trialCol = 0;  // the centre whose error the round computes
};

// The errors of the lanes' trial centres: each lane's circle through its B, over its points.
POLYGA_WIDE_VECTORS_TOO void walkErrors(const float* rows, const float* cols, int a, const float* trialRow,
                                         const float* trialCol, const float* radius, const int* count, int shared,
                                         int longest, float* errors) {
  float sum[kWalkLanes], tr[kWalkLanes], tc[kWalkLanes], rad[kWalkLanes];
  for (int i = 0; i < kWalkLanes; ++i) sum[i] = 0.0f, tr[i] = trialRow[i], tc[i] = trialCol[i], rad[i] = radius[i];
  for (int p = 0; p < shared; ++p) {
    const float pr = rows[a + p], pc = cols[a + p];
    for (int i = 0; i < kWalkLanes; ++i) {
      const float distance = root(square(pr - tr[i]) + square(pc - tc[i]));
      sum[i] = static_cast<float>(sum[i] + square(distance - rad[i]));
    }
  }
  for (int p = shared; p < longest; ++p) {
    const float pr = rows[a + p], pc = cols[a + p];
    for (int i = 0; i < kWalkLanes; ++i) {
      const float distance = root(square(pr - tr[i]) + square(pc - tc[i]));
      const float next = static_cast<float>(sum[i] + square(distance - rad[i]));
      sum[i] = p < count[i] ? next : sum[i];
    }
  }
  for (int i = 0; i < kWalkLanes; ++i) errors[i] = sum[i];
}

// Whether every centre the stepped walk of side a -> end could stop at gives the side an arc error
// above limit, judged from a sample of its points. The walk's centres lie on the bisector, X(t) =
// mid + t n with t from -2001 to 2002; for a point P, d(t) = |P - X(t)| - |B - X(t)| changes by at
// most 2 |t - t'| between two of them. So over an interval of t whose middle gives d, every term is
// at least (|d| - width - slack)^2, slack covering the drift of the walk's float steps and the
// rounding of its distances; intervals whose sampled bound is not above limit are halved until
// the bound decides or the intervals are too narrow to, when the walk must be taken after all.
bool walkAbove(const float* rows, const float* cols, int a, int end, int count, float limit) {
  if (!(limit < std::numeric_limits<float>::infinity()) || count < 48) return false;
  const double rA = rows[a], cA = cols[a], rB = rows[end], cB = cols[end];
  const double norm = std::sqrt((cA - cB) * (cA - cB) + (rB - rA) * (rB - rA));
  if (norm == 0.0) return false;
  const double nRow = (cA - cB) / norm, nCol = (rB - rA) / norm, midRow = (rA + rB) / 2, midCol = (cA + cB) / 2;
  constexpr int kSamples = 48;
  double sampleRow[kSamples], sampleCol[kSamples];
  double largest = std::fabs(midRow) + std::fabs(midCol) + 2 * (kMaxSteps + 2);
  for (int i = 0; i < kSamples; ++i) {
    const int p = a + static_cast<int>(static_cast<long>(i) * count / kSamples);
    sampleRow[i] = rows[p], sampleCol[i] = cols[p];
    largest = std::max(largest, std::fabs(sampleRow[i]) + std::fabs(sampleCol[i]));
  }
  // Each float step of the walk is off by at most half a unit in the last place of a coordinate of
  // up to `largest`, and the step itself by one part in 2^23; the distances are off by a few units.
  const double unit = largest * 0x1p-23;
  // A centre off by e in each coordinate moves d by at most 2 sqrt(2) e.
  const double slack = 3.0 * (2.0 * (kMaxSteps + 2) * unit + (kMaxSteps + 2) * 0x1p-22 + 8 * unit) + 16 * unit;
  const double threshold = static_cast<double>(limit) / (1.0 - 2.0 * count * 0x1p-24);
  // Intervals of t as (middle, half width).
  std::vector<std::pair<double, double>> open;
  constexpr double kFirst = -2002.0, kLast = 2003.0;
  constexpr int kParts = 32;
  for (int i = 0; i < kParts; ++i) {
    const double half = (kLast - kFirst) / kParts / 2;
    open.emplace_back(kFirst + half * (2 * i + 1), half);
  }
  int evaluations = 0;
  const int budget = count;  // past this the bound would cost more than a short walk
  while (!open.empty()) {
    const auto [t, half] = open.back();
    open.pop_back();
    if (++evaluations > budget) return false;
    const double row = midRow + t * nRow, col = midCol + t * nCol;
    const double radius = std::sqrt((rB - row) * (rB - row) + (cB - col) * (cB - col));
    const double margin = 2.0 * half + slack;
    double bound = 0.0;
    for (int i = 0; i < kSamples; ++i) {
      const double d = std::sqrt((sampleRow[i] - row) * (sampleRow[i] - row) + (sampleCol[i] - col) * (sampleCol[i] - col)) - radius;
      const double gap = std::fabs(d) - margin;
      if (gap > 0) bound += gap * gap;
    }
    if (bound > threshold) continue;
    if (half < 0.25) return false;
    open.emplace_back(t - half / 2, half / 2);
    open.emplace_back(t + half / 2, half / 2);
  }
  return true;
}

void steppedArcs(const float* rows, const float* cols, unsigned int g, int a, const int* ends, int count, float limit,
                 const float* lines, float* arcs) {
  const float rA = rows[a], cA = cols[a];
  Walk walks[kWalkLanes];
  int nextSide = 0;
  // Starts the next side with a bisector to walk along in the lane; sides without one are done at once.
  auto start = [&](Walk& walk) {
    while (nextSide < count) {
      const int i = nextSide++;
      const int end = ends[i];
      const float rB = rows[end], cB = cols[end];
      const float norm = root(square(cA - cB) + square(rB - rA));
      if (norm == 0.0f) {  // coincident vertices
        arcs[i] = kNoArcError;
        continue;
      }
      const int points = static_cast<unsigned int>(end) < g ? end - a + 1 : end - a;
      // A side whose line and every arc are above the limit is not used: no need to walk it.
      if (lines[i] > limit && walkAbove(rows, cols, a, end, points, limit)) {
        arcs[i] = limit * 2.0f + 1.0f;
        continue;
      }
      walk.phase = Walk::kFirst;
      walk.side = i;
      walk.count = points;
      walk.rB = rB, walk.cB = cB;
      walk.stepRow = (cA - cB) / norm, walk.stepCol = (rB - rA) / norm;
      walk.row0 = (rA + rB) / 2.0f, walk.col0 = (cA + cB) / 2.0f;
      walk.steps = 0;
      walk.trialRow = walk.row0, walk.trialCol = walk.col0;
      return;
    }
    walk.phase = Walk::kIdle;
  };
  auto finish = [&](Walk& walk, float row, float col, float error) {
    const float radius = root(square(walk.rB - row) + square(walk.cB - col));
    arcs[walk.side] = radius == 0.0f || !std::isfinite(radius) ? kNoArcError : error;
    start(walk);
  };
  for (Walk& walk : walks) start(walk);

  float trialRow[kWalkLanes], trialCol[kWalkLanes], radius[kWalkLanes], errors[kWalkLanes];
  int counts[kWalkLanes];
  for (;;) {
    int shared = std::numeric_limits<int>::max(), longest = 0;
    for (int i = 0; i < kWalkLanes; ++i) {
      const Walk& walk = walks[i];
      const bool active = walk.phase != Walk::kIdle;
      trialRow[i] = active ? walk.trialRow : 0.0f;
      trialCol[i] = active ? walk.trialCol : 0.0f;
      radius[i] = active ? root(square(walk.rB - walk.trialRow) + square(walk.cB - walk.trialCol)) : 0.0f;
      counts[i] = active ? walk.count : 0;
      if (active && walk.count < shared) shared = walk.count;
      if (active && walk.count > longest) longest = walk.count;
    }
    if (longest == 0) return;
    walkErrors(rows, cols, a, trialRow, trialCol, radius, counts, shared, longest, errors);

    for (int i = 0; i < kWalkLanes; ++i) {
      Walk& walk = walks[i];
      const float error = errors[i];
      switch (walk.phase) {
        case Walk::kIdle:
          break;
        case Walk::kFirst:
          walk.error0 = error;
          walk.row1 = walk.row0 + walk.stepRow, walk.col1 = walk.col0 + walk.stepCol;
          walk.trialRow = walk.row1, walk.trialCol = walk.col1;
          walk.phase = Walk::kSecond;
          break;
        case Walk::kSecond:
        case Walk::kForward:
        case Walk::kBackward: {
          if (walk.phase == Walk::kSecond) {
            walk.error1 = error;
            walk.phase = walk.error0 > walk.error1 ? Walk::kForward : Walk::kBackward;
          } else {
            if (walk.phase == Walk::kForward) walk.error1 = error;
            else walk.error0 = error;
            ++walk.steps;
          }
          if (walk.phase == Walk::kForward) {
            if (walk.error0 > walk.error1 && walk.steps < kMaxSteps) {
              walk.row0 = walk.row1, walk.col0 = walk.col1;
              walk.row1 = walk.row1 + walk.stepRow, walk.col1 = walk.col1 + walk.stepCol;
              walk.error0 = walk.error1;
              walk.trialRow = walk.row1, walk.trialCol = walk.col1;
            } else {
              finish(walk, walk.row0, walk.col0, walk.error0);
            }
          } else {
            if (walk.error0 < walk.error1 && walk.steps < kMaxSteps) {
              walk.row1 = walk.row0, walk.col1 = walk.col0;
              walk.row0 = walk.row0 - walk.stepRow, walk.col0 = walk.col0 - walk.stepCol;
              walk.error1 = walk.error0;
              walk.trialRow = walk.row0, walk.trialCol = walk.col0;
            } else {
              finish(walk, walk.row1, walk.col1, walk.error1);
            }
          }
          break;
        }
      }
    }
  }
}

}  // namespace

SideErrors::SideErrors(const Vertex* vertices, unsigned int g, int measure) : SideErrors(vertices, g, measure, {}) {}

SideErrors::SideErrors(const Vertex* points, unsigned int n, int measure, std::vector<int> places)
    : points_(points), n_(n), measure_(measure), places_(std::move(places)), rows_(2 * static_cast<size_t>(n)),
      cols_(2 * static_cast<size_t>(n)) {
  if (places_.empty()) {
    places_.resize(n);
    for (unsigned int i = 0; i < n; ++i) places_[i] = static_cast<int>(i);
  }
  g_ = static_cast<unsigned int>(places_.size());
  for (size_t i = 0; i < 2 * static_cast<size_t>(n); ++i) {
    rows_[i] = static_cast<float>(points[i % n].row);
    cols_[i] = static_cast<float>(points[i % n].col);
  }
}

void SideErrors::fromEntry(int entry, int firstSpan, int count, float limit, float* errors) const {
  const unsigned int g = g_, n = n_;
  const Vertex* points = points_;
  const int a = places_[static_cast<size_t>(entry)];  // the side's first point
  // The side's last point in the doubled points: after a, one whole contour on for the one-vertex side.
  auto endOf = [&](int span) {
    if (static_cast<unsigned int>(span) >= g) return a + static_cast<int>(n);
    const int b = places_[(static_cast<unsigned int>(entry) + static_cast<unsigned int>(span)) % g];
    return b > a ? b : b + static_cast<int>(n);
  };
  auto pointOf = [&](int end) { return static_cast<int>(static_cast<unsigned int>(end) % n); };
  int ends[kLanes > kWalkLanes ? kLanes : kWalkLanes];
  for (int done = 0; done < count;) {
    const int span = firstSpan + done;
    // The one-vertex side, one at a time.
    if (static_cast<unsigned int>(span) >= g) {
      const float line = lineError(points, n, a, a, limit);
      const float arc = measure_ == 1 ? fitArcStepped_Side(points, n, a, a).error : arcLeastSquares(points, n, a, a, limit).error;
      errors[done++] = storedError(arc, line);
      continue;
    }
    if (measure_ == 1) {
      // Every side up to the whole contour at once: the walks share their passes over the points.
      int sides = count - done;
      if (static_cast<unsigned int>(span + sides) > g) sides = static_cast<int>(g) - span;
      std::vector<int> walkEnds(static_cast<size_t>(sides));
      std::vector<float> lines(static_cast<size_t>(sides));
      for (int i = 0; i < sides; ++i) {
        walkEnds[static_cast<size_t>(i)] = endOf(span + i);
        lines[static_cast<size_t>(i)] = lineError(points, n, a, pointOf(walkEnds[static_cast<size_t>(i)]), limit);
      }
      steppedArcs(rows_.data(), cols_.data(), n, a, walkEnds.data(), sides, limit, lines.data(), errors + done);
      for (int i = 0; i < sides; ++i) errors[done + i] = storedError(errors[done + i], lines[static_cast<size_t>(i)]);
      done += sides;
      continue;
    }
    int lanes = count - done;
    if (lanes > kLanes) lanes = kLanes;
    if (static_cast<unsigned int>(span + lanes) > g) lanes = static_cast<int>(g) - span;
    for (int i = 0; i < lanes; ++i) ends[i] = endOf(span + i);

    const float* rows = rows_.data();
    const float* cols = cols_.data();
    const float rA = rows[a], cA = cols[a];
    float m[kLanes], q[kLanes], s1[kLanes], s2[kLanes];
    double constant[kLanes];
    int upTo[kLanes];  // one past the last point of the centre sums, in the doubled points
    int shared = 2 * static_cast<int>(n), last = a;
    for (int i = 0; i < kLanes; ++i) {
      const int end = ends[i < lanes ? i : lanes - 1];  // spare lanes repeat the last side
      bisector(rA, cA, rows[end], cols[end], m[i], q[i]);
      constant[i] = square(rA) + square(cA - q[i]);
      upTo[i] = static_cast<unsigned int>(end) < n ? end + 1 : end;  // a direct side counts its end
      s1[i] = s2[i] = 0.0f;
      if (upTo[i] > last) last = upTo[i];
      if (upTo[i] < shared) shared = upTo[i];
    }
    // The points every lane counts, then the few at the end that only some of them do.
    sharedCentreSums(rows, cols, a, shared, rA, cA, m, q, constant, s1, s2);
    for (int p = shared; p < last; ++p) {
      for (int i = 0; i < kLanes; ++i)
        if (p < upTo[i]) addCentreSums(s1[i], s2[i], rA, cA, m[i], q[i], constant[i], rows[p], cols[p]);
    }

    for (int i = 0; i < lanes; ++i) {
      const int end = ends[i];
      const float line = lineError(points, n, a, pointOf(end), limit);
      float arc = kNoArcError;
      if (s2[i] >= 0.001 && std::isfinite(s2[i])) {
        const float r0 = -s1[i] / s2[i];
        const float c0 = m[i] * std::trunc(r0) + q[i];
        const float radius = root(square(rA - r0) + square(cA - c0));
        if (radius != 0.0f && std::isfinite(radius)) {
          const unsigned int count = static_cast<unsigned int>(end - a);
          if (sampledAbove(count, limit, [&](unsigned int j) {
                return addArcPoint(0.0f, r0, c0, radius, rows[a + static_cast<int>(j)], cols[a + static_cast<int>(j)]);
              })) {
            arc = limit * 2.0f + 1.0f;
          } else {
            arc = 0.0f;
            for (int p = a; p < end && !(arc > limit); ++p) arc = addArcPoint(arc, r0, c0, radius, rows[p], cols[p]);
          }
        }
      }
      errors[done + i] = storedError(arc, line);
    }
    done += lanes;
  }
}
