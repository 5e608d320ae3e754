// Tests of the sides measured over every pixel of the contour (--dense): the pixels rebuilt from
// the corner list, the exact optimum and the search under that measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corners.h"
#include "search.h"

namespace {

bool sameVertices(const std::vector<Vertex>& x, const std::vector<Vertex>& y) {
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const Vertex& p, const Vertex& q) {
           return p.row == q.row && p.col == q.col;
         });
}

TEST(DenseContour, PixelsBetweenCornersAreTheStepsOfTheirRuns) {
  struct Case {
    const char* name;
    std::vector<Vertex> corners;
    unsigned int g;
    std::vector<Vertex> points;
    std::vector<int> places;
  } cases[] = {
      // Right 3, down-right 2, left 5, up 2: the last corner (2, 0) leads back to the first.
      {"closed walk",
       {{0, 0}, {0, 3}, {2, 5}, {2, 0}},
       3,
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}, {2, 0}, {1, 0}},
       {0, 3, 5}},
      // An open line walked there and back: the way back passes the same pixels again.
      {"there and back", {{5, 5}, {5, 8}, {5, 6}}, 2, {{5, 5}, {5, 6}, {5, 7}, {5, 8}, {5, 7}, {5, 6}}, {0, 3}},
      {"one corner", {{4, 4}}, 1, {{4, 4}}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DenseContour dense = dense_Contour(c.corners.data(), c.corners.size(), c.g);
    EXPECT_TRUE(sameVertices(dense.points, c.points));
    EXPECT_EQ(dense.places, c.places);
  }
}

TEST(DenseContour, ASideCountsThePixelsOfItsRunsNotOnlyItsCorners) {
  // An L of two runs: the chord from the start to the end of the L passes the one corner between
  // them at distance 0 when the corners alone are counted, but every pixel of the runs lies off it.
  const std::vector<Vertex> corners{{0, 0}, {0, 4}, {4, 4}, {4, 0}};
  SearchRun corner, dense;
  useDense_Search(dense, corners.data(), corners.size(), 3);
  // Side 0 -> 2: corners (0,0), (0,4) before the end; pixels (0,0) .. (0,4), (1,4) .. (3,4).
  const Segment byCorners = runSide_Search(corner, corners.data(), 3, 0, 2, 0);
  const Segment byPixels = runSide_Search(dense, corners.data(), 3, 0, 2, 0);
  EXPECT_EQ(byPixels.start_row, 0);
  EXPECT_EQ(byPixels.end_row, 4);
  EXPECT_EQ(byPixels.end_col, 4);
  // The line from (0,0) to (4,4): the pixel (r, c) is |r - c| / sqrt 2 off it.
  double line = 0.0;
  for (int c = 0; c <= 4; ++c) line += c * c / 2.0;
  for (int r = 1; r <= 3; ++r) line += (4 - r) * (4 - r) / 2.0;
  EXPECT_FLOAT_EQ(fitLine_Side(dense.dense.points.data(), static_cast<unsigned int>(dense.dense.points.size()), 0, 8).error,
                  static_cast<float>(line));
  EXPECT_LE(byPixels.error, static_cast<float>(line));
  EXPECT_GT(byPixels.error, byCorners.error);
  EXPECT_EQ(byCorners.error, 0.0f);
}

class DenseRunTest : public ::testing::Test {
 protected:
  void TearDown() override { vertex_count = savedCount_; }
  // A corner list of a wavy closed curve: each corner is the end of a run of equal moves.
  void useWavy(int samples, double radius) {
    corners_ = cornersOfClosedCurve(30, 2000, [&](double angle) { return radius * (1.0 + 0.25 * std::sin(3.0 * angle)); });
    if (samples > 0 && corners_.size() > static_cast<size_t>(samples)) corners_.resize(static_cast<size_t>(samples));
    vertex_count = static_cast<unsigned int>(corners_.size() - 1);
    useDense_Search(run_, corners_.data(), corners_.size(), vertex_count);
  }
  unsigned int g() const { return vertex_count; }

  SearchRun run_;
  std::vector<Vertex> corners_;
  unsigned int savedCount_ = vertex_count;
};

TEST_F(DenseRunTest, ExactIsTheBestOfEveryChoiceUnderThePixelMeasure) {
  useWavy(13, 7.0);
  ASSERT_EQ(g(), 12u);
  for (int measure : {0, 1}) {
    std::vector<std::vector<float>> errors(g(), std::vector<float>(g()));
    for (unsigned int a = 0; a < g(); ++a)
      for (unsigned int b = 0; b < g(); ++b)
        errors[a][b] = runSide_Search(run_, corners_.data(), g(), static_cast<int>(a), static_cast<int>(b), measure).error;
    for (int k : {1, 2, 3, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "measure " << measure << ", k " << k);
      const double best = corners::bestOfEveryChoice(errors, k);
      testing::internal::CaptureStdout();
      const Segment* segments = exact_Polygon(run_, corners_.data(), k, measure);
      testing::internal::GetCapturedStdout();
      ASSERT_NE(segments, nullptr);
      const std::vector<int> entries = lastEntries_Search(run_);
      double sum = 0.0;
      for (size_t s = 0; s < entries.size(); ++s) {
        const Segment expected = runSide_Search(run_, corners_.data(), g(), entries[s], entries[(s + 1) % entries.size()], measure);
        EXPECT_EQ(std::memcmp(&segments[s], &expected, sizeof(Segment)), 0) << "side " << s;
        sum += expected.error;
      }
      EXPECT_NEAR(sum, best, 1e-9 * std::max(1.0, best));
    }
  }
}

TEST_F(DenseRunTest, SearchScoresItsSidesOverThePixelsWithOrWithoutCacheAndThreads) {
  useWavy(0, 14.0);
  for (int measure : {0, 1}) {
    std::string firstOutput;
    for (int variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE(testing::Message() << "measure " << measure << ", variant " << variant);
      run_.cacheEnabled = variant != 1;
      run_.threads = variant == 2 ? 3 : 1;
      run_.parallelWork = 0;
      seedRandom_Search(run_, 9u);
      testing::internal::CaptureStdout();
      const Segment* segments = search_Polygon(run_, corners_.data(), 6, 16, 10, measure);
      const std::string output = testing::internal::GetCapturedStdout();
      ASSERT_NE(segments, nullptr);
      const std::vector<int> entries = lastEntries_Search(run_);
      float total = 0.0f;
      for (size_t s = 0; s < entries.size(); ++s) {
        const Segment expected = runSide_Search(run_, corners_.data(), g(), entries[s], entries[(s + 1) % entries.size()], measure);
        EXPECT_EQ(std::memcmp(&segments[s], &expected, sizeof(Segment)), 0) << "side " << s;
        total += expected.error;
      }
      char line[64];
      std::snprintf(line, sizeof line, "\nISE: %f\n", total);
      EXPECT_NE(output.find(line), std::string::npos) << output;
      if (variant == 0) firstOutput = output;
      EXPECT_EQ(output, firstOutput);
    }
  }
}

TEST_F(DenseRunTest, ADenseContourOfOtherVerticesIsRefused) {
  useWavy(0, 10.0);
  vertex_count = g() - 1;  // the vertex list no longer matches the dense contour
  for (bool exact : {false, true}) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const Segment* segments = exact ? exact_Polygon(run_, corners_.data(), 4, 0) : search_Polygon(run_, corners_.data(), 4, 10, 2, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(segments, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dense contour"), std::string::npos);
  }
}

}  // namespace
