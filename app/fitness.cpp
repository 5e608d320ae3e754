// The two error measures of the search: each polygon side is fitted as a straight line and as
// a circular arc (by least squares or by a stepped walk of the centre), the better fit is kept,
// the side errors add up to an individual's total error, and the totals give the fitness and
// the two best records. Also the per-run cache of fitted sides.
//
// Coordinates and intermediate values are floats; squares and square roots are taken in double
// and stored as floats. Every fit goes through fit_Side, with or without the cache, so both
// paths produce the same bits.
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

struct Point {
  float row;
  float col;
};

// The contour points of side a -> b, in order from a. A direct side (a < b) runs a .. b; the
// closing side (a >= b) wraps modulo g and never reaches b, except that a one-vertex polygon
// (a == b) walks the whole contour once. withEnd asks for entry b too on a direct side.
void collectPoints(const Vertex* vertices, unsigned int g, int a, int b, bool withEnd,
                   std::vector<Point>& points) {
  points.clear();
  auto add = [&](unsigned int entry) {
    points.push_back({static_cast<float>(vertices[entry].row), static_cast<float>(vertices[entry].col)});
  };
  if (a < b) {
    for (int entry = a; entry < b; ++entry) add(static_cast<unsigned int>(entry));
    if (withEnd) add(static_cast<unsigned int>(b));
    return;
  }
  unsigned int entry = static_cast<unsigned int>(a);
  do {
    add(entry);
    entry = (entry + 1) % g;
  } while (entry != static_cast<unsigned int>(b));
}

Segment endpoints(const Vertex* vertices, int a, int b) {
  Segment segment{};
  segment.start_row = vertices[a].row;
  segment.start_col = vertices[a].col;
  segment.end_row = vertices[b].row;
  segment.end_col = vertices[b].col;
  return segment;
}

// The two vertices of side a -> b as floats; a >= b is the closing side.
struct SideEnds {
  float rA, cA, rB, cB;
  bool closing;
};

SideEnds sideEnds(const Vertex* vertices, int a, int b) {
  return {static_cast<float>(vertices[a].row), static_cast<float>(vertices[a].col),
          static_cast<float>(vertices[b].row), static_cast<float>(vertices[b].col), a >= b};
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

thread_local std::vector<Point> pointBuffer;

}  // namespace

Segment fitLine_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  Segment segment = endpoints(vertices, a, b);
  const auto [rA, cA, rB, cB, closing] = sideEnds(vertices, a, b);
  collectPoints(vertices, g, a, b, false, pointBuffer);
  const float length = root(square(cB - cA) + square(rA - rB));
  float error = 0.0f;
  if (length == 0.0f) {
    // Coincident vertices have no line through them: the side degenerates to the point, and a
    // point's error is its squared distance from the vertex.
    for (const Point& point : pointBuffer)
      error = static_cast<float>(error + (square(point.row - rA) + square(point.col - cA)));
  } else {
    for (const Point& point : pointBuffer) {
      const float n = (rB - rA) * (point.col - cA) - (cB - cA) * (point.row - rA);
      error = static_cast<float>(error + square(n / length));
    }
  }
  segment.radius = 0.0f;
  segment.error = error;
  return segment;
}

Segment fitArcLeastSquares_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  Segment segment = endpoints(vertices, a, b);
  const auto [rA, cA, rB, cB, closing] = sideEnds(vertices, a, b);

  // Centre on the perpendicular bisector (r, m r + q), circle through A.
  const float m = -(rB - rA) / (cB - cA);
  const float q = (cA + cB) / 2.0f - m * (rA + rB) / 2.0f;
  collectPoints(vertices, g, a, b, !closing, pointBuffer);
  float s1 = 0.0f, s2 = 0.0f;
  for (const Point& point : pointBuffer) {
    const float t = (point.row - rA) + m * (point.col - cA);
    const float e = static_cast<float>(square(rA) + square(cA - q) - square(point.row) - square(point.col - q));
    const float f = 2.0f * t;
    s1 += t * e;
    s2 += t * f;
  }
  // A vertical side makes m infinite and S2 not a number; an infinite S2 comes from the same cause.
  if (!(s2 >= 0.001) || !std::isfinite(s2)) return noArc(segment);

  const float r0 = -s1 / s2;
  const float c0 = m * std::trunc(r0) + q;
  const float radius = root(square(rA - r0) + square(cA - c0));
  // A zero radius is no arc (and would read as a line when drawn).
  if (radius == 0.0f || !std::isfinite(radius)) return noArc(segment);

  if (!closing) collectPoints(vertices, g, a, b, false, pointBuffer);
  float error = 0.0f;
  for (const Point& point : pointBuffer) {
    const float distance = root(square(point.row - r0) + square(point.col - c0));
    error = static_cast<float>(error + square(radius - distance));
  }
  return withArc(segment, r0, c0, radius, error);
}

Segment fitArcStepped_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  Segment segment = endpoints(vertices, a, b);
  const auto [rA, cA, rB, cB, closing] = sideEnds(vertices, a, b);

  const float norm = root(square(cA - cB) + square(rB - rA));
  // Coincident vertices have no bisector to walk along.
  if (norm == 0.0f) return noArc(segment);
  const float stepRow = (cA - cB) / norm, stepCol = (rB - rA) / norm;
  collectPoints(vertices, g, a, b, !closing, pointBuffer);

  // Error of the circle through B centred at (row, col).
  auto errorAt = [&](float row, float col) {
    const float radius = root(square(rB - row) + square(cB - col));
    float error = 0.0f;
    for (const Point& point : pointBuffer) {
      const float distance = root(square(point.row - row) + square(point.col - col));
      error = static_cast<float>(error + square(distance - radius));
    }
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

// --- the side cache ---

namespace {

// Fitted sides of one run. For contours of up to kDenseLimit entries a g x g table of indices
// into the fitted sides; beyond it a hash map, so that memory follows the sides actually met.
class SideCache {
 public:
  SideCache(const Vertex* vertices, unsigned int g, int measure)
      : vertices_(vertices), g_(g), measure_(measure), dense_(g <= kDenseLimit) {
    if (dense_) index_.assign(static_cast<size_t>(g) * g, -1);
  }

  bool serves(const Vertex* vertices, unsigned int g, int measure) const {
    return vertices == vertices_ && g == g_ && measure == measure_;
  }

  const Segment& side(int a, int b) {
    const size_t key = static_cast<size_t>(a) * g_ + static_cast<size_t>(b);
    if (dense_) {
      int32_t& slot = index_[key];
      if (slot < 0) {
        slot = static_cast<int32_t>(sides_.size());
        sides_.push_back(fit_Side(vertices_, g_, a, b, measure_));
      }
      return sides_[static_cast<size_t>(slot)];
    }
    auto found = sparse_.find(key);
    if (found == sparse_.end())
      found = sparse_.emplace(key, fit_Side(vertices_, g_, a, b, measure_)).first;
    return found->second;
  }

 private:
  static constexpr unsigned int kDenseLimit = 2048;
  const Vertex* vertices_;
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
  if (cacheEnabled) openCache = std::make_unique<SideCache>(vertices, g, measure);
}

void closeSideCache_Search() { openCache.reset(); }

// --- evaluation ---

namespace {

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
    auto* segments = static_cast<Segment*>(std::calloc(static_cast<size_t>(k), sizeof(Segment)));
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
    // A segment array left from an earlier evaluation goes, unless a best record holds it.
    if (individual.segments != nullptr && individual.segments != bestA->segments &&
        individual.segments != bestB->segments)
      std::free(individual.segments);
    individual.segments = segments;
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
      if (individual.error < best->error) *best = individual;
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
    if (lowest != nullptr) *best = *lowest;
  }
  return 1;
}

}  // namespace

int evaluate_LeastSquares(Individual* population, const Vertex* vertices, int k, Individual* bestA,
                          Individual* bestB, int popSize) {
  return evaluatePopulation(population, vertices, k, bestA, bestB, popSize, 0);
}

int evaluate_Stepped(Individual* population, const Vertex* vertices, int k, Individual* bestA,
                     Individual* bestB, int popSize) {
  return evaluatePopulation(population, vertices, k, bestA, bestB, popSize, 1);
}
