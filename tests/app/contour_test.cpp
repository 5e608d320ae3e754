// Contour tracing and the vertex list on skeletons drawn in the tests ('#' black on white).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  Image* image = skeleton({"......", ".##...", "..#...", "......"});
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

// Whether every move of the chain is the plain walk's: the first black neighbour in the fixed
// order among the pixels not yet left (the start stays black), ending on the start.
bool isThePlainWalk(const Image* image, const ChainCode& chain) {
  static constexpr int kOrder[8] = {2, 3, 4, 5, 6, 7, 0, 1};
  const Matrix* band = image->image_ptr[0];
  std::vector<std::vector<bool>> left(band->rows, std::vector<bool>(band->cols, false));
  auto black = [&](long r, long c) {
    return r >= 0 && c >= 0 && r < band->rows && c < band->cols && band->real_rows[r][c] == 0 && !left[r][c];
  };
  long r = chain.start_row, c = chain.start_col;
  for (size_t i = 0; i + 1 < chain.codes.size(); ++i) {
    int expected = -1;
    for (int code : kOrder)
      if (expected < 0 && black(r + kStep[code][0], c + kStep[code][1])) expected = code;
    if (chain.codes[i] != expected) return false;
    if (i > 0) left[r][c] = true;
    r += kStep[expected][0];
    c += kStep[expected][1];
  }
  return r == chain.start_row && c == chain.start_col;
}

TEST(Contour, DegenerateSkeletons) {
  struct Case {
    const char* name;
    Rows rows;
    Codes codes;
    std::vector<Vertex> vertices;
    bool open;
  };
  const Case cases[] = {
      // No move at all: the chain is the start alone.
      {"isolated dot", {".....", "..#..", "....."}, {}, {{1, 2}}, false},
      // Out and back: the turn at the far pixel is a corner of the vertex list, not the end.
      {"two pixels", {".....", ".##..", "....."}, {2, 6, 2}, {{1, 1}, {1, 2}}, true},
      {"open line", {"........", "........", "..####..", "........"}, {2, 2, 2, 6, 6, 6, 2},
       {{2, 2}, {2, 5}}, true},
      // The plain walk cuts the corner at (3, 3) and gets stuck at (4, 3). Simplified, the corner
      // pixels (1, 3) and (4, 3) go (the two neighbours of each touch), and what is left is walked
      // out to (4, 4) and back, the last step straight onto the start.
      {"open bend", {"......", ".###..", "...#..", "...#..", "...##.", "......"}, {2, 3, 4, 3, 7, 0, 7, 6, 2},
       {{1, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 4}, {3, 3}, {2, 3}, {1, 2}}, true},
  };
  for (const Case& c : cases) {
    Image* image = skeleton(c.rows);
    testing::internal::CaptureStderr();
    const std::optional<ChainCode> chain = trace_Contour(image);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(chain.has_value()) << c.name;
    EXPECT_EQ(chain->codes, c.codes) << c.name;
    EXPECT_EQ(said, c.open ? "polyga: the outline is not closed; it is followed to its end and back\n" : "") << c.name;
    testing::internal::CaptureStderr();
    const std::optional<std::vector<Vertex>> vertices = find_Vertices(image);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(vertices.has_value()) << c.name;
    EXPECT_EQ(*vertices, c.vertices) << c.name;
    EXPECT_EQ(vertex_count, c.vertices.size() - 1) << c.name;
    if (!c.codes.empty()) {
      EXPECT_EQ(replay(*chain).back(), c.vertices.front()) << c.name << ": the walk is closed";
    }
    delete_Image(image);
  }
}

TEST(Contour, ClosedCurvesKeepThePlainWalk) {
  // Curves the plain walk already covers are traced by it, move for move, even where a
  // simplification would remove pixels (the corners of the rectangle touch both neighbours).
  std::vector<Rows> curves = {
      {".....", "..#..", ".#.#.", "..#..", "....."},
      {"........", ".######.", ".#....#.", ".#....#.", ".######.", "........"},
  };
  Image* circle = picture::blank(40, 40, 255);
  for (int i = 0; i < 720; ++i) {
    const double angle = M_PI * i / 360;
    circle->image_ptr[0]->real_rows[std::lround(20 + 15 * std::sin(angle))][std::lround(20 + 15 * std::cos(angle))] = 0;
  }
  Image* thinnedCircle = thin_Image(circle, 1);  // a drawn circle, thinned as the pipeline does
  ASSERT_NE(thinnedCircle, nullptr);
  std::vector<Image*> images{thinnedCircle};
  for (const Rows& rows : curves) images.push_back(skeleton(rows));
  for (Image* image : images) {
    testing::internal::CaptureStderr();
    const std::optional<ChainCode> chain = trace_Contour(image);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(chain.has_value());
    EXPECT_TRUE(isThePlainWalk(image, *chain));
    delete_Image(image);
  }
}

TEST(Contour, SimplifyingRemovesRedundantPixelsAndShortSpursOnly) {
  struct Case {
    const char* name;
    Rows before, after;
  };
  const Case cases[] = {
      {"corner pixels whose neighbours touch", {"......", ".###..", "...#..", "...###", "......"},
       {"......", ".##...", "...#..", "....##", "......"}},
      // The line's pixel at the junction goes first (its three neighbours touch); the spur then
      // hangs from (2, 5), and its two pixels below go.
      {"a spur of three pixels", {"...........", ".#########.", ".....#.....", ".....#.....", ".....#.....", "..........."},
       {"...........", ".####.####.", ".....#.....", "...........", "...........", "..........."}},
      {"a spur of four pixels below the new junction stays",
       {"...........", ".#########.", ".....#.....", ".....#.....", ".....#.....", ".....#.....", ".....#.....", "..........."},
       {"...........", ".####.####.", ".....#.....", ".....#.....", ".....#.....", ".....#.....", ".....#.....", "..........."}},
      // The centre's four neighbours touch each other, but without it there would be a hole.
      // The centre's four neighbours touch each other, but without it there would be a hole.
      {"a cross keeps its centre",
       {"...............", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".#############.", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", "..............."},
       {"...............", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".#############.", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", ".......#.......", "..............."}},
      {"a short line on its own stays", {".....", ".##..", "....."}, {".....", ".##..", "....."}},
      {"a ring stays a ring", {".....", ".###.", ".#.#.", ".###.", "....."}, {".....", "..#..", ".#.#.", "..#..", "....."}},
      {"a block thins to a line, other shapes go", {"##...", "##...", "...#.", "....."}, {".....", "##...", ".....", "....."}},
  };
  for (const Case& c : cases) {
    Image* image = skeleton(c.before);
    Image* simple = simplify_Skeleton(image);
    ASSERT_NE(simple, nullptr) << c.name;
    EXPECT_EQ(picture::toText(simple, 0), c.after) << c.name;
    EXPECT_EQ(picture::toText(image, 0), c.before) << c.name << ": the picture given is left alone";
    delete_Image(simple);
    delete_Image(image);
  }
}

TEST(Contour, ShapesTouchingTheBorderAreNeverReadOutside) {
  // Lines along the outermost rows and columns, open and closed: every position reached is a
  // black pixel of the picture.
  const std::vector<Rows> pictures = {
      {"####....", "........", "........"},
      {"#####", "#...#", "#####"},
      {"....#", "...#.", "..#..", ".#...", "#...."},
  };
  for (const Rows& rows : pictures) {
    Image* image = skeleton(rows);
    testing::internal::CaptureStderr();
    const std::optional<ChainCode> chain = trace_Contour(image);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(chain.has_value());
    for (const Vertex& v : replay(*chain)) {
      ASSERT_TRUE(v.row >= 0 && v.col >= 0 && v.row < static_cast<int>(rows.size()) && v.col < static_cast<int>(rows[0].size())) << v;
      EXPECT_EQ(rows[static_cast<size_t>(v.row)][static_cast<size_t>(v.col)], '#') << v;
    }
    EXPECT_EQ(replay(*chain).back(), (Vertex{chain->start_row, chain->start_col}));
    delete_Image(image);
  }
}

// Outlines drawn as thick strokes (dark on white) and thinned as the pipeline thins them.
double distanceToSegment(double r, double c, double r1, double c1, double r2, double c2) {
  const double dr = r2 - r1, dc = c2 - c1, length = dr * dr + dc * dc;
  const double t = length == 0 ? 0 : std::clamp(((r - r1) * dr + (c - c1) * dc) / length, 0.0, 1.0);
  return std::hypot(r - (r1 + t * dr), c - (c1 + t * dc));
}

Image* drawnAndThinned(int size, const std::vector<std::pair<double, double>>& points, bool closed, double halfWidth) {
  Image* image = picture::blank(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 255);
  const size_t sides = closed ? points.size() : points.size() - 1;
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c)
      for (size_t s = 0; s < sides; ++s) {
        const auto& [r1, c1] = points[s];
        const auto& [r2, c2] = points[(s + 1) % points.size()];
        if (distanceToSegment(r, c, r1, c1, r2, c2) <= halfWidth) image->image_ptr[0]->real_rows[r][c] = 0;
      }
  testing::internal::CaptureStdout();  // the thinning's report
  threshold_Image(image, 128);
  thin_Image(image, 1);
  threshold_Image(image, 128);
  testing::internal::GetCapturedStdout();
  return image;
}

TEST(Contour, DrawnOutlinesAreCoveredWhole) {
  auto star = [](double rotation) {
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < 10; ++i) {
      const double radius = i % 2 == 0 ? 45.0 : 20.0, angle = rotation + i * M_PI / 5;
      corners.push_back({50 - radius * std::cos(angle), 50 + radius * std::sin(angle)});
    }
    return corners;
  };
  auto arc = [](double from, double to) {
    std::vector<std::pair<double, double>> points;
    for (double angle = from; angle <= to + 1e-9; angle += 8)
      points.push_back({50 - 35 * std::sin(angle * M_PI / 180), 50 + 35 * std::cos(angle * M_PI / 180)});
    return points;
  };
  std::vector<std::pair<double, double>> letterG = arc(40, 360);
  letterG.push_back({50, 64});
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    bool closed;
    double halfWidth;
    bool open;  // walked to its end and back
  };
  const Case cases[] = {
      {"star, 1 px", star(0.3), true, 0.5, false},
      {"star, 3 px", star(0.3), true, 1.5, false},
      {"star turned, 3 px", star(0.1), true, 1.5, false},
      {"letter G, 1 px", letterG, false, 0.5, true},
      {"letter G, 3 px", letterG, false, 1.5, true},
      {"open arc", arc(200, 340), false, 1.0, true},
      {"square cut by the border", {{-5, 20}, {-5, 80}, {60, 80}, {60, 20}}, true, 1.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image* thinned = drawnAndThinned(100, c.points, c.closed, c.halfWidth);
    Image* simple = simplify_Skeleton(thinned);
    ASSERT_NE(simple, nullptr);
    testing::internal::CaptureStderr();
    const std::optional<ChainCode> chain = trace_Contour(thinned);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(said.find("not closed") != std::string::npos, c.open) << said;
    EXPECT_EQ(said.find("left out"), std::string::npos) << said;

    // On the skeleton all the way, round every pixel of the simplified shape, back to the start.
    const std::vector<Vertex> path = replay(*chain);
    std::vector<std::string> covered = picture::toText(simple, 255);  // '.' where black
    for (const Vertex& v : path) {
      ASSERT_EQ(thinned->image_ptr[0]->real_rows[v.row][v.col], 0) << v << " is off the skeleton";
      covered[static_cast<size_t>(v.row)][static_cast<size_t>(v.col)] = '#';
    }
    for (const std::string& row : covered) EXPECT_EQ(row.find('.'), std::string::npos) << row;
    EXPECT_EQ(path.back(), path.front());

    // The vertex list spans the shape: the same rows and columns at its extremes.
    testing::internal::CaptureStderr();
    const std::optional<std::vector<Vertex>> vertices = find_Vertices(thinned);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(vertices.has_value());
    auto extremes = [](const std::vector<Vertex>& points) {
      int top = INT32_MAX, bottom = INT32_MIN, left = INT32_MAX, right = INT32_MIN;
      for (const Vertex& v : points) {
        top = std::min(top, v.row), bottom = std::max(bottom, v.row);
        left = std::min(left, v.col), right = std::max(right, v.col);
      }
      return std::vector<int>{top, bottom, left, right};
    };
    EXPECT_EQ(extremes(*vertices), extremes(path));
    EXPECT_GE(vertex_count, 4u);
    delete_Image(simple);
    delete_Image(thinned);
  }
}

TEST(Contour, OnlyTheFirstShapeIsTracedAndTheOthersAreCounted) {
  struct Case {
    Rows rows;
    const char* said;
  } cases[] = {
      {{"#.....", "......", "...##.", "......"},
       "polyga: 1 other shape in the picture is left out; only the one that holds the first black pixel is traced\n"},
      {{".#.#.#", "......", "....#.", "#....."},
       "polyga: 4 other shapes in the picture are left out; only the one that holds the first black pixel is traced\n"},
  };
  for (const Case& c : cases) {
    Image* image = skeleton(c.rows);
    testing::internal::CaptureStderr();
    const std::optional<ChainCode> chain = trace_Contour(image);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->codes, Codes{});  // the first shape is a single dot in both
    delete_Image(image);
  }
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
