// Tests of the exact optimum: against every choice of vertices on small contours, against a plain
// dynamic programme from every start over every side on larger ones, and against the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corners.h"
#include "search.h"

namespace {

// Contour-like point lists: a wavy closed curve sampled every few degrees, rounded to pixels
// (neighbouring entries may coincide), and a list with repeated points and vertical chords.
std::vector<Vertex> wavy(int count, double radius, double wobble) {
  std::vector<Vertex> points;
  for (int i = 0; i < count; ++i) {
    const double angle = 2.0 * M_PI * i / count;
    const double r = radius * (1.0 + wobble * std::sin(3.0 * angle) + 0.5 * wobble * std::cos(5.0 * angle));
    points.push_back({static_cast<int32_t>(std::lround(40 - r * std::cos(angle))),
                      static_cast<int32_t>(std::lround(40 + r * std::sin(angle)))});
  }
  return points;
}

std::vector<Vertex> awkward() {
  return {{0, 0}, {0, 4}, {3, 4}, {3, 4}, {6, 4}, {6, 9}, {2, 9}, {2, 2}, {5, 1}, {1, 0}, {0, 0}};
}

class ExactTest : public ::testing::Test {
 protected:
  void TearDown() override { vertex_count = savedCount_; }
  void use(std::vector<Vertex> vertices) {
    vertices_ = std::move(vertices);
    vertex_count = static_cast<unsigned int>(vertices_.size());
  }
  unsigned int g() const { return static_cast<unsigned int>(vertices_.size()); }

  // Runs exact_Polygon, returning its entries (empty when it failed) and what it printed.
  std::vector<int> exact(int k, int measure, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    const Segment* segments = exact_Polygon(run_, vertices_.data(), k, measure);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = out;
    if (segments == nullptr) return {};
    segments_.assign(segments, segments + k);
    return lastEntries_Search(run_);
  }

  // Every side's error as fit_Side stores it, by start entry and end entry.
  std::vector<std::vector<float>> table(int measure) const {
    std::vector<std::vector<float>> errors(g(), std::vector<float>(g()));
    for (unsigned int a = 0; a < g(); ++a)
      for (unsigned int b = 0; b < g(); ++b) errors[a][b] = fit_Side(vertices_.data(), g(), a, b, measure).error;
    return errors;
  }

  SearchRun run_;
  std::vector<Vertex> vertices_;
  std::vector<Segment> segments_;
  unsigned int savedCount_ = vertex_count;
};

TEST_F(ExactTest, FindsTheBestOfEveryChoiceOnSmallContours) {
  struct Case {
    const char* name;
    std::vector<Vertex> contour;
    int measureUpTo;  // the stepped measure walks up to 2000 steps per side: small cases only
  } cases[] = {
      {"wavy, 12 entries", wavy(12, 9.0, 0.25), 1},
      {"awkward, repeated points", awkward(), 1},
      {"wavy, 14 entries", wavy(14, 20.0, 0.2), 0},
  };
  for (const Case& c : cases) {
    use(c.contour);
    for (int measure = 0; measure <= c.measureUpTo; ++measure) {
      const std::vector<std::vector<float>> errors = table(measure);
      for (int k = 1; k <= static_cast<int>(g()); ++k) {
        SCOPED_TRACE(testing::Message() << c.name << ", measure " << measure << ", k " << k);
        const double best = corners::bestOfEveryChoice(errors, k);
        std::string printed;
        const std::vector<int> entries = exact(k, measure, &printed);
        ASSERT_EQ(entries.size(), static_cast<size_t>(k));
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
        EXPECT_NEAR(corners::total(errors, entries), best, 1e-9 * std::max(1.0, best));

        // The sides are the fits of consecutive entries, and the printed ISE is their total.
        float sum = 0.0f;
        for (int s = 0; s < k; ++s) {
          const Segment expected = fit_Side(vertices_.data(), g(), entries[static_cast<size_t>(s)],
                                            entries[static_cast<size_t>((s + 1) % k)], measure);
          EXPECT_EQ(std::memcmp(&segments_[static_cast<size_t>(s)], &expected, sizeof(Segment)), 0) << "side " << s;
          sum += expected.error;
        }
        char line[64];
        std::snprintf(line, sizeof line, "\nISE: %f\n", sum);
        EXPECT_EQ(printed, line);
      }
    }
  }
}

TEST_F(ExactTest, MatchesAPlainProgrammeFromEveryStartOnLargerContours) {
  // The reference fits every side and tries every start: nothing is left out on the way.
  // The stepped measure's long sides are passed over when a bound shows them above the limit;
  // the wavy contours have sides long enough for that.
  struct Case {
    const char* name;
    std::vector<Vertex> contour;
    int measure;
  } cases[] = {
      {"wavy", wavy(70, 30.0, 0.2), 0},
      {"nearly a circle", wavy(64, 30.0, 0.0), 0},
      {"awkward twice over", [] {
         std::vector<Vertex> twice = awkward();
         for (const Vertex& v : awkward()) twice.push_back({v.row + 7, v.col + 11});
         return twice;
       }(), 0},
      {"wavy, stepped", wavy(110, 30.0, 0.2), 1},
  };
  for (const Case& c : cases) {
    use(c.contour);
    const std::vector<std::vector<float>> errors = table(c.measure);
    const int n = static_cast<int>(g());
    for (int k : {2, 3, 5, 9, 17}) {
      SCOPED_TRACE(testing::Message() << c.name << ", k " << k);
      double best = INFINITY;
      for (int start = 0; start < n; ++start) {
        // cost[m][o]: least total of m sides from start to the entry o places on.
        std::vector<std::vector<double>> cost(static_cast<size_t>(k) + 1, std::vector<double>(static_cast<size_t>(n) + 1, INFINITY));
        cost[0][0] = 0.0;
        for (int m = 1; m <= k; ++m)
          for (int o = m; o <= n; ++o)
            for (int p = m - 1; p < o; ++p) {
              const double before = cost[static_cast<size_t>(m - 1)][static_cast<size_t>(p)];
              const float side = errors[static_cast<size_t>((start + p) % n)][static_cast<size_t>((start + o) % n)];
              if (before + side < cost[static_cast<size_t>(m)][static_cast<size_t>(o)])
                cost[static_cast<size_t>(m)][static_cast<size_t>(o)] = before + side;
            }
        best = std::min(best, cost[static_cast<size_t>(k)][static_cast<size_t>(n)]);
      }
      const std::vector<int> entries = exact(k, c.measure);
      ASSERT_EQ(entries.size(), static_cast<size_t>(k));
      EXPECT_NEAR(corners::total(errors, entries), best, 1e-9 * std::max(1.0, best));
    }
  }
}

TEST_F(ExactTest, EveryNumberOfThreadsGivesTheSameOptimum) {
  // The sides are fitted and the starts tried on the pool in whatever order its threads take them;
  // the polygon, its sides and the printed line must not depend on that.
  struct Case {
    const char* name;
    std::vector<Vertex> contour;
    int measure, k;
  } cases[] = {
      {"wavy, least squares", wavy(300, 60.0, 0.2), 0, 9},
      {"wavy, stepped", wavy(60, 25.0, 0.25), 1, 5},
      {"awkward twice over, one vertex", [] {
         std::vector<Vertex> twice = awkward();
         for (const Vertex& v : awkward()) twice.push_back({v.row + 7, v.col + 11});
         return twice;
       }(), 1, 1},
  };
  for (const Case& c : cases) {
    use(c.contour);
    std::string firstPrinted;
    std::vector<int> firstEntries;
    std::vector<Segment> firstSegments;
    for (int threads : {1, 2, 7}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
      run_.threads = threads;
      std::string printed;
      const std::vector<int> entries = exact(c.k, c.measure, &printed);
      ASSERT_EQ(entries.size(), static_cast<size_t>(c.k));
      if (threads == 1) {
        firstPrinted = printed, firstEntries = entries, firstSegments = segments_;
        continue;
      }
      EXPECT_EQ(printed, firstPrinted);
      EXPECT_EQ(entries, firstEntries);
      EXPECT_EQ(std::memcmp(segments_.data(), firstSegments.data(), segments_.size() * sizeof(Segment)), 0);
    }
  }
}

TEST_F(ExactTest, NeverAboveTheSearch) {
  use(wavy(90, 30.0, 0.2));
  for (int measure : {0, 1}) {
    for (int k : {4, 9}) {
      const std::vector<int> entries = exact(k, measure);
      ASSERT_EQ(entries.size(), static_cast<size_t>(k));
      float optimum = 0.0f;
      for (const Segment& side : segments_) optimum += side.error;
      for (unsigned int seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "measure " << measure << ", k " << k << ", seed " << seed);
        seedRandom_Search(run_, seed);
        testing::internal::CaptureStdout();
        const Segment* found = search_Polygon(run_, vertices_.data(), k, 20, 20, measure);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(found, nullptr);
        float ise = 0.0f;
        for (int s = 0; s < k; ++s) ise += found[s].error;
        EXPECT_LE(optimum, ise);
      }
    }
  }
}

TEST_F(ExactTest, ArgumentsItCannotUseAreRefusedWithAMessage) {
  use(wavy(10, 8.0, 0.1));
  struct Case {
    int k, measure;
    const char* says;
  } cases[] = {{0, 0, "number of vertices"}, {11, 0, "number of vertices"}, {3, 2, "measure"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    std::string printed;
    EXPECT_TRUE(exact(c.k, c.measure, &printed).empty());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("exact_Polygon"), std::string::npos);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(printed, "");
  }
  vertex_count = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(exact_Polygon(run_, vertices_.data(), 1, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no contour vertices"), std::string::npos);
}

}  // namespace
