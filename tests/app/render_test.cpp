// The RGB copy of the thinned picture and the drawing rules for lines, circles and vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "picture.h"
#include "polyga.h"

namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

struct Rgb {
  int red, green, blue;
};

Rgb colourAt(const Image* rgb, int row, int col) {
  return {rgb->image_ptr[0]->real_rows[row][col], rgb->image_ptr[1]->real_rows[row][col],
          rgb->image_ptr[2]->real_rows[row][col]};
}

PixelSet pixelsOf(const Image* rgb, Rgb colour) {
  PixelSet found;
  for (uint32_t r = 0; r < rgb->image_ptr[0]->rows; ++r)
    for (uint32_t c = 0; c < rgb->image_ptr[0]->cols; ++c) {
      const Rgb p = colourAt(rgb, r, c);
      if (p.red == colour.red && p.green == colour.green && p.blue == colour.blue) found.insert({r, c});
    }
  return found;
}

constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kRed = {255, 0, 0};

PixelSet square(int row, int col) {
  PixelSet s;
  for (int r = row - 2; r <= row + 2; ++r)
    for (int c = col - 2; c <= col + 2; ++c) s.insert({r, c});
  return s;
}

// A white canvas with one segment drawn on it.
Image* drawOne(const Segment& segment, uint32_t rows = 40, uint32_t cols = 50) {
  Image* gray = picture::blank(rows, cols, 255);
  Image* rgb = rgb_Image(gray);
  delete_Image(gray);
  draw_Segments(rgb, &segment, 1);
  return rgb;
}

Segment line(int r1, int c1, int r2, int c2) { return {r1, c1, r2, c2, 0, 0, 0.0f, 0.0f}; }
Segment arc(int r1, int c1, int r2, int c2, int cr, int cc, float radius) { return {r1, c1, r2, c2, cr, cc, radius, 0.0f}; }

TEST(RgbImage, CopiesBandZeroIntoAllThreeBands) {
  Image* gray = picture::fromText({"#..", ".#."}, 0, 200);
  Image* rgb = rgb_Image(gray);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->image_format, JPG);
  EXPECT_EQ(rgb->color_space, RGB);
  EXPECT_EQ(rgb->bands, 3u);
  for (uint32_t b = 0; b < 3; ++b) {
    EXPECT_EQ(rgb->image_ptr[b]->data_type, DAXO_BYTE);
    EXPECT_EQ(rgb->image_ptr[b]->rows, 2u);
    EXPECT_EQ(rgb->image_ptr[b]->cols, 3u);
    EXPECT_EQ(rgb->image_ptr[b]->real_rows[1][1], 0);
    EXPECT_EQ(rgb->image_ptr[b]->real_rows[1][2], 200);
  }
  EXPECT_EQ(gray->image_ptr[0]->real_rows[1][2], 200);  // the source is untouched
  delete_Image(rgb);
  delete_Image(gray);
}

TEST(DrawSegments, LinesAreDrawnDownwardsWhenSteepEnough) {
  struct Case {
    const char* name;
    Segment segment;
    PixelSet green;
  };
  PixelSet column10, diagonal;
  for (int r = 11; r <= 19; ++r) column10.insert({r, 10});
  for (int r = 11; r <= 19; ++r) diagonal.insert({r, 20 - (r - 10)});
  const Case cases[] = {
      {"vertical", line(10, 10, 20, 10), column10},
      {"slope below one truncates to 0", line(10, 10, 20, 15), column10},
      {"slope -1", line(10, 20, 20, 10), diagonal},
      {"slope 3 is not drawn", line(10, 10, 20, 40), {}},
      {"going up is not drawn", line(20, 10, 10, 10), {}},
      {"level is not drawn", line(10, 10, 10, 30), {}},
      {"adjacent rows leave nothing between them", line(10, 10, 11, 10), {}},
  };
  for (const Case& c : cases) {
    Image* rgb = drawOne(c.segment);
    PixelSet green = pixelsOf(rgb, kGreen);
    // The start mark of the first segment is green too, unless the square covers it.
    green.erase({c.segment.start_row, c.segment.start_col});
    // The end square is painted last, over the line's last rows.
    PixelSet expected = c.green;
    for (const Pixel& p : square(c.segment.end_row, c.segment.end_col)) expected.erase(p);
    EXPECT_EQ(green, expected) << c.name;
    EXPECT_EQ(pixelsOf(rgb, kRed), square(c.segment.end_row, c.segment.end_col)) << c.name;
    delete_Image(rgb);
  }
}

TEST(DrawSegments, FirstVertexIsMarkedAndLaterSquaresCoverIt) {
  Image* gray = picture::blank(30, 30, 100);
  Image* rgb = rgb_Image(gray);
  const Segment open[] = {line(5, 5, 5, 20), line(5, 20, 25, 20)};
  draw_Segments(rgb, open, 2);
  const Rgb start = colourAt(rgb, 5, 5);
  EXPECT_EQ(start.red, 0);
  EXPECT_EQ(start.green, 255);
  EXPECT_EQ(start.blue, 100);  // blue keeps the gray
  // Only the first segment marks its start.
  EXPECT_EQ(colourAt(rgb, 5, 20).red, 255);
  delete_Image(rgb);

  rgb = rgb_Image(gray);
  const Segment closed[] = {line(5, 5, 5, 20), line(5, 20, 5, 5)};
  draw_Segments(rgb, closed, 2);
  EXPECT_EQ(colourAt(rgb, 5, 5).red, 255);
  EXPECT_EQ(colourAt(rgb, 5, 5).green, 0);
  delete_Image(rgb);
  delete_Image(gray);
}

TEST(DrawSegments, CircleIsDrawnWholeByEightWaySymmetry) {
  // x = 0: y = 3; x = 1: y = 3; x = 2: y = 3 - 1/3 (points truncate to 17 and 12); then y < x.
  const PixelSet expected = {
      {15, 18}, {18, 15}, {15, 12}, {12, 15},                                // x = 0
      {16, 18}, {18, 16}, {14, 18}, {18, 14}, {16, 12}, {12, 16}, {14, 12}, {12, 14},  // x = 1
      {17, 17}, {13, 17}, {17, 13}, {17, 12}, {12, 17}, {13, 12}, {12, 13},  // x = 2
  };
  Image* rgb = drawOne(arc(30, 40, 35, 45, 15, 15, 3.0f));
  PixelSet green = pixelsOf(rgb, kGreen);
  green.erase({30, 40});
  EXPECT_EQ(green, expected);
  delete_Image(rgb);
}

TEST(DrawSegments, CirclesAreClippedToThePicture) {
  // Centre near the corner, and a centre above the picture whose circle dips into it.
  Image* rgb = drawOne(arc(30, 40, 35, 45, 1, 1, 4.0f));
  PixelSet green = pixelsOf(rgb, kGreen);
  green.erase({30, 40});
  // x = 0 gives (1, 5) and (5, 1) inside and (1, -3), (-3, 1) outside; at x = 1 the points
  // (1 - 4, ...) stay outside while (1 - 1, 1 + 4) = (0, 5) is inside.
  EXPECT_TRUE(green.count({1, 5}));
  EXPECT_TRUE(green.count({5, 1}));
  EXPECT_TRUE(green.count({0, 5}));
  EXPECT_TRUE(green.count({5, 0}));
  delete_Image(rgb);

  rgb = drawOne(arc(30, 40, 35, 45, -10, 15, 12.0f));
  EXPECT_EQ(colourAt(rgb, 2, 15).green, 255);
  EXPECT_EQ(colourAt(rgb, 2, 15).red, 0);
  delete_Image(rgb);
}

TEST(DrawSegments, HugeRadiiEndPromptly) {
  const float radii[] = {3.0e7f, 1.0e30f, std::numeric_limits<float>::infinity(), std::nanf("")};
  for (float radius : radii) {
    Image* rgb = drawOne(arc(30, 40, 35, 45, 20, 20, radius));
    PixelSet green = pixelsOf(rgb, kGreen);
    green.erase({30, 40});
    EXPECT_TRUE(green.empty()) << radius;
    EXPECT_EQ(pixelsOf(rgb, kRed), square(35, 45)) << radius;
    delete_Image(rgb);
  }
  // Far away but large enough to cross the picture: drawn where it passes through.
  Image* rgb = drawOne(arc(30, 40, 35, 45, -1000, 20, 1010.0f));
  EXPECT_EQ(colourAt(rgb, 10, 20).green, 255);
  delete_Image(rgb);
}

TEST(DrawSegments, VertexSquaresAreClippedToThePicture) {
  struct Case {
    int row, col;
    size_t red;
  };
  const Case cases[] = {{1, 1, 16}, {0, 0, 9}, {39, 49, 9}, {20, 48, 20}, {-2, 10, 5}, {-3, 10, 0}};
  for (const Case& c : cases) {
    Image* rgb = drawOne(line(c.row, c.col, c.row, c.col));
    EXPECT_EQ(pixelsOf(rgb, kRed).size(), c.red) << c.row << "," << c.col;
    delete_Image(rgb);
  }
}

}  // namespace
