// Tests of the SVG drawing of a polygon: the picture's size, the title, the contour, the sides as
// lines and as arcs that an SVG reader turns about the side's own centre and through the contour
// between the two vertices, and the vertex squares.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "polyga.h"

namespace {

// Twelve contour entries on the circle of centre (20, 20) and radius 5, at whole pixels, by
// growing angle in the drawing's axes (x the column, y the row, downwards).
const std::vector<Vertex> kCircle{{20, 25}, {23, 24}, {24, 23}, {25, 20}, {24, 17}, {23, 16},
                                  {20, 15}, {17, 16}, {16, 17}, {15, 20}, {16, 23}, {17, 24}};

Segment side(const std::vector<Vertex>& contour, int a, int b, float radius) {
  Segment s{};
  s.start_row = contour[static_cast<size_t>(a)].row;
  s.start_col = contour[static_cast<size_t>(a)].col;
  s.end_row = contour[static_cast<size_t>(b)].row;
  s.end_col = contour[static_cast<size_t>(b)].col;
  s.centre_row = 20;
  s.centre_col = 20;
  s.radius = radius;
  s.error = 1.0f;
  return s;
}

std::string drawing(const std::vector<Vertex>& contour, const std::vector<Segment>& sides, const std::vector<int>& entries) {
  char pattern[] = "/tmp/polyga-svg-XXXXXX";
  const int descriptor = mkstemp(pattern);
  close(descriptor);
  const unsigned int saved = vertex_count;
  vertex_count = static_cast<unsigned int>(contour.size());
  EXPECT_TRUE(write_Svg(pattern, 40, 50, contour, sides.data(), entries, 1, 2.5f));
  vertex_count = saved;
  std::ifstream in(pattern);
  std::ostringstream text;
  text << in.rdbuf();
  std::remove(pattern);
  return text.str();
}

// An SVG arc from (x1, y1) to (x2, y2) with radius r and the two flags, as a reader draws it: its
// centre, start angle and signed turn (the endpoint-to-centre conversion of the SVG standard).
struct Arc {
  double cx, cy, start, turn;
};

Arc arcOf(double x1, double y1, double r, int large, int sweep, double x2, double y2) {
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double scale = std::max(1.0, (dx * dx + dy * dy) / (r * r));
  r *= std::sqrt(scale);
  double factor = std::sqrt(std::max(0.0, (r * r * r * r - r * r * dy * dy - r * r * dx * dx) / (r * r * dy * dy + r * r * dx * dx)));
  if (large == sweep) factor = -factor;
  const double cxp = factor * dy, cyp = -factor * dx;
  Arc arc{cxp + (x1 + x2) / 2, cyp + (y1 + y2) / 2, std::atan2((dy - cyp) / r, (dx - cxp) / r), 0};
  double turn = std::atan2((-dy - cyp) / r, (-dx - cxp) / r) - arc.start;
  if (sweep == 0 && turn > 0) turn -= 2 * M_PI;
  if (sweep == 1 && turn < 0) turn += 2 * M_PI;
  arc.turn = turn;
  return arc;
}

// Whether the angle of (x, y) about the arc's centre lies on the arc.
bool onArc(const Arc& arc, double x, double y) {
  double from = std::atan2(y - arc.cy, x - arc.cx) - arc.start;
  while (from < 0) from += 2 * M_PI;
  while (from >= 2 * M_PI) from -= 2 * M_PI;
  return arc.turn >= 0 ? from <= arc.turn : 2 * M_PI - from <= -arc.turn;
}

struct Path {
  double x1, y1, x2, y2, r;
  int large, sweep;
  bool arc;
};

std::vector<Path> pathsOf(const std::string& svg) {
  std::vector<Path> paths;
  const std::regex line(R"re(<path d="M ([-0-9.e]+) ([-0-9.e]+) L ([-0-9.e]+) ([-0-9.e]+)"/>)re");
  const std::regex arc(R"re(<path d="M ([-0-9.e]+) ([-0-9.e]+) A ([-0-9.e]+) ([-0-9.e]+) 0 ([01]) ([01]) ([-0-9.e]+) ([-0-9.e]+)"/>)re");
  std::istringstream in(svg);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line))
      paths.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), 0, 0, 0, false});
    else if (std::regex_search(text, m, arc))
      paths.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[7]), std::stod(m[8]), std::stod(m[3]),
                       std::stoi(m[5]), std::stoi(m[6]), true});
  }
  return paths;
}

size_t count(const std::string& text, const std::string& what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

TEST(Svg, ArcsTurnAboutTheirCentreThroughTheContourBetweenTheirVertices) {
  struct Case {
    const char* name;
    std::vector<int> entries;
    std::vector<bool> arcs;
    bool reversed;  // the contour listed the other way round
  } cases[] = {
      {"quarter, then a line, then the rest", {0, 3, 8}, {true, false, true}, false},
      {"an arc of more than half the circle", {0, 8}, {true, true}, false},
      {"the other way round", {0, 4, 9}, {true, true, true}, true},
      {"neighbouring entries: the shorter arc", {0, 1, 2, 6}, {true, true, false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vertex> contour = kCircle;
    if (c.reversed) std::reverse(contour.begin() + 1, contour.end());
    const int k = static_cast<int>(c.entries.size());
    std::vector<Segment> sides;
    for (int s = 0; s < k; ++s)
      sides.push_back(side(contour, c.entries[static_cast<size_t>(s)], c.entries[static_cast<size_t>((s + 1) % k)],
                           c.arcs[static_cast<size_t>(s)] ? 5.0f : 0.0f));
    const std::string svg = drawing(contour, sides, c.entries);
    const std::vector<Path> paths = pathsOf(svg);
    ASSERT_EQ(paths.size(), static_cast<size_t>(k)) << svg;
    for (int s = 0; s < k; ++s) {
      const Path& p = paths[static_cast<size_t>(s)];
      const int a = c.entries[static_cast<size_t>(s)], b = c.entries[static_cast<size_t>((s + 1) % k)];
      const Vertex &from = contour[static_cast<size_t>(a)], &to = contour[static_cast<size_t>(b)];
      EXPECT_EQ(p.arc, c.arcs[static_cast<size_t>(s)]) << "side " << s;
      EXPECT_EQ(p.x1, from.col + 0.5);
      EXPECT_EQ(p.y1, from.row + 0.5);
      EXPECT_EQ(p.x2, to.col + 0.5);
      EXPECT_EQ(p.y2, to.row + 0.5);
      if (!p.arc) continue;
      EXPECT_EQ(p.r, 5.0);
      const Arc arc = arcOf(p.x1, p.y1, p.r, p.large, p.sweep, p.x2, p.y2);
      EXPECT_NEAR(arc.cx, 20.5, 1e-9) << "side " << s;
      EXPECT_NEAR(arc.cy, 20.5, 1e-9) << "side " << s;
      // Every contour entry strictly between the two vertices lies on the drawn arc.
      const int g = static_cast<int>(contour.size());
      for (int e = (a + 1) % g; e != b; e = (e + 1) % g)
        EXPECT_TRUE(onArc(arc, contour[static_cast<size_t>(e)].col + 0.5, contour[static_cast<size_t>(e)].row + 0.5))
            << "side " << s << ", entry " << e;
    }
  }
}

TEST(Svg, DrawingHasThePicturesSizeTheTitleTheContourAndTheVertices) {
  const std::vector<int> entries{0, 3, 8};
  std::vector<Segment> sides{side(kCircle, 0, 3, 0.0f), side(kCircle, 3, 8, 0.0f), side(kCircle, 8, 0, 0.0f)};
  const std::string svg = drawing(kCircle, sides, entries);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"40\" viewBox=\"0 0 50 40\">"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>polyga: k = 3, measure 1, ISE 2.500000</title>"), std::string::npos);
  // The contour: all twelve entries and back to the first.
  EXPECT_NE(svg.find("points=\"25.5,20.5 24.5,23.5 23.5,24.5 20.5,25.5 17.5,24.5 16.5,23.5 15.5,20.5 16.5,17.5 "
                     "17.5,16.5 20.5,15.5 23.5,16.5 24.5,17.5 25.5,20.5\""),
            std::string::npos)
      << svg;
  // One 5 x 5 square centred on each vertex pixel.
  EXPECT_EQ(count(svg, "width=\"5\" height=\"5\""), 3u);
  EXPECT_NE(svg.find("<rect x=\"23\" y=\"18\" width=\"5\" height=\"5\"/>"), std::string::npos);  // (20, 25)
  EXPECT_NE(svg.find("<rect x=\"18\" y=\"23\" width=\"5\" height=\"5\"/>"), std::string::npos);  // (25, 20)
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

  // A one-vertex polygon has no side to draw, only its vertex.
  const std::string single = drawing(kCircle, {side(kCircle, 4, 4, 0.0f)}, {4});
  EXPECT_TRUE(pathsOf(single).empty());
  EXPECT_EQ(count(single, "width=\"5\" height=\"5\""), 1u);
}

TEST(Svg, AFileThatCannotBeWrittenIsReported) {
  std::vector<Segment> sides{side(kCircle, 0, 6, 0.0f), side(kCircle, 6, 0, 0.0f)};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_Svg("/nonexistent-folder/p.svg", 40, 50, kCircle, sides.data(), {0, 6}, 0, 1.0f));
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("polyga: cannot write the drawing to /nonexistent-folder/p.svg: ", 0),
            0u);
}

}  // namespace
