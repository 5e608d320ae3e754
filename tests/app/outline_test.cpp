// Outlines as users draw them, traced whole: closed outlines once around whatever small flaws
// their drawing has, open lines to their end and back, and the contours that a clean closed
// curve has always given, kept move for move.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drawing.h"
#include "picture.h"
#include "polyga.h"

namespace {

using drawing::Polyline;

// A fingerprint of a traced contour: its start, every code and the vertex list.
uint64_t fingerprint(const ChainCode& chain, const std::vector<Vertex>& vertices) {
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&](int64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= static_cast<uint8_t>(value >> (8 * i));
      hash *= 1099511628211ull;
    }
  };
  mix(chain.start_row);
  mix(chain.start_col);
  for (uint8_t code : chain.codes) mix(code);
  for (const Vertex& v : vertices) mix(v.row), mix(v.col);
  return hash;
}

struct Traced {
  ChainCode chain;
  std::vector<Vertex> vertices;
  std::string said;  // the error stream
};

Traced trace(const Image* image) {
  Traced traced;
  testing::internal::CaptureStderr();
  std::optional<ChainCode> chain = trace_Contour(image);
  std::optional<std::vector<Vertex>> vertices = find_Vertices(image);
  traced.said = testing::internal::GetCapturedStderr();
  if (chain) traced.chain = *chain;
  if (vertices) traced.vertices = *vertices;
  return traced;
}

Image* strokeOf(int rows, int cols, const Polyline& points, bool closed, double halfWidth) {
  Image* image = picture::blank(static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), 255);
  drawing::stroke(image, points, closed, halfWidth);
  return drawing::thinned(image);
}

constexpr int kStep[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// Every position a chain reaches, from its start to where its last move ends.
std::vector<Vertex> replay(const ChainCode& chain) {
  std::vector<Vertex> path{{chain.start_row, chain.start_col}};
  for (size_t i = 0; i + 1 < chain.codes.size(); ++i)
    path.push_back({path.back().row + kStep[chain.codes[i]][0], path.back().col + kStep[chain.codes[i]][1]});
  return path;
}

double nearest(const std::vector<Vertex>& path, int row, int col) {
  double best = 1e9;
  for (const Vertex& v : path) best = std::min(best, std::hypot(v.row - row, v.col - col));
  return best;
}

struct Pinned {
  const char* name;
  std::function<Image*()> make;
  uint64_t fingerprint;
  size_t moves;
  size_t entries;
};

// Clean closed curves are traced exactly as they always were: the same start, moves and vertex
// list, hence the same printed lines for the same seed.
TEST(Outline, CleanClosedCurvesKeepTheirContourMoveForMove) {
  const Pinned cases[] = {
      {"circle r10 1px", [] { return strokeOf(30, 30, drawing::circle(15, 15, 10), true, 0.5); }, 0x966182f643f783c9ull, 57, 24},
      {"circle r20 1px", [] { return strokeOf(50, 50, drawing::circle(25, 25, 20), true, 0.5); }, 0x4af560567c84b7d0ull, 113, 56},
      {"circle r35 1px", [] { return strokeOf(80, 80, drawing::circle(40, 40, 35), true, 0.5); }, 0x5449dd4fe66c69e1ull, 198, 92},
      {"circle r12.3 1px off centre", [] { return strokeOf(40, 44, drawing::circle(19.4, 22.7, 12.3), true, 0.5); },
       0xf3155cbef9b9996aull, 70, 36},
      {"circle r20 3px", [] { return strokeOf(50, 50, drawing::circle(25, 25, 20), true, 1.5); }, 0xaedd8f5653b2bdd7ull, 114, 52},
      {"circle r35 3px", [] { return strokeOf(80, 80, drawing::circle(40, 40, 35), true, 1.5); }, 0xb8bde6cbf27a10a1ull, 198, 100},
      {"rectangle 1px", [] { return strokeOf(40, 50, drawing::rectangle(5, 6, 30, 42), true, 0.5); }, 0x91d11b9489205a86ull, 119, 8},
      {"rectangle 3px", [] { return strokeOf(40, 50, drawing::rectangle(5, 6, 30, 42), true, 1.5); }, 0xfebd1f432844108eull, 116, 8},
      {"rectangle 5px", [] { return strokeOf(40, 50, drawing::rectangle(5, 6, 30, 42), true, 2.5); }, 0x66bd846d1151828dull, 114, 12},
      {"star 1px", [] { return strokeOf(100, 100, drawing::star(50, 50, 45, 20, 5, 0.3), true, 0.5); }, 0x65d86a07171d8e05ull, 269, 142},
      {"star 3px", [] { return strokeOf(100, 100, drawing::star(50, 50, 45, 20, 5, 0.3), true, 1.5); }, 0x02641b167a258722ull, 256, 129},
      {"diamond 1px", [] { return strokeOf(60, 60, {{5, 30}, {30, 55}, {55, 30}, {30, 5}}, true, 0.5); }, 0xb98751b4e275705bull, 101, 4},
      {"hexagon 1px", [] { return strokeOf(60, 60, drawing::circle(30, 30, 25, 6), true, 0.5); }, 0x7afffc2d3632fdd2ull, 137, 77},
      {"horse 1px", [] { return strokeOf(110, 130, drawing::horse(5, 5), true, 0.5); }, 0xba4f9d01d55017e6ull, 502, 199},
      {"horse 3px", [] { return strokeOf(110, 130, drawing::horse(5, 5), true, 1.5); }, 0xde4aa9d37c7ba5e2ull, 483, 175},
      {"the sample star", [] {
         Image* image = read_Image(POLYGA_SOURCE_DIR "/samples/star.ppm", 0);
         testing::internal::CaptureStdout();
         Image* gray = DAXOluminance(duplicate_Image(image));
         testing::internal::GetCapturedStdout();
         delete_Image(image);
         return drawing::thinned(gray);
       },
       0x21941ca9b316a999ull, 551, 284},
  };
  for (const Pinned& c : cases) {
    SCOPED_TRACE(c.name);
    Image* image = c.make();
    const Traced traced = trace(image);
    EXPECT_EQ(traced.said, "");
    EXPECT_EQ(traced.chain.codes.size(), c.moves);
    EXPECT_EQ(traced.vertices.size(), c.entries);
    EXPECT_EQ(fingerprint(traced.chain, traced.vertices), c.fingerprint);
    delete_Image(image);
  }
}

// A closed outline drawn with a flaw: the contour is one cycle, passes each pixel once, stays on
// the drawing and comes within 2 pixels of every pixel of the outline as drawn.
TEST(Outline, FlawedClosedOutlinesAreFollowedOnceRound) {
  struct Flaw {
    const char* name;
    int rows, cols;
    Polyline outline;              // closed
    std::vector<Polyline> extras;  // open strokes of the flaw, not part of the outline
    double halfWidth;
    std::vector<Vertex> holes;     // pixels of the stroke left white
  };
  const Flaw flaws[] = {
      // The end of the stroke overshoots its start: the two ends cross and stick out.
      {"strokes touching where the outline closes", 60, 70, {{10, 12}, {10, 60}, {50, 60}, {50, 10}},
       {{{14, 8}, {10, 12}}, {{50, 10}, {6, 12}}}, 1.5, {}},
      {"a one-pixel hole in a thick stroke", 60, 60, drawing::circle(30, 30, 22), {}, 2.5, {{8, 30}, {40, 52}}},
      {"a spur at a corner", 50, 60, drawing::rectangle(10, 10, 40, 50), {{{10, 50}, {4, 56}}}, 1.5, {}},
      {"a sharp bend in a thick line", 70, 70, {{60, 10}, {5, 35}, {60, 60}}, {}, 1.5, {}},
      // A notch from below whose tip touches the top side: two loops joined where they touch.
      {"an outline touching itself", 70, 90, {{10, 10}, {10, 80}, {60, 80}, {60, 75}, {11.5, 45}, {60, 15}, {60, 10}}, {},
       1.5, {}},
  };
  for (const Flaw& f : flaws) {
    SCOPED_TRACE(f.name);
    Image* image = picture::blank(static_cast<uint32_t>(f.rows), static_cast<uint32_t>(f.cols), 255);
    drawing::stroke(image, f.outline, true, f.halfWidth);
    for (const Polyline& extra : f.extras) drawing::stroke(image, extra, false, f.halfWidth);
    for (const Vertex& hole : f.holes) image->image_ptr[0]->real_rows[hole.row][hole.col] = 255;
    drawing::thinned(image);
    const Traced traced = trace(image);
    EXPECT_EQ(traced.said, "");
    const std::vector<Vertex> path = replay(traced.chain);
    ASSERT_GT(path.size(), 20u);
    EXPECT_TRUE(path.back().row == path.front().row && path.back().col == path.front().col) << "not a cycle";
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i + 1 < path.size(); ++i)
      EXPECT_TRUE(seen.insert({path[i].row, path[i].col}).second) << "(" << path[i].row << ", " << path[i].col << ") twice";

    Image* line = picture::blank(static_cast<uint32_t>(f.rows), static_cast<uint32_t>(f.cols), 255);
    drawing::stroke(line, f.outline, true, 0.5);
    for (int r = 0; r < f.rows; ++r)
      for (int c = 0; c < f.cols; ++c)
        if (line->image_ptr[0]->real_rows[r][c] == 0) {
          EXPECT_LE(nearest(path, r, c), 2.0) << "(" << r << ", " << c << ")";
        }
    for (const Vertex& v : path) {
      double off = 1e9;
      for (size_t s = 0; s < f.outline.size(); ++s)
        off = std::min(off, drawing::distanceToSegment(v.row, v.col, f.outline[s], f.outline[(s + 1) % f.outline.size()]));
      EXPECT_LE(off, f.halfWidth + 1.0) << "(" << v.row << ", " << v.col << ") is off the outline";
    }
    delete_Image(line);
    delete_Image(image);
  }
}

// A closed outline whose drawn line runs out and back so close to itself that the pen merged the
// two strokes (a notch narrower than the pen, a thin tail, the opening of a C): the merged stretch
// is walked out and back, so the contour is still one cycle, comes within 2 pixels of every pixel
// of the line as drawn, and passes a pixel twice only along the merged stretch.
TEST(Outline, FoldsThePenMergedAreWalkedOutAndBack) {
  struct Fold {
    const char* name;
    Polyline outline;
    double halfWidth;
    Polyline merged;  // the stretch where the two strokes merged
  };
  const Fold folds[] = {
      {"a narrow notch from below", {{10, 10}, {10, 80}, {60, 80}, {60, 46}, {25, 45.5}, {60, 45}, {60, 10}}, 1.5,
       {{25, 45.5}, {60, 45.5}}},
      // The inside of the C, the picture's ground, is closed off: the outline touches itself.
      {"a C whose opening the pen closed",
       {{10, 10}, {10, 80}, {60, 80}, {60, 46}, {50, 46}, {50, 70}, {20, 70}, {20, 20}, {50, 20}, {50, 45}, {60, 45}, {60, 10}},
       1.5, {{50, 45.5}, {60, 45.5}}},
      {"a thin tail", {{30, 10}, {30, 40}, {5, 44}, {30, 45}, {30, 80}, {60, 80}, {60, 10}}, 1.5, {{5, 44}, {30, 44.5}}},
      {"a notch drawn with a thinner pen", {{10, 10}, {10, 80}, {60, 80}, {60, 46}, {22, 45.5}, {60, 45}, {60, 10}}, 1.0,
       {{22, 45.5}, {60, 45.5}}},
  };
  for (const Fold& f : folds) {
    SCOPED_TRACE(f.name);
    Image* image = picture::blank(70, 90, 255);
    drawing::stroke(image, f.outline, true, f.halfWidth);
    Image* drawn = duplicate_Image(image);
    drawing::thinned(image);
    testing::internal::CaptureStderr();
    const std::optional<ChainCode> chain = trace_Contour(image, drawn);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(said, "");
    const std::vector<Vertex> path = replay(*chain);
    EXPECT_TRUE(path.back().row == path.front().row && path.back().col == path.front().col) << "not a cycle";
    std::map<std::pair<int, int>, int> visits;
    for (size_t i = 0; i + 1 < path.size(); ++i) ++visits[{path[i].row, path[i].col}];
    for (const auto& [pixel, times] : visits)
      if (times > 1) {
        EXPECT_EQ(times, 2) << "(" << pixel.first << ", " << pixel.second << ")";
        EXPECT_LE(drawing::distanceToSegment(pixel.first, pixel.second, f.merged[0], f.merged[1]), f.halfWidth + 1.0)
            << "(" << pixel.first << ", " << pixel.second << ") twice away from the merged stretch";
      }

    Image* line = picture::blank(70, 90, 255);
    drawing::stroke(line, f.outline, true, 0.5);
    for (int r = 0; r < 70; ++r)
      for (int c = 0; c < 90; ++c)
        if (line->image_ptr[0]->real_rows[r][c] == 0) {
          EXPECT_LE(nearest(path, r, c), 2.0) << "(" << r << ", " << c << ")";
        }
    delete_Image(line);
    delete_Image(drawn);
    delete_Image(image);
  }
}

// Two square outlines one pixel wide whose corners meet at one pixel, where their sides cross: the
// contour goes round both once, stepping diagonally past the crossing each time.
TEST(Outline, OutlinesMeetingAtAPixelAreFollowedRoundBothOnce) {
  const std::vector<std::string> drawn = {
      "............", ".#####......", ".#...#......", ".#...#......", ".#...#......", ".#########..",
      ".....#...#..", ".....#...#..", ".....#...#..", ".....#####..", "............"};
  Image* image = picture::fromText(drawn, 0, 255);
  const Traced traced = trace(image);
  EXPECT_EQ(traced.said, "");
  const std::vector<Vertex> path = replay(traced.chain);
  ASSERT_GT(path.size(), 8u);
  EXPECT_TRUE(path.back().row == path.front().row && path.back().col == path.front().col);
  std::set<std::pair<int, int>> seen;
  for (size_t i = 0; i + 1 < path.size(); ++i)
    EXPECT_TRUE(seen.insert({path[i].row, path[i].col}).second) << "(" << path[i].row << ", " << path[i].col << ") twice";
  for (size_t r = 0; r < drawn.size(); ++r)
    for (size_t c = 0; c < drawn[r].size(); ++c)
      if (drawn[r][c] == '#') {
        EXPECT_LE(nearest(path, static_cast<int>(r), static_cast<int>(c)), 1.5) << r << ", " << c;
      }
  delete_Image(image);
}

}  // namespace
