// The steps the side fits are made of, shared by the fits of one side (fitness.cpp) and the
// many-sides batches of the exact optimum (side_errors.cpp), so that the search, its cache and the
// exact optimum all see the same bits for the same side.
//
// Coordinates and intermediate values are floats; squares and square roots are taken in double
// and stored as floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "search.h"

namespace fitting {

inline constexpr float kNoArcError = 1e15f;
inline constexpr int kMaxSteps = 2000;

inline double square(float value) { return static_cast<double>(value) * value; }

inline float root(double value) { return static_cast<float>(std::sqrt(value)); }

// Truncation toward zero that stays defined for centres far outside int32 (or not a number).
inline int32_t truncateCoordinate(float value) {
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
inline bool sampledAbove(unsigned int count, float limit, Term term) {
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

inline SideSpan spanOf(unsigned int g, int a, int b) {
  const bool closing = a >= b;
  const unsigned int span = closing ? static_cast<unsigned int>(b) + g - static_cast<unsigned int>(a)
                                    : static_cast<unsigned int>(b - a);
  return {span, closing ? span : span + 1, closing};
}

// Visits count entries from a onwards, wrapping modulo g.
template <typename Visit>
inline void forEntries(const Vertex* vertices, unsigned int g, int a, unsigned int count, Visit visit) {
  unsigned int entry = static_cast<unsigned int>(a);
  for (unsigned int i = 0; i < count; ++i) {
    visit(static_cast<float>(vertices[entry].row), static_cast<float>(vertices[entry].col));
    if (++entry == g) entry = 0;
  }
}

inline Segment endpoints(const Vertex* vertices, int a, int b) {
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

inline SideEnds sideEnds(const Vertex* vertices, int a, int b) {
  return {static_cast<float>(vertices[a].row), static_cast<float>(vertices[a].col),
          static_cast<float>(vertices[b].row), static_cast<float>(vertices[b].col)};
}

// The arc found for a side: centre truncated toward zero, radius and error as computed.
inline Segment withArc(Segment segment, float centreRow, float centreCol, float radius, float error) {
  segment.centre_row = truncateCoordinate(centreRow);
  segment.centre_col = truncateCoordinate(centreCol);
  segment.radius = radius;
  segment.error = error;
  return segment;
}

inline Segment noArc(Segment segment) {
  segment.centre_row = 0;
  segment.centre_col = 0;
  segment.radius = 0.0f;
  segment.error = kNoArcError;
  return segment;
}

// The line error of side a -> b; it stops adding points once the sum is above limit (the terms
// are never negative, so the sum can only grow).
inline float lineError(const Vertex* vertices, unsigned int g, int a, int b, float limit) {
  const SideEnds ends = sideEnds(vertices, a, b);  // plain names: lambdas below capture them
  const float rA = ends.rA, cA = ends.cA, rB = ends.rB, cB = ends.cB;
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
inline Segment arcLeastSquares(const Vertex* vertices, unsigned int g, int a, int b, float limit) {
  Segment segment = endpoints(vertices, a, b);
  const SideEnds ends = sideEnds(vertices, a, b);  // plain names: lambdas below capture them
  const float rA = ends.rA, cA = ends.cA, rB = ends.rB, cB = ends.cB;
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

}  // namespace fitting
