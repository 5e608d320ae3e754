// Contour tracing and the vertex list on skeletons drawn in the tests ('#' black on white).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture.h"
#include "polyga.h"

// Internal linkage, so that another test file may compare vertices its own way.
static bool operator==(const Vertex& a, const Vertex& b) { return a.row == b.row && a.col == b.col; }
static std::ostream& operator<<(std::ostream& out, const Vertex& v) {
  return out << "(" << v.row << ", " << v.col << ")";
}

namespace {

using Rows = std::vector<std::string>;
using Codes = std::vector<uint8_t>;

constexpr int kStep[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

Image* skeleton(const Rows& rows) { return picture::fromText(rows, 0, 255); }

// Follows the moves of a chain (all but the terminator) and returns every position reached.
std::vector<Vertex> replay(const ChainCode& chain) {
  std::vector<Vertex> path{{chain.start_row, chain.start_col}};
  for (size_t i = 0; i + 1 < chain.codes.size(); ++i)
    path.push_back({path.back().row + kStep[chain.codes[i]][0], path.back().col + kStep[chain.codes[i]][1]});
  return path;
}

TEST(Contour, FourPixelDiamond) {
  Image* image = skeleton({".....", "..#..", ".#.#.", "..#..", "....."});
  const std::optional<ChainCode> chain = trace_Contour(image);
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(chain->start_row, 1);
  EXPECT_EQ(chain->start_col, 2);
  EXPECT_EQ(chain->codes, (Codes{3, 5, 7, 1, 5}));
  const std::optional<std::vector<Vertex>> vertices = find_Vertices(image);
  ASSERT_TRUE(vertices.has_value());
  EXPECT_EQ(*vertices, (std::vector<Vertex>{{1, 2}, {2, 3}, {3, 2}, {2, 1}}));
  EXPECT_EQ(vertex_count, 3u);
  delete_Image(image);
}

TEST(Contour, StraightRunsCollapseToTheirEnds) {
  // The walk runs right along the top first (right comes before down-right in the search).
  Image* image = skeleton({"........", ".######.", ".#....#.", ".#....#.", ".######.", "........"});
  const std::optional<ChainCode> chain = trace_Contour(image);
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(chain->codes, (Codes{2, 2, 2, 2, 2, 4, 4, 4, 6, 6, 6, 6, 6, 0, 0, 0, 4}));
  const std::optional<std::vector<Vertex>> vertices = find_Vertices(image);
  ASSERT_TRUE(vertices.has_value());
  // The last run, back up to the start, adds no entry.
  EXPECT_EQ(*vertices, (std::vector<Vertex>{{1, 1}, {1, 6}, {4, 6}, {4, 1}}));
  EXPECT_EQ(vertex_count, 3u);
  delete_Image(image);
}

TEST(Contour, FirstMovePrefersRightOverDownRight) {
  Image* image = skeleton({"......", ".##...", "..#...", ".#....", "......"});
  const std::optional<ChainCode> chain = trace_Contour(image);
  ASSERT_TRUE(chain.has_value());
  ASSERT_FALSE(chain->codes.empty());
  EXPECT_EQ(chain->codes.front(), 2);
  delete_Image(image);
}

TEST(Contour, TracingLeavesThePictureAlone) {
  const Rows rows = {".....", "..#..", ".#.#.", "..#..", "....."};
  Image* image = skeleton(rows);
  find_Vertices(image);
  EXPECT_EQ(picture::toText(image, 0), rows);
  delete_Image(image);
}

TEST(Contour, DegenerateSkeletons) {
  struct Case {
    const char* name;
    Rows rows;
    Codes codes;
    std::vector<Vertex> vertices;
  };
  const Case cases[] = {
      // No move at all: the chain is the start alone.
      {"isolated dot", {".....", "..#..", "....."}, {}, {{1, 2}}},
      // Out and straight back to the start: the second move reads as the terminator.
      {"two pixels", {".....", ".##..", "....."}, {2, 6, 2}, {{1, 1}}},
      // A dead end, closed back to the start: turned 45 degrees up, then diagonal, then straight.
      {"open line", {"........", "........", "..####..", "........"}, {2, 2, 2, 7, 5, 6, 2},
       {{2, 2}, {2, 5}, {1, 4}, {2, 3}}},
      // Down-right is tried before left, so the walk cuts the corner at (3, 3) and gets stuck
      // at (4, 3); the closing path goes diagonally up-left, then straight up to the start.
      {"open bend", {"......", ".###..", "...#..", "...#..", "...##.", "......"}, {2, 2, 4, 4, 3, 6, 7, 7, 0, 4},
       {{1, 1}, {1, 3}, {3, 3}, {4, 4}, {4, 3}, {2, 1}}},
  };
  for (const Case& c : cases) {
    Image* image = skeleton(c.rows);
    const std::optional<ChainCode> chain = trace_Contour(image);
    ASSERT_TRUE(chain.has_value()) << c.name;
    EXPECT_EQ(chain->codes, c.codes) << c.name;
    const std::optional<std::vector<Vertex>> vertices = find_Vertices(image);
    ASSERT_TRUE(vertices.has_value()) << c.name;
    EXPECT_EQ(*vertices, c.vertices) << c.name;
    EXPECT_EQ(vertex_count, c.vertices.size() - 1) << c.name;
    if (!c.codes.empty()) {
      EXPECT_EQ(replay(*chain).back(), c.vertices.front()) << c.name << ": the walk is closed";
    }
    delete_Image(image);
  }
}

TEST(Contour, OpenLineOnTheTopRowTurnsInward) {
  Image* image = skeleton({"####....", "........", "........"});
  const std::optional<ChainCode> chain = trace_Contour(image);
  ASSERT_TRUE(chain.has_value());
  for (const Vertex& v : replay(*chain)) EXPECT_GE(v.row, 0) << v;
  EXPECT_EQ(replay(*chain).back(), (Vertex{0, 0}));
  delete_Image(image);
}

TEST(Contour, NoBlackPixelIsReported) {
  Image* image = picture::blank(4, 4, 255);
  vertex_count = 99;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(find_Vertices(image).has_value());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "<trace_Contour-error>: the image has no black pixel, so there is no contour to trace\n");
  EXPECT_EQ(vertex_count, 0u);
  delete_Image(image);
}

// A closed outline far from the origin with a zigzag right side: coordinates beyond 255, more
// than 1997 moves and more than 500 vertex entries.
TEST(Contour, LargeContoursGrowTheirStorage) {
  const uint32_t rows = 1400, cols = 900;
  const int top = 300, bottom = 1300, left = 400, right = 800;
  Image* image = picture::blank(rows, cols, 255);
  unsigned char** px = image->image_ptr[0]->real_rows;
  for (int c = left; c <= right; ++c) px[top][c] = px[bottom][c] = 0;
  for (int r = top; r <= bottom; ++r) {
    px[r][left] = 0;
    px[r][right + (r - top) % 2] = 0;  // alternates between two columns: one corner per row
  }
  const std::optional<ChainCode> chain = trace_Contour(image);
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(chain->start_row, top);
  EXPECT_EQ(chain->start_col, left);
  EXPECT_GT(chain->codes.size(), 1998u);
  const std::vector<Vertex> path = replay(*chain);
  EXPECT_EQ(path.back(), (Vertex{top, left}));
  for (const Vertex& v : path) ASSERT_EQ(px[v.row][v.col], 0) << v << " is not on the outline";
  const std::optional<std::vector<Vertex>> vertices = find_Vertices(image);
  ASSERT_TRUE(vertices.has_value());
  EXPECT_GT(vertices->size(), 1000u);
  EXPECT_EQ(vertex_count, vertices->size() - 1);
  EXPECT_EQ(vertices->front(), (Vertex{top, left}));
  EXPECT_EQ((*vertices)[1], (Vertex{top, right}));
  EXPECT_EQ(vertices->back(), (Vertex{bottom, left}));
  delete_Image(image);
}

}  // namespace
