// The side errors of the exact optimum, many sides per call: sides that share a start entry are
// fitted together, bit for bit as fit_Side fits each of them alone.
#include <cmath>
#include <limits>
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

