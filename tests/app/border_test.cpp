// The outline of filled shapes: the border follower on small fixtures, on filled drawings, on a
// shape with a hole, and the choice of the shape traced.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "drawing.h"
#include "picture.h"
#include "polyga.h"

namespace {

using Codes = std::vector<uint8_t>;

// Row and column offset of each chain code, clockwise from straight up: 0 is up, 2 right, 4 down,
// 6 left, and the odd codes are the diagonals between them.
constexpr int kStep[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// Turns a chain into the pixels it visits, start included. The last code is not walked: for the
// block of four, 2, 4, 6, 0 already leads back to the start and the closing 4 is left over.
// Writing i + 1 < size() instead of subtracting from the unsigned size keeps a lone pixel, which
// has no codes, at a path of one.
std::vector<std::pair<int, int>> replay(const ChainCode& chain) {
  std::vector<std::pair<int, int>> path{{chain.start_row, chain.start_col}};
  for (size_t i = 0; i + 1 < chain.codes.size(); ++i)
    path.push_back({path.back().first + kStep[chain.codes[i]][0], path.back().second + kStep[chain.codes[i]][1]});
  return path;
}

// Runs trace_Border with stderr captured and hands the text over when said is given. Google Test
// allows one stderr capture at a time, so it must not be called while another capture is open.
std::optional<ChainCode> border(const Image* image, std::string* said = nullptr) {
  testing::internal::CaptureStderr();
  std::optional<ChainCode> chain = trace_Border(image);
  const std::string err = testing::internal::GetCapturedStderr();
  if (said != nullptr) *said = err;
  return chain;
}

TEST(Border, SmallShapesClockwiseFromTheirFirstPixel) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    Codes codes;
  } cases[] = {
      {"a lone pixel", {"...", ".#.", "..."}, {}},
      {"a block of four", {"....", ".##.", ".##.", "...."}, {2, 4, 6, 0, 4}},
      {"a line, there and back", {".....", ".###.", "....."}, {2, 2, 6, 6, 2}},
      // The pixel inside is passed by: only the border is followed.
      {"a filled square", {".....", ".###.", ".###.", ".###.", "....."}, {2, 2, 4, 4, 6, 6, 0, 0, 4}},
      // Two parts that meet at one pixel are followed round both, through it twice.
      {"two blocks touching at a corner", {"##..", "##..", "..##", "..##"}, {2, 4, 3, 2, 4, 6, 0, 7, 6, 0, 4}},
      {"on the picture's edge", {"##", "##"}, {2, 4, 6, 0, 4}},
  };
  // The expected codes can be checked by hand. The touching blocks start at (0,0): 2 and 4 lead to
  // (1,1), 3 crosses to (2,2), 2, 4, 6, 0 go round the second block back to (2,2), 7 returns to
  // (1,1), and 6, 0 close the walk.
  for (const Case& c : cases) {
    Image* image = picture::fromText(c.rows, 0, 255);
    const std::optional<ChainCode> chain = border(image);
    ASSERT_TRUE(chain.has_value()) << c.name;
    EXPECT_EQ(chain->codes, c.codes) << c.name;
    const std::vector<std::string> after = picture::toText(image, 0);
    EXPECT_EQ(after, c.rows) << c.name << ": the picture is left alone";
    delete_Image(image);
  }
}

// Shape pixels with a 4-neighbour in the background that reaches the picture's outside.
std::set<std::pair<int, int>> outerBorder(const Image* image) {
  // Finds the expected border without the tracer: a flood fill marks the background connected to
  // the outside, and shape pixels beside it are collected.
  const Matrix* band = image->image_ptr[0];
  const int rows = static_cast<int>(band->rows), cols = static_cast<int>(band->cols);
  // Positions off the picture count as background, so a shape on the picture's edge still has
  // outside neighbours.
  auto black = [&](int r, int c) { return r >= 0 && c >= 0 && r < rows && c < cols && band->real_rows[r][c] == 0; };
  // Pixel (r, c) is kept at outside[r + 1][c + 1], which makes room for rows and columns -1 and
  // one past the end. This frame joins all margins, so one fill from (-1, -1) reaches them even
  // when the shape cuts the picture in two.
  std::vector<std::vector<bool>> outside(rows + 2, std::vector<bool>(cols + 2, false));  // framed by one
  std::vector<std::pair<int, int>> stack{{-1, -1}};
  outside[0][0] = true;
  while (!stack.empty()) {
    const auto [r, c] = stack.back();
    stack.pop_back();
    // Steps go only to the four direct neighbours. A diagonal step could slip between two shape
    // pixels that touch at a corner and flood a hole.
    const int next[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
    for (const auto& n : next)
      if (n[0] >= -1 && n[1] >= -1 && n[0] <= rows && n[1] <= cols && !black(n[0], n[1]) && !outside[n[0] + 1][n[1] + 1]) {
        outside[n[0] + 1][n[1] + 1] = true;
        stack.push_back({n[0], n[1]});
      }
  }
  std::set<std::pair<int, int>> pixels;
  // With the shift by one, the four tests look above, below, left and right of (r, c), in that
  // order.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (black(r, c) && (outside[r][c + 1] || outside[r + 2][c + 1] || outside[r + 1][c] || outside[r + 1][c + 2]))
        pixels.insert({r, c});
  return pixels;
}

// Compares the traced walk with outerBorder in both directions: no step may leave the border, and
// no part of the border may be missed.
TEST(Border, FilledDrawingsAreFollowedAlongTheirEdge) {
  struct Case {
    const char* name;
    int rows, cols;
    std::function<void(Image*)> draw;
  };
  const Case cases[] = {
      {"a filled square", 40, 40, [](Image* image) { drawing::fill(image, drawing::rectangle(5.5, 7.5, 30.5, 33.5)); }},
      {"a disc", 50, 50, [](Image* image) { drawing::fill(image, drawing::circle(24.3, 25.6, 18)); }},
      {"a horse", 110, 130, [](Image* image) { drawing::fill(image, drawing::horse(5, 5)); }},
      {"a five-pointed star", 100, 100, [](Image* image) { drawing::fill(image, drawing::star(50, 50, 45, 18, 5, 0.2)); }},
      // The border of the hole is not the shape's outline.
      {"a blob with a hole", 60, 60,
       [](Image* image) {
         // fill paints black, so the hole is drawn on a picture of its own and its black pixels
         // are then turned white in the shape. Its centre lies about 2.8 from the disc's, and 2.8
         // + 10 is well below 25, so the hole stays enclosed.
         drawing::fill(image, drawing::circle(30, 30, 25));
         Image* hole = picture::blank(60, 60, 255);
         drawing::fill(hole, drawing::circle(28, 32, 10));
         for (int r = 0; r < 60; ++r)
           for (int c = 0; c < 60; ++c)
             if (hole->image_ptr[0]->real_rows[r][c] == 0) image->image_ptr[0]->real_rows[r][c] = 255;
         delete_Image(hole);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image* image = picture::blank(static_cast<uint32_t>(c.rows), static_cast<uint32_t>(c.cols), 255);
    c.draw(image);
    const std::set<std::pair<int, int>> edge = outerBorder(image);
    std::string said;
    const std::optional<ChainCode> chain = border(image, &said);
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(said, "");
    const auto path = replay(*chain);
    // A one-pixel path would pass the closed-walk check below trivially, as its front and back are
    // the same element.
    ASSERT_GT(path.size(), 40u);
    EXPECT_EQ(path.back(), path.front()) << "a closed walk";
    for (const auto& p : path) EXPECT_TRUE(edge.count(p) == 1) << "(" << p.first << ", " << p.second << ") is off the edge";
    // A distance of 1 accepts a border pixel directly beside the walk, which diagonal steps can
    // pass by; a diagonal distance of about 1.41 already fails.
    for (const auto& [r, c] : edge) {
      double nearest = 1e9;
      for (const auto& p : path) nearest = std::min(nearest, std::hypot(p.first - r, p.second - c));
      EXPECT_LE(nearest, 1.0) << "(" << r << ", " << c << ") of the edge is missed";
    }
    // The vertex list spans the shape and turns once round it, clockwise.
    const std::optional<std::vector<Vertex>> vertices = vertices_Chain(*chain);
    ASSERT_TRUE(vertices.has_value());
    EXPECT_GE(vertices->size(), 4u);
    // The shoelace sum with x as column and y as row gives twice the signed area. For a block of
    // four starting at (0,0) the terms are 0, 1, 1, 0, so the sum is 2 for an area of 1; the
    // reverse direction gives -2. The path repeats its first pixel at the end, so no closing term
    // is needed.
    double area = 0;
    for (size_t i = 0; i + 1 < path.size(); ++i)
      area += path[i].second * path[i + 1].first - path[i + 1].second * path[i].first;
    EXPECT_GT(area, 0) << "clockwise on a picture whose rows grow downwards";
    delete_Image(image);
  }
}

// An all-white picture must give an empty result, not a chain without codes, which is what a lone
// pixel gives.
TEST(Border, NoBlackPixelIsReported) {
  Image* image = picture::blank(5, 5, 255);
  std::string said;
  EXPECT_FALSE(border(image, &said).has_value());
  EXPECT_EQ(said, "<trace_Border-error>: the image has no black pixel, so there is no outline to trace\n");
  delete_Image(image);
}

// Two coins: the large one holds the first dark pixel, the small one the first pixel of the
// skeleton (its centre lies higher). Both tracers take the large one.
TEST(FirstShape, IsTheOneHoldingTheFirstDarkPixel) {
  // Both coins have their top at row 8 (30 - 22 and 14 - 6), so the scan along that row meets the
  // large one first, near column 25 rather than 70. Once thinned, the small coin's remains lie
  // near row 14, above those of the large one near row 30.
  Image* coins = picture::blank(60, 90, 255);
  drawing::fill(coins, drawing::circle(30, 25, 22));
  drawing::fill(coins, drawing::circle(14, 70, 6));
  // The radius is one more than the coin's 22 to allow for rounding at its edge. The small coin
  // starts near column 64, far beyond 25 + 23 = 48.
  auto inLargeCoin = [](int r, int c) { return std::hypot(r - 30, c - 25) <= 23; };
  const std::string leftOut =
      "polyga: 1 other shape in the picture is left out; only the one that holds the first black pixel is traced\n";

  std::string said;
  const std::optional<ChainCode> edge = border(coins, &said);
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(said, leftOut);
  for (const auto& [r, c] : replay(*edge)) EXPECT_TRUE(inLargeCoin(r, c)) << r << ", " << c;

  // Thinning changes coins itself, so the filled shapes are copied first; trace_Contour needs them
  // to choose the coin.
  Image* shapes = duplicate_Image(coins);
  drawing::thinned(coins);
  testing::internal::CaptureStderr();
  const std::optional<ChainCode> plain = trace_Contour(coins);
  const std::optional<ChainCode> skeleton = trace_Contour(coins, shapes);
  said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(plain.has_value() && skeleton.has_value());
  // Without the filled shapes the tracer takes the small coin. Were this not so, the check on
  // skeleton below would pass even if the shapes argument had no effect.
  EXPECT_FALSE(inLargeCoin(plain->start_row, plain->start_col)) << "the fixture no longer shows the difference";
  for (const auto& [r, c] : replay(*skeleton)) EXPECT_TRUE(inLargeCoin(r, c)) << r << ", " << c;
  // The skeleton of a filled coin is a short open line, walked there and back.
  size_t told = 0;
  // Counts how often the message occurs. Both trace_Contour calls ran under one capture and each
  // has to report the coin it left out, hence 2.
  for (size_t at = said.find(leftOut); at != std::string::npos; at = said.find(leftOut, at + 1)) ++told;
  EXPECT_EQ(told, 2u) << said;
  delete_Image(shapes);
  delete_Image(coins);
}

TEST(FirstShape, WithoutASkeletonIsReported) {
  // The first shape runs along the top row, which thinning clears; a ring below it is not traced
  // in its place.
  Image* shapes = picture::fromText({"#####.....", "..........", "....###...", "....#.#...", "....###...", ".........."}, 0, 255);
  Image* thinned = duplicate_Image(shapes);
  drawing::thinned(thinned);
  testing::internal::CaptureStderr();
  // The first black pixel of shapes is (0,0), in the bar. The result must be empty instead of a
  // chain round the ring, which starts at row 2, column 4.
  EXPECT_FALSE(trace_Contour(thinned, shapes).has_value());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "<trace_Contour-error>: the shape that holds the first black pixel lies on the picture's outermost rows and "
            "columns, where thinning leaves nothing, so there is no contour to trace\n");
  delete_Image(thinned);
  delete_Image(shapes);
}

}  // namespace
