// Tests of the side fits, the two evaluation routines, the fitness values and the best records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "search.h"

// Internal linkage, so that another test file may compare segments its own way.
static bool operator==(const Segment& x, const Segment& y) { return std::memcmp(&x, &y, sizeof(Segment)) == 0; }

namespace {

// Keeps vertex_count as the tests found it.
class FitnessTest : public ::testing::Test {
 protected:
  void TearDown() override { vertex_count = savedCount_; }
  void use(const std::vector<Vertex>& vertices) {
    vertices_ = vertices;
    vertex_count = static_cast<unsigned int>(vertices.size());
  }
  unsigned int g() const { return static_cast<unsigned int>(vertices_.size()); }
  const Vertex* v() const { return vertices_.data(); }

  // A chromosome choosing the given vertex entries, with the given tags.
  Chromosome choose(std::vector<int> entries, int tag0 = 0, int tag1 = 0) {
    auto* chromosome = static_cast<Chromosome>(std::calloc(g() + 2, 1));
    chromosome[0] = static_cast<int8_t>(tag0);
    chromosome[1] = static_cast<int8_t>(tag1);
    for (int entry : entries) chromosome[2 + entry] = 1;
    return chromosome;
  }

  SearchRun run_;
  std::vector<Vertex> vertices_;
  unsigned int savedCount_ = vertex_count;
};

Individual unsetBest() { return Individual{nullptr, nullptr, 1e10f, 0.0f}; }

// A best record that frees what it owns when the test ends.
struct Best : Individual {
  Best() : Individual(unsetBest()) {}
  ~Best() { release_Best(this); }
  Best(const Best&) = delete;
  Best& operator=(const Best&) = delete;
};

// A chromosome made by choose() freed along with the population.
void freeAll(std::vector<Individual>& population) {
  for (Individual& individual : population) {
    std::free(individual.chromosome);
    std::free(individual.segments);
  }
}

// The tags and genes of a chromosome of g entries, to compare records by what they hold.
std::vector<int8_t> bytesOf(Chromosome chromosome, unsigned int g) {
  return chromosome == nullptr ? std::vector<int8_t>{} : std::vector<int8_t>(chromosome, chromosome + g + 2);
}

std::vector<Segment> sidesOf(const Individual& record, int k) {
  return record.segments == nullptr ? std::vector<Segment>{} : std::vector<Segment>(record.segments, record.segments + k);
}

TEST_F(FitnessTest, LineErrorIsTheSquaredDistanceOfThePointsBeforeTheEnd) {
  // Entries 0..3: the side 0 -> 2 sees entry 1 at distance 1 and entry 0 on the line; entry 2
  // is the end and does not count; entry 3 lies outside the side.
  use({{0, 0}, {1, 2}, {0, 4}, {9, 9}});
  struct Case {
    int a, b;
    float error;
  } cases[] = {
      {0, 2, 1.0f},   // direct side
      {0, 1, 0.0f},   // a side of one point: its start lies on its own line
      {2, 0, 81.0f},  // closing side 2 -> 3 -> stop at 0; (9, 9) is 9 rows off the line
  };
  for (const Case& c : cases) {
    const Segment line = fitLine_Side(v(), g(), c.a, c.b);
    SCOPED_TRACE(testing::Message() << c.a << " -> " << c.b);
    EXPECT_FLOAT_EQ(line.error, c.error);
    EXPECT_EQ(line.radius, 0.0f);
    EXPECT_EQ(line.start_row, vertices_[static_cast<size_t>(c.a)].row);
    EXPECT_EQ(line.end_col, vertices_[static_cast<size_t>(c.b)].col);
  }
}

TEST_F(FitnessTest, CollinearSideKeepsTheLineBecauseNoArcErrorIsBelowZero) {
  use({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 5}});
  for (int measure : {0, 1}) {
    const Segment side = fit_Side(v(), g(), 0, 3, measure);
    EXPECT_EQ(side.error, 0.0f) << "measure " << measure;
    EXPECT_EQ(side.radius, 0.0f) << "measure " << measure;
  }
}

// An arc is stored only when its error is strictly below the line's: on an exact tie the side
// stays a line, in the side fit and in the evaluation of a polygon.
TEST_F(FitnessTest, AnExactTieBetweenArcAndLineKeepsTheLine) {
  struct Case {
    const char* name;
    std::vector<Vertex> contour;
    int measure;
    float error;  // of both fits of the side 0 -> last entry, up to rounding
  } cases[] = {
      // The line misses (-4, 0) by sqrt(8); the least-squares circle of radius sqrt(8) misses the
      // points by as much in all.
      {"least squares, both 8", {{0, 0}, {-4, 0}, {-2, -2}, {-4, -4}}, 0, 8.0f},
      // No point between the vertices: the line and the first centre on the bisector fit exactly.
      {"stepped, both 0", {{0, 0}, {0, 2}}, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use(c.contour);
    const int b = static_cast<int>(g()) - 1;
    const Segment line = fitLine_Side(v(), g(), 0, b);
    const Segment arc = c.measure == 0 ? fitArcLeastSquares_Side(v(), g(), 0, b) : fitArcStepped_Side(v(), g(), 0, b);
    EXPECT_FLOAT_EQ(line.error, c.error);
    ASSERT_EQ(arc.error, line.error) << "not an exact tie";
    ASSERT_GT(arc.radius, 0.0f);
    EXPECT_TRUE(fit_Side(v(), g(), 0, b, c.measure) == line);

    std::vector<Individual> population{{choose({0, b}), nullptr, 0.0f, -1.0f}};
    Best bestA, bestB;
    auto evaluate = c.measure == 0 ? evaluate_LeastSquares : evaluate_Stepped;
    ASSERT_EQ(evaluate(run_, population.data(), v(), 2, &bestA, &bestB, 1), 1);
    EXPECT_TRUE(population[0].segments[0] == line);
    freeAll(population);
  }
}

TEST_F(FitnessTest, ArcsThroughThreePointsOfACircle) {
  // (0,0), (1,2), (0,4) lie on the circle of centre (-1.5, 2) and radius 2.5. The least squares
  // fit finds it exactly; the stepped walk, in unit steps from the midpoint, stops at (-2, 2).
  use({{0, 0}, {1, 2}, {0, 4}});
  const Segment leastSquares = fitArcLeastSquares_Side(v(), g(), 0, 2);
  EXPECT_EQ(leastSquares.centre_row, -1);  // -1.5 truncated toward zero
  EXPECT_EQ(leastSquares.centre_col, 2);
  EXPECT_FLOAT_EQ(leastSquares.radius, 2.5f);
  EXPECT_FLOAT_EQ(leastSquares.error, 0.0f);

  const Segment stepped = fitArcStepped_Side(v(), g(), 0, 2);
  EXPECT_EQ(stepped.centre_row, -2);
  EXPECT_EQ(stepped.centre_col, 2);
  EXPECT_FLOAT_EQ(stepped.radius, std::sqrt(8.0f));
  EXPECT_NEAR(stepped.error, std::pow(3.0 - std::sqrt(8.0), 2.0), 1e-6);

  // Both arcs beat the line (error 1), so the stored side is an arc.
  EXPECT_FLOAT_EQ(fit_Side(v(), g(), 0, 2, 0).radius, 2.5f);
  EXPECT_FLOAT_EQ(fit_Side(v(), g(), 0, 2, 1).radius, std::sqrt(8.0f));
}

TEST_F(FitnessTest, BothArcFitsFindTheCircleOnTheFarSideOfTheChord) {
  // (0,0), (-1,5), (0,10): centre (12, 5), radius 13. The stepped walk goes against the normal.
  use({{0, 0}, {-1, 5}, {0, 10}});
  for (int measure : {0, 1}) {
    const Segment arc = measure == 0 ? fitArcLeastSquares_Side(v(), g(), 0, 2) : fitArcStepped_Side(v(), g(), 0, 2);
    SCOPED_TRACE(measure);
    EXPECT_EQ(arc.centre_row, 12);
    EXPECT_EQ(arc.centre_col, 5);
    EXPECT_FLOAT_EQ(arc.radius, 13.0f);
    EXPECT_FLOAT_EQ(arc.error, 0.0f);
    EXPECT_FLOAT_EQ(fit_Side(v(), g(), 0, 2, measure).radius, 13.0f);
  }
}

TEST_F(FitnessTest, LeastSquaresArcErrorLeavesOutTheEndVertex) {
  // A = (0, 0), P = (1, 0), B = (2, 4): m = -0.5, q = 2.5, S1 = -1, S2 = 2, so r0 = 0.5 and
  // the centre column m * trunc(r0) + q = 2.5. That centre is off the bisector: the circle runs
  // through A and P (error 0) but misses B, which would add about 0.18 if it were counted.
  use({{0, 0}, {1, 0}, {2, 4}});
  const Segment arc = fitArcLeastSquares_Side(v(), g(), 0, 2);
  EXPECT_EQ(arc.centre_row, 0);
  EXPECT_EQ(arc.centre_col, 2);
  EXPECT_FLOAT_EQ(arc.radius, std::sqrt(6.5f));
  EXPECT_EQ(arc.error, 0.0f);
  // The line leaves P 4 / sqrt(20) off, error 0.8, so the arc is stored.
  EXPECT_FLOAT_EQ(fitLine_Side(v(), g(), 0, 2).error, 0.8f);
  const Segment side = fit_Side(v(), g(), 0, 2, 0);
  EXPECT_FLOAT_EQ(side.radius, std::sqrt(6.5f));
  EXPECT_EQ(side.error, 0.0f);
}

TEST_F(FitnessTest, SteppedWalkTakesTheFirstStepWhenBothStartErrorsAreEqual) {
  // A side with no point between its vertices: every centre on the bisector fits, so the two
  // start errors are both 0 and the result is mid + n = (-1, 1) at once, with no walk.
  use({{0, 0}, {0, 2}});
  const Segment arc = fitArcStepped_Side(v(), g(), 0, 1);
  EXPECT_EQ(arc.centre_row, -1);
  EXPECT_EQ(arc.centre_col, 1);
  EXPECT_FLOAT_EQ(arc.radius, std::sqrt(2.0f));
  EXPECT_EQ(arc.error, 0.0f);
}

TEST_F(FitnessTest, SideOfOneColumnHasNoLeastSquaresArc) {
  use({{0, 3}, {4, 5}, {8, 3}});
  const Segment arc = fitArcLeastSquares_Side(v(), g(), 0, 2);
  EXPECT_EQ(arc.radius, 0.0f);
  EXPECT_EQ(arc.error, 1e15f);
  const Segment side = fit_Side(v(), g(), 0, 2, 0);
  EXPECT_EQ(side.radius, 0.0f);
  EXPECT_FLOAT_EQ(side.error, 4.0f);  // the line: entry 1 is two columns off
}

TEST_F(FitnessTest, SteppedWalkStopsAfter2000StepsEitherWay) {
  // A chord of 100000 with a sagitta of 100: the best centre lies about 1.25e7 away, far beyond
  // the walk. Forward the result is the centre after 2000 steps; backward the one before it.
  struct Case {
    int sagittaRow;
    int centreRow;
  } cases[] = {{100, -2000}, {-100, 1999}};
  for (const Case& c : cases) {
    use({{0, 0}, {c.sagittaRow, 50000}, {0, 100000}});
    const Segment arc = fitArcStepped_Side(v(), g(), 0, 2);
    SCOPED_TRACE(c.sagittaRow);
    EXPECT_EQ(arc.centre_row, c.centreRow);
    EXPECT_EQ(arc.centre_col, 50000);
    EXPECT_GT(arc.error, 0.0f);
  }
}

TEST_F(FitnessTest, ClosingSideWrapsRoundTheContourAndStopsBeforeItsEnd) {
  // Entries 1 and 3 of five: the closing side 3 -> 1 visits 3, 4 and 0, whose rows off the
  // horizontal chord are 0, 1 and -2; entry 2 (row 5) belongs to the direct side only.
  use({{-2, 3}, {0, 0}, {5, 5}, {0, 10}, {1, 7}});
  EXPECT_FLOAT_EQ(fitLine_Side(v(), g(), 3, 1).error, 5.0f);
  EXPECT_FLOAT_EQ(fitLine_Side(v(), g(), 1, 3).error, 25.0f);

  // With k = 2 the polygon is the direct side 1 -> 3 and the closing side 3 -> 1.
  for (int measure : {0, 1}) {
    std::vector<Individual> population{{choose({1, 3}, 1, 0), nullptr, 0.0f, -1.0f}};
    Best bestA, bestB;
    auto evaluate = measure == 0 ? evaluate_LeastSquares : evaluate_Stepped;
    ASSERT_EQ(evaluate(run_, population.data(), v(), 2, &bestA, &bestB, 1), 1);
    const Segment* sides = population[0].segments;
    EXPECT_EQ(sides[0].start_row, 0);
    EXPECT_EQ(sides[0].end_col, 10);
    EXPECT_EQ(sides[1].start_col, 10);
    EXPECT_EQ(sides[1].end_col, 0);
    for (int s = 0; s < 2; ++s) {
      const int a = s == 0 ? 1 : 3, b = s == 0 ? 3 : 1;
      const Segment expected = fit_Side(v(), g(), a, b, measure);
      EXPECT_EQ(std::memcmp(&sides[s], &expected, sizeof(Segment)), 0) << "side " << s;
    }
    EXPECT_EQ(population[0].error, sides[0].error + sides[1].error);
    freeAll(population);
  }
}

TEST_F(FitnessTest, OneVertexPolygonScoresTheWholeContourAroundItsVertex) {
  // k = 1: the only side starts and ends at the same vertex; it is scored as the point itself,
  // against every contour entry, by both measures.
  use({{0, 0}, {0, 4}, {3, 4}, {3, 0}});
  for (int measure : {0, 1}) {
    std::vector<Individual> population{{choose({2}), nullptr, 0.0f, -1.0f}};
    Best bestA, bestB;
    auto evaluate = measure == 0 ? evaluate_LeastSquares : evaluate_Stepped;
    ASSERT_EQ(evaluate(run_, population.data(), v(), 1, &bestA, &bestB, 1), 1);
    const Segment& side = population[0].segments[0];
    // Distances from (3, 4): (0,0) 25, (0,4) 9, (3,4) 0, (3,0) 16.
    EXPECT_FLOAT_EQ(side.error, 50.0f) << "measure " << measure;
    EXPECT_EQ(side.radius, 0.0f);
    EXPECT_EQ(side.start_row, 3);
    EXPECT_EQ(side.end_col, 4);
    EXPECT_FLOAT_EQ(population[0].error, 50.0f);
    freeAll(population);
  }
}

TEST_F(FitnessTest, CoincidentVerticesScoreAsAPointAndNeverAsAnArc) {
  // Entries 0 and 2 share a position: no line, no bisector.
  use({{2, 2}, {2, 6}, {2, 2}, {5, 2}});
  for (int measure : {0, 1}) {
    const Segment side = fit_Side(v(), g(), 0, 2, measure);
    SCOPED_TRACE(measure);
    EXPECT_FLOAT_EQ(side.error, 16.0f);  // entry 1 is 4 away; entry 0 is the point itself
    EXPECT_EQ(side.radius, 0.0f);
    const Segment arc = measure == 0 ? fitArcLeastSquares_Side(v(), g(), 0, 2) : fitArcStepped_Side(v(), g(), 0, 2);
    EXPECT_EQ(arc.radius, 0.0f);
    EXPECT_EQ(arc.error, 1e15f);
  }
}

TEST_F(FitnessTest, ManySidesAtOnceGiveEachSideTheBitsOfItsOwnFit) {
  // The exact optimum's batches: every side from every start, by both measures, bit for bit as
  // fit_Side stores it; against a limit, exact when the error is within it and above it
  // otherwise. The contours have coincident entries, vertical and horizontal chords and arcs.
  auto wavy = [](int count, double radius) {
    std::vector<Vertex> points;
    for (int i = 0; i < count; ++i) {
      const double angle = 2.0 * M_PI * i / count;
      const double r = radius * (1.0 + 0.2 * std::sin(3.0 * angle));
      points.push_back({static_cast<int32_t>(std::lround(-r * std::cos(angle))),
                        static_cast<int32_t>(std::lround(r * std::sin(angle)))});
    }
    return points;
  };
  struct Case {
    const char* name;
    std::vector<Vertex> contour;
    int measureUpTo;
  } cases[] = {
      {"wavy", wavy(61, 25.0), 1},
      {"small wavy", wavy(17, 6.0), 1},
      {"repeated points", {{0, 0}, {0, 4}, {3, 4}, {3, 4}, {6, 4}, {6, 9}, {2, 9}, {2, 2}, {5, 1}, {1, 0}, {0, 0}}, 1},
      // Straight runs with one point off them: most of a side's error can sit in a single point.
      {"spikes", [] {
         std::vector<Vertex> points;
         for (int c = 0; c <= 40; ++c) points.push_back({c == 20 || c == 31 ? 3 : 0, c});
         for (int r = 1; r <= 20; ++r) points.push_back({r, 40 - (r == 10 ? 4 : 0)});
         for (int c = 39; c > 0; --c) points.push_back({20, c});
         return points;
       }(), 0},
  };
  for (const Case& c : cases) {
    use(c.contour);
    for (int measure = 0; measure <= c.measureUpTo; ++measure) {
      SCOPED_TRACE(testing::Message() << c.name << ", measure " << measure);
      const SideErrors sides(v(), g(), measure);
      std::vector<float> all(g()), fits;
      for (unsigned int a = 0; a < g(); ++a) {
        sides.fromEntry(static_cast<int>(a), 1, static_cast<int>(g()), INFINITY, all.data());
        for (unsigned int span = 1; span <= g(); ++span) {
          const float fit = fit_Side(v(), g(), static_cast<int>(a), static_cast<int>((a + span) % g()), measure).error;
          fits.push_back(fit);
          EXPECT_EQ(std::memcmp(&all[span - 1], &fit, sizeof(float)), 0) << a << " + " << span;
        }
      }
      // Each side against a limit of exactly its own error, and of the float just below it.
      for (unsigned int a = 0; a < g(); ++a) {
        for (unsigned int span = 1; span <= g(); ++span) {
          const float fit = fits[a * g() + span - 1];
          float got;
          sides.fromEntry(static_cast<int>(a), static_cast<int>(span), 1, fit, &got);
          EXPECT_EQ(std::memcmp(&got, &fit, sizeof(float)), 0) << a << " + " << span << " within its own error";
          const float below = std::nextafter(fit, -INFINITY);
          sides.fromEntry(static_cast<int>(a), static_cast<int>(span), 1, below, &got);
          EXPECT_GT(got, below) << a << " + " << span << " just above the limit";
        }
      }
      // A limit that about half the sides pass, and a batch that starts part-way.
      std::vector<float> sorted = fits;
      std::sort(sorted.begin(), sorted.end());
      const float limit = sorted[sorted.size() / 2];
      std::vector<float> some(g());
      for (unsigned int a = 0; a < g(); ++a) {
        const int first = 3, count = static_cast<int>(g()) - 2;
        sides.fromEntry(static_cast<int>(a), first, count, limit, some.data());
        for (int i = 0; i < count; ++i) {
          const float fit = fits[a * g() + static_cast<unsigned int>(first + i) - 1];
          if (fit <= limit)
            EXPECT_EQ(std::memcmp(&some[static_cast<size_t>(i)], &fit, sizeof(float)), 0) << a << " + " << first + i;
          else
            EXPECT_GT(some[static_cast<size_t>(i)], limit) << a << " + " << first + i;
        }
      }
    }
  }
}

TEST_F(FitnessTest, FitnessIsMeasuredFromHalfAboveTheWorstError) {
  // A square with a bump: each choice of three corners gives its own error.
  use({{0, 0}, {0, 5}, {0, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 0}, {5, 1}});
  std::vector<Individual> population{
      {choose({0, 2, 4}, 1, 0), nullptr, 0.0f, -1.0f},
      {choose({0, 4, 6}, 0, 1), nullptr, 0.0f, -1.0f},
      {choose({1, 3, 5}), nullptr, 0.0f, -1.0f},
      {choose({2, 4, 6}), nullptr, 0.0f, -1.0f},
  };
  Best bestA, bestB;
  ASSERT_EQ(evaluate_LeastSquares(run_, population.data(), v(), 3, &bestA, &bestB, 4), 1);
  float maxError = 0.0f, minError = 1e15f;
  for (const Individual& individual : population) {
    maxError = std::max(maxError, individual.error);
    minError = std::min(minError, individual.error);
  }
  ASSERT_LT(minError, maxError);
  const float reference = maxError + (maxError - minError) / 2.0f;
  for (const Individual& individual : population) EXPECT_EQ(individual.fitness, reference - individual.error);
  freeAll(population);
}

TEST_F(FitnessTest, BestRecordsTakeTheFirstLowestErrorOfTheirGroupAndOnlyImprove) {
  use({{0, 0}, {0, 5}, {0, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 0}, {5, 1}});
  // Group A: two copies of the same polygon (a tie) and a worse one; group B: one. The two copies
  // differ in their tags only, so the record shows which of them it took.
  std::vector<Individual> population{
      {choose({1, 3, 5}, 1, 0), nullptr, 0.0f, -1.0f},
      {choose({0, 4, 6}, 0, 1), nullptr, 0.0f, -1.0f},
      {choose({0, 4, 6}, 1, 0), nullptr, 0.0f, -1.0f},
      {choose({2, 4, 6}), nullptr, 0.0f, -1.0f},
  };
  Best bestA, bestB;
  ASSERT_EQ(evaluate_LeastSquares(run_, population.data(), v(), 3, &bestA, &bestB, 4), 1);
  ASSERT_LT(population[1].error, population[0].error);
  ASSERT_EQ(population[1].error, population[2].error);
  EXPECT_EQ(bytesOf(bestA.chromosome, g()), bytesOf(population[1].chromosome, g()));  // the earlier of the tie
  EXPECT_EQ(sidesOf(bestA, 3), sidesOf(population[1], 3));
  EXPECT_EQ(bestA.error, population[1].error);
  EXPECT_EQ(bestA.fitness, population[1].fitness);
  EXPECT_EQ(bytesOf(bestB.chromosome, g()), bytesOf(population[3].chromosome, g()));

  // Later populations. The record only changes for an error strictly below its own: an equal
  // error in a later population (the same polygon under other tags, and the fittest of its group
  // there) leaves the earlier record in place, a lower one replaces it.
  struct Later {
    const char* name;
    std::vector<int> groupA;  // the first individual of group A, tags (1, 0) where the record has (0, 1)
    bool replaces;
  } later[] = {
      {"worse everywhere", {1, 3, 5}, false},
      {"an equal error", {0, 4, 6}, false},
      {"a lower error", {0, 2, 4}, true},
  };
  for (const Later& c : later) {
    SCOPED_TRACE(c.name);
    std::vector<Individual> next{
        {choose(c.groupA, 1, 0), nullptr, 0.0f, -1.0f},
        {choose({1, 3, 6}), nullptr, 0.0f, -1.0f},        // group B, worse than its record
        {choose({2, 3, 4}, 0, 1), nullptr, 0.0f, -1.0f},  // the worst, so that the first is fit
    };
    const std::vector<int8_t> keptA = bytesOf(bestA.chromosome, g()), keptB = bytesOf(bestB.chromosome, g());
    const float errorA = bestA.error;
    ASSERT_EQ(evaluate_LeastSquares(run_, next.data(), v(), 3, &bestA, &bestB, 3), 1);
    ASSERT_GT(next[0].fitness, 0.0f) << "the first individual must pass the fitness rule";
    ASSERT_GT(next[1].error, bestB.error);
    if (c.replaces) {
      ASSERT_LT(next[0].error, errorA);
      EXPECT_EQ(bytesOf(bestA.chromosome, g()), bytesOf(next[0].chromosome, g()));
      EXPECT_EQ(bestA.error, next[0].error);
    } else {
      ASSERT_GE(next[0].error, errorA);
      EXPECT_EQ(bytesOf(bestA.chromosome, g()), keptA);
      EXPECT_EQ(bestA.error, errorA);
    }
    EXPECT_EQ(bytesOf(bestB.chromosome, g()), keptB);
    freeAll(next);
  }
  freeAll(population);
}

TEST_F(FitnessTest, BestRecordsKeepTheirOwnCopies) {
  // A record holds what the individual held when it was taken, whatever becomes of the
  // population afterwards: scribbled over, evaluated again or freed.
  use({{0, 0}, {0, 5}, {0, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 0}, {5, 1}});
  std::vector<Individual> population{
      {choose({0, 2, 4}, 1, 0), nullptr, 0.0f, -1.0f},
      {choose({1, 3, 7}), nullptr, 0.0f, -1.0f},
  };
  Best bestA, bestB;
  ASSERT_EQ(evaluate_Stepped(run_, population.data(), v(), 3, &bestA, &bestB, 2), 1);
  const std::vector<int8_t> genesA = bytesOf(population[0].chromosome, g());
  const std::vector<Segment> sidesA = sidesOf(population[0], 3);
  EXPECT_NE(bestA.chromosome, population[0].chromosome);
  EXPECT_NE(bestA.segments, population[0].segments);
  ASSERT_EQ(evaluate_Stepped(run_, population.data(), v(), 3, &bestA, &bestB, 2), 1);  // new segment arrays
  std::memset(population[0].chromosome, 1, g() + 2);
  freeAll(population);
  EXPECT_EQ(bytesOf(bestA.chromosome, g()), genesA);
  EXPECT_EQ(sidesOf(bestA, 3), sidesA);
  release_Best(&bestB);
  EXPECT_EQ(bestB.chromosome, nullptr);
  EXPECT_EQ(bestB.segments, nullptr);
  EXPECT_EQ(bestB.error, 1e10f);
}

TEST_F(FitnessTest, EqualErrorsGiveZeroFitnessAndStillSetBothBests) {
  // Every individual chooses all four corners of the square: one polygon, one error.
  use({{0, 0}, {0, 9}, {9, 9}, {9, 0}});
  std::vector<Individual> population{
      {choose({0, 1, 2, 3}, 0, 1), nullptr, 0.0f, -1.0f},
      {choose({0, 1, 2, 3}, 1, 0), nullptr, 0.0f, -1.0f},
      {choose({0, 1, 2, 3}), nullptr, 0.0f, -1.0f},
      {choose({0, 1, 2, 3}), nullptr, 0.0f, -1.0f},
  };
  Best bestA, bestB;
  ASSERT_EQ(evaluate_Stepped(run_, population.data(), v(), 4, &bestA, &bestB, 4), 1);
  for (const Individual& individual : population) EXPECT_EQ(individual.fitness, 0.0f);
  EXPECT_EQ(bytesOf(bestA.chromosome, g()), bytesOf(population[0].chromosome, g()));  // the first of group A
  EXPECT_EQ(bytesOf(bestB.chromosome, g()), bytesOf(population[2].chromosome, g()));
  EXPECT_EQ(better_Best(&bestA, &bestB), &bestB);
  freeAll(population);
}

TEST_F(FitnessTest, ChromosomeWithTheWrongNumberOfVerticesIsRefused) {
  use({{0, 0}, {0, 9}, {9, 9}, {9, 0}});
  std::vector<Individual> population{{choose({0, 2}), nullptr, 0.0f, -1.0f}};
  Best bestA, bestB;
  testing::internal::CaptureStdout();
  EXPECT_EQ(evaluate_LeastSquares(run_, population.data(), v(), 3, &bestA, &bestB, 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("instead of 3"), std::string::npos);
  EXPECT_EQ(population[0].segments, nullptr);
  freeAll(population);
}

}  // namespace
