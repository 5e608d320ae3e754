// The two error measures of the search: each polygon side is fitted as a straight line and as
// a circular arc (by least squares or by a stepped walk of the centre), the better fit is kept,
// the side errors add up to an individual's total error, and the totals give the fitness and
// the two best records. Also the per-run cache of fitted sides, and the many-sides-at-once side
// errors of the exact optimum.
//
// Coordinates and intermediate values are floats; squares and square roots are taken in double
// and stored as floats. Every per-point step is one inline routine below, used by the fits of one
// side and by the batches of SideErrors alike, so that the cache, the search and the exact
// optimum all see the same bits for the same side.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "search.h"

namespace {

constexpr float kNoArcError = 1e15f;
constexpr int kMaxSteps = 2000;

double square(float value) { return static_cast<double>(value) * value; }

float root(double value) { return static_cast<float>(std::sqrt(value)); }

// Truncation toward zero that stays defined for centres far outside int32 (or not a number).
int32_t truncateCoordinate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// --- the per-point steps ---

// The line error after one more point: its squared distance from the line through A and B.
inline float addLinePoint(float error, float rA, float cA, float rB, float cB, float length, float pr, float pc) {
  const float n = (rB - rA) * (pc - cA) - (cB - cA) * (pr - rA);
  return static_cast<float>(error + square(n / length));
}

// The same when A and B coincide: there is no line, and a point's error is its squared distance
// from the vertex.
inline float addPointPoint(float error, float rA, float cA, float pr, float pc) {
  return static_cast<float>(error + (square(pr - rA) + square(pc - cA)));
}

// The least-squares centre's two sums after one more point. constant is
// square(rA) + square(cA - q), the part of e that does not depend on the point.
inline void addCentreSums(float& s1, float& s2, float rA, float cA, float m, float q, double constant, float pr,
                          float pc) {
  const float t = (pr - rA) + m * (pc - cA);
  const float e = static_cast<float>(constant - square(pr) - square(pc - q));
  const float f = 2.0f * t;
  s1 += t * e;
  s2 += t * f;
}

// The least-squares arc's error after one more point.
inline float addArcPoint(float error, float r0, float c0, float radius, float pr, float pc) {
  const float distance = root(square(pr - r0) + square(pc - c0));
  return static_cast<float>(error + square(radius - distance));
}

// The bisector of A and B as the least-squares arc uses it: the points (r, m r + q).
inline void bisector(float rA, float cA, float rB, float cB, float& m, float& q) {
  m = -(rB - rA) / (cB - cA);
  q = (cA + cB) / 2.0f - m * (rA + rB) / 2.0f;
}

// Whether a float sum of count non-negative terms, added one by one in order, must come out above
// limit, judged from some of the terms alone. Each float addition loses at most one part in 2^24,
// so the sum in order is at least (1 - count 2^-24) times the exact sum of all terms, which is at
// least the sum of any of them. Every eighth term is tried, from the middle of the side outwards,
// where a poor fit is farthest off, until the verdict is clear: cheap next to a sum that may have
// to run through most of the side before it passes the limit.
template <typename Term>
bool sampledAbove(unsigned int count, float limit, Term term) {
  if (!(limit < std::numeric_limits<float>::infinity()) || count < 16) return false;
  const double threshold = static_cast<double>(limit) / (1.0 - 2.0 * static_cast<double>(count) * 0x1p-24);
  const unsigned int middle = count / 2;
  double sampled = 0.0;
  for (unsigned int offset = 0; offset <= middle; offset += 8) {
    if (middle + offset < count) sampled += term(middle + offset);
    if (offset + 4 <= middle) sampled += term(middle - offset - 4);
    if (sampled > threshold) return true;
  }
  return false;
}

// --- the points of a side ---

// Side a -> b among g entries: a direct side (a < b) covers entries a .. b - 1 before its end and
// a .. b up to it; the closing side (a >= b) wraps modulo g and covers the entries from a up to,
// never including, b (a == b: the whole contour once), both before its end and "up to" it.
struct SideSpan {
  unsigned int span;    // entries before the end
  unsigned int upToB;   // entries up to the end, as the arc fits count them
  bool closing;
};

SideSpan spanOf(unsigned int g, int a, int b) {
  const bool closing = a >= b;
  const unsigned int span = closing ? static_cast<unsigned int>(b) + g - static_cast<unsigned int>(a)
                                    : static_cast<unsigned int>(b - a);
  return {span, closing ? span : span + 1, closing};
}

// Visits count entries from a onwards, wrapping modulo g.
template <typename Visit>
void forEntries(const Vertex* vertices, unsigned int g, int a, unsigned int count, Visit visit) {
  unsigned int entry = static_cast<unsigned int>(a);
  for (unsigned int i = 0; i < count; ++i) {
    visit(static_cast<float>(vertices[entry].row), static_cast<float>(vertices[entry].col));
    if (++entry == g) entry = 0;
  }
}

Segment endpoints(const Vertex* vertices, int a, int b) {
  Segment segment{};
  segment.start_row = vertices[a].row;
  segment.start_col = vertices[a].col;
  segment.end_row = vertices[b].row;
  segment.end_col = vertices[b].col;
  return segment;
}

// The two vertices of side a -> b as floats.
struct SideEnds {
  float rA, cA, rB, cB;
};

SideEnds sideEnds(const Vertex* vertices, int a, int b) {
  return {static_cast<float>(vertices[a].row), static_cast<float>(vertices[a].col),
          static_cast<float>(vertices[b].row), static_cast<float>(vertices[b].col)};
}

// The arc found for a side: centre truncated toward zero, radius and error as computed.
Segment withArc(Segment segment, float centreRow, float centreCol, float radius, float error) {
  segment.centre_row = truncateCoordinate(centreRow);
  segment.centre_col = truncateCoordinate(centreCol);
  segment.radius = radius;
  segment.error = error;
  return segment;
}

Segment noArc(Segment segment) {
  segment.centre_row = 0;
  segment.centre_col = 0;
  segment.radius = 0.0f;
  segment.error = kNoArcError;
  return segment;
}

// The line error of side a -> b; it stops adding points once the sum is above limit (the terms
// are never negative, so the sum can only grow).
float lineError(const Vertex* vertices, unsigned int g, int a, int b, float limit) {
  const auto [rA, cA, rB, cB] = sideEnds(vertices, a, b);
  const float length = root(square(cB - cA) + square(rA - rB));
  const SideSpan side = spanOf(g, a, b);
  auto add = [&](float error, unsigned int entry) {
    const float pr = static_cast<float>(vertices[entry].row), pc = static_cast<float>(vertices[entry].col);
    return length == 0.0f ? addPointPoint(error, rA, cA, pr, pc) : addLinePoint(error, rA, cA, rB, cB, length, pr, pc);
  };
  if (sampledAbove(side.span, limit, [&](unsigned int i) { return add(0.0f, (a + i) % g); })) return limit * 2.0f + 1.0f;
  float error = 0.0f;
  unsigned int entry = static_cast<unsigned int>(a);
  for (unsigned int i = 0; i < side.span && !(error > limit); ++i) {
    error = add(error, entry);
    if (++entry == g) entry = 0;
  }
  return error;
}

// The least-squares arc of side a -> b; its error stops growing past limit as above.
Segment arcLeastSquares(const Vertex* vertices, unsigned int g, int a, int b, float limit) {
  Segment segment = endpoints(vertices, a, b);
  const auto [rA, cA, rB, cB] = sideEnds(vertices, a, b);
  const SideSpan side = spanOf(g, a, b);

  // Centre on the perpendicular bisector (r, m r + q), circle through A.
  float m, q;
  bisector(rA, cA, rB, cB, m, q);
  const double constant = square(rA) + square(cA - q);
  float s1 = 0.0f, s2 = 0.0f;
  forEntries(vertices, g, a, side.upToB,
             [&](float pr, float pc) { addCentreSums(s1, s2, rA, cA, m, q, constant, pr, pc); });
  // A vertical side makes m infinite and S2 not a number; an infinite S2 comes from the same cause.
  if (!(s2 >= 0.001) || !std::isfinite(s2)) return noArc(segment);

  const float r0 = -s1 / s2;
  const float c0 = m * std::trunc(r0) + q;
  const float radius = root(square(rA - r0) + square(cA - c0));
  // A zero radius is no arc (and would read as a line when drawn).
  if (radius == 0.0f || !std::isfinite(radius)) return noArc(segment);

  float error = 0.0f;
  unsigned int entry = static_cast<unsigned int>(a);
  for (unsigned int i = 0; i < side.span && !(error > limit); ++i) {
    error = addArcPoint(error, r0, c0, radius, static_cast<float>(vertices[entry].row),
                        static_cast<float>(vertices[entry].col));
    if (++entry == g) entry = 0;
  }
  return withArc(segment, r0, c0, radius, error);
}

// fit_Side's choice between an arc error and the line error.
inline float storedError(float arcError, float lineError) { return arcError < lineError ? arcError : lineError; }

}  // namespace

Segment fitLine_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  Segment segment = endpoints(vertices, a, b);
  segment.radius = 0.0f;
  segment.error = lineError(vertices, g, a, b, std::numeric_limits<float>::infinity());
  return segment;
}

Segment fitArcLeastSquares_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  return arcLeastSquares(vertices, g, a, b, std::numeric_limits<float>::infinity());
}

Segment fitArcStepped_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  Segment segment = endpoints(vertices, a, b);
  const auto [rA, cA, rB, cB] = sideEnds(vertices, a, b);
  const SideSpan side = spanOf(g, a, b);

  const float norm = root(square(cA - cB) + square(rB - rA));
  // Coincident vertices have no bisector to walk along.
  if (norm == 0.0f) return noArc(segment);
  const float stepRow = (cA - cB) / norm, stepCol = (rB - rA) / norm;

  // Error of the circle through B centred at (row, col).
  auto errorAt = [&](float row, float col) {
    const float radius = root(square(rB - row) + square(cB - col));
    float error = 0.0f;
    forEntries(vertices, g, a, side.upToB, [&](float pr, float pc) {
      const float distance = root(square(pr - row) + square(pc - col));
      error = static_cast<float>(error + square(distance - radius));
    });
    return error;
  };

  float row0 = (rA + rB) / 2.0f, col0 = (cA + cB) / 2.0f;
  float row1 = row0 + stepRow, col1 = col0 + stepCol;
  float error0 = errorAt(row0, col0), error1 = errorAt(row1, col1);
  float row, col, error;
  int steps = 0;
  if (error0 > error1) {
    while (error0 > error1 && steps < kMaxSteps) {
      row0 = row1;
      col0 = col1;
      row1 = row1 + stepRow;
      col1 = col1 + stepCol;
      error0 = error1;  // the same centre gives the same error
      error1 = errorAt(row1, col1);
      ++steps;
    }
    row = row0, col = col0, error = error0;
  } else {
    while (error0 < error1 && steps < kMaxSteps) {
      row1 = row0;
      col1 = col0;
      row0 = row0 - stepRow;
      col0 = col0 - stepCol;
      error1 = error0;
      error0 = errorAt(row0, col0);
      ++steps;
    }
    row = row1, col = col1, error = error1;
  }
  const float radius = root(square(rB - row) + square(cB - col));
  if (radius == 0.0f || !std::isfinite(radius)) return noArc(segment);
  return withArc(segment, row, col, radius, error);
}

Segment fit_Side(const Vertex* vertices, unsigned int g, int a, int b, int measure) {
  const Segment line = fitLine_Side(vertices, g, a, b);
  const Segment arc = measure == 1 ? fitArcStepped_Side(vertices, g, a, b)
                                   : fitArcLeastSquares_Side(vertices, g, a, b);
  return arc.error < line.error ? arc : line;
}

// --- many sides at once, for the exact optimum ---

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

}  // namespace

SideErrors::SideErrors(const Vertex* vertices, unsigned int g, int measure)
    : vertices_(vertices), g_(g), measure_(measure), rows_(2 * static_cast<size_t>(g)), cols_(2 * static_cast<size_t>(g)) {
  for (size_t i = 0; i < 2 * static_cast<size_t>(g); ++i) {
    rows_[i] = static_cast<float>(vertices[i % g].row);
    cols_[i] = static_cast<float>(vertices[i % g].col);
  }
}

void SideErrors::fromEntry(int a, int firstSpan, int count, float limit, float* errors) const {
  const unsigned int g = g_;
  for (int done = 0; done < count;) {
    const int span = firstSpan + done;
    const int b = static_cast<int>((static_cast<unsigned int>(a) + static_cast<unsigned int>(span)) % g);
    // The one-vertex side, and the stepped measure, whose walk cannot be shared, one at a time.
    if (measure_ == 1 || static_cast<unsigned int>(span) >= g) {
      const float line = lineError(vertices_, g, a, b, limit);
      const float arc = measure_ == 1 ? fitArcStepped_Side(vertices_, g, a, b).error
                                      : arcLeastSquares(vertices_, g, a, b, limit).error;
      errors[done++] = storedError(arc, line);
      continue;
    }
    int lanes = count - done;
    if (lanes > kLanes) lanes = kLanes;
    if (static_cast<unsigned int>(span + lanes) > g) lanes = static_cast<int>(g) - span;

    const float* rows = rows_.data();
    const float* cols = cols_.data();
    const float rA = rows[a], cA = cols[a];
    float m[kLanes], q[kLanes], s1[kLanes], s2[kLanes];
    double constant[kLanes];
    int upTo[kLanes];  // one past the last point of the centre sums, in the doubled entries
    int shared = 2 * static_cast<int>(g), last = a;
    for (int i = 0; i < kLanes; ++i) {
      const int end = a + span + (i < lanes ? i : lanes - 1);  // spare lanes repeat the last side
      bisector(rA, cA, rows[end], cols[end], m[i], q[i]);
      constant[i] = square(rA) + square(cA - q[i]);
      upTo[i] = static_cast<unsigned int>(end) < g ? end + 1 : end;  // a direct side counts its end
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
      const int end = a + span + i;
      const float line = lineError(vertices_, g, a, static_cast<int>(static_cast<unsigned int>(end) % g), limit);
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

// --- the side cache ---

namespace {

// Fitted sides of one run. For contours of up to kDenseLimit entries a g x g table of indices
// into the fitted sides; beyond it a hash map, so that memory follows the sides actually met.
// The cache holds its own copy of the vertex list, so that it only ever serves that list.
class SideCache {
 public:
  SideCache(const Vertex* vertices, unsigned int g, int measure)
      : vertices_(vertices, vertices + g), g_(g), measure_(measure), dense_(g <= kDenseLimit) {
    if (dense_) index_.assign(static_cast<size_t>(g) * g, -1);
  }

  bool serves(const Vertex* vertices, unsigned int g, int measure) const {
    if (g != g_ || measure != measure_) return false;
    return vertices == vertices_.data() || std::memcmp(vertices, vertices_.data(), g * sizeof(Vertex)) == 0;
  }

  // The fit of side a -> b, copied out: a reference into sides_ would not survive its growth.
  Segment side(int a, int b) {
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
    if (found == sparse_.end())
      found = sparse_.emplace(key, fit_Side(vertices_.data(), g_, a, b, measure_)).first;
    return found->second;
  }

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

bool cacheEnabled = true;
std::unique_ptr<SideCache> openCache;

}  // namespace

void setSideCache_Search(int enabled) { cacheEnabled = enabled != 0; }

void openSideCache_Search(const Vertex* vertices, unsigned int g, int measure) {
  openCache.reset();
  if (cacheEnabled && vertices != nullptr && g > 0) openCache = std::make_unique<SideCache>(vertices, g, measure);
}

void closeSideCache_Search() { openCache.reset(); }

// --- evaluation ---

namespace {

// Makes best a copy of individual, in storage of its own.
bool takeAsBest(Individual& best, const Individual& individual, int k) {
  const size_t genes = static_cast<size_t>(vertex_count) + 2;
  if (best.chromosome == nullptr) best.chromosome = static_cast<Chromosome>(std::malloc(genes));
  if (best.segments == nullptr) best.segments = static_cast<Segment*>(std::malloc(static_cast<size_t>(k) * sizeof(Segment)));
  if (best.chromosome == nullptr || best.segments == nullptr) {
    std::printf("No hay suficiente memoria\n");
    return false;
  }
  std::memcpy(best.chromosome, individual.chromosome, genes);
  std::memcpy(best.segments, individual.segments, static_cast<size_t>(k) * sizeof(Segment));
  best.error = individual.error;
  best.fitness = individual.fitness;
  return true;
}

int evaluatePopulation(Individual* population, const Vertex* vertices, int k, Individual* bestA,
                       Individual* bestB, int popSize, int measure) {
  const unsigned int g = vertex_count;
  SideCache* cache = openCache && openCache->serves(vertices, g, measure) ? openCache.get() : nullptr;
  std::vector<int> chosen;
  chosen.reserve(static_cast<size_t>(k));
  float maxError = 0.0f, minError = 1e15f;

  for (int i = 0; i < popSize; ++i) {
    Individual& individual = population[i];
    chosen.clear();
    for (unsigned int position = 2; position < g + 2; ++position)
      if (individual.chromosome[position] == 1) chosen.push_back(static_cast<int>(position - 2));
    if (static_cast<int>(chosen.size()) != k) {
      std::printf("evaluate: chromosome %d has %zu vertices set instead of %d\n", i, chosen.size(), k);
      return 0;
    }
    // Each evaluation makes the segment array anew; one left from an earlier evaluation goes.
    std::free(individual.segments);
    individual.segments = static_cast<Segment*>(std::calloc(static_cast<size_t>(k), sizeof(Segment)));
    Segment* segments = individual.segments;
    if (segments == nullptr) {
      std::printf("No hay suficiente memoria\n");
      return 0;
    }
    float total = 0.0f;
    for (int s = 0; s < k; ++s) {
      const int a = chosen[static_cast<size_t>(s)];
      const int b = chosen[static_cast<size_t>((s + 1) % k)];
      segments[s] = cache != nullptr ? cache->side(a, b) : fit_Side(vertices, g, a, b, measure);
      total += segments[s].error;
    }
    individual.error = total;
    if (total > maxError) maxError = total;
    if (total < minError) minError = total;
  }

  const float reference = maxError + (maxError - minError) / 2.0f;
  float runningA = 0.0f, runningB = 0.0f;
  for (int i = 0; i < popSize; ++i) {
    Individual& individual = population[i];
    individual.fitness = reference - individual.error;
    const bool groupA = inGroupA(individual.chromosome) != 0;
    float& running = groupA ? runningA : runningB;
    Individual* best = groupA ? bestA : bestB;
    if (individual.fitness > running) {
      running = individual.fitness;
      if (individual.error < best->error && !takeAsBest(*best, individual, k)) return 0;
    }
  }

  // When every error is equal no fitness exceeds 0 and the rule above sets nothing; a record
  // that has never been set then takes its group's first individual of lowest error.
  for (Individual* best : {bestA, bestB}) {
    if (best->chromosome != nullptr) continue;
    const bool wantA = best == bestA;
    const Individual* lowest = nullptr;
    for (int i = 0; i < popSize; ++i) {
      const Individual& individual = population[i];
      if ((inGroupA(individual.chromosome) != 0) != wantA) continue;
      if (lowest == nullptr || individual.error < lowest->error) lowest = &individual;
    }
    if (lowest != nullptr && !takeAsBest(*best, *lowest, k)) return 0;
  }
  return 1;
}

}  // namespace

void release_Best(Individual* best) {
  if (best == nullptr) return;
  std::free(best->chromosome);
  std::free(best->segments);
  *best = Individual{nullptr, nullptr, 1e10f, 0.0f};
}

int evaluate_LeastSquares(Individual* population, const Vertex* vertices, int k, Individual* bestA,
                          Individual* bestB, int popSize) {
  return evaluatePopulation(population, vertices, k, bestA, bestB, popSize, 0);
}

int evaluate_Stepped(Individual* population, const Vertex* vertices, int k, Individual* bestA,
                     Individual* bestB, int popSize) {
  return evaluatePopulation(population, vertices, k, bestA, bestB, popSize, 1);
}
