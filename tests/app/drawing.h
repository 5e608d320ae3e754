// Drawings made in code for the outline tests: strokes of a given pen width along polylines,
// filled polygons and discs, dark (0) on a light ground (255), and the pipeline's thinning of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "picture.h"
#include "polyga.h"

namespace drawing {

using Point = std::pair<double, double>;  // row, column
using Polyline = std::vector<Point>;

inline double distanceToSegment(double r, double c, const Point& a, const Point& b) {
  const double dr = b.first - a.first, dc = b.second - a.second, length = dr * dr + dc * dc;
  const double t = length == 0 ? 0 : std::clamp(((r - a.first) * dr + (c - a.second) * dc) / length, 0.0, 1.0);
  return std::hypot(r - (a.first + t * dr), c - (a.second + t * dc));
}

// Paints every pixel within halfWidth of the polyline (closed: back to its first point too).
inline void stroke(Image* image, const Polyline& points, bool closed, double halfWidth) {
  const Matrix* band = image->image_ptr[0];
  const size_t sides = closed ? points.size() : points.size() - 1;
  for (uint32_t r = 0; r < band->rows; ++r)
    for (uint32_t c = 0; c < band->cols; ++c)
      for (size_t s = 0; s < sides; ++s)
        if (distanceToSegment(r, c, points[s], points[(s + 1) % points.size()]) <= halfWidth) {
          band->real_rows[r][c] = 0;
          break;
        }
}

// Paints the inside of the closed polygon (even-odd rule, pixel centres).
inline void fill(Image* image, const Polyline& points) {
  const Matrix* band = image->image_ptr[0];
  for (uint32_t r = 0; r < band->rows; ++r)
    for (uint32_t c = 0; c < band->cols; ++c) {
      bool inside = false;
      for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Point& a = points[i];
        const Point& b = points[j];
        if ((a.first > r) != (b.first > r) &&
            c < (b.second - a.second) * (r - a.first) / (b.first - a.first) + a.second)
          inside = !inside;
      }
      if (inside) band->real_rows[r][c] = 0;
    }
}

// A regular polygon of n corners, or a circle when n is large.
inline Polyline circle(double row, double col, double radius, int n = 180) {
  Polyline points;
  for (int i = 0; i < n; ++i)
    points.push_back({row - radius * std::cos(2 * M_PI * i / n), col + radius * std::sin(2 * M_PI * i / n)});
  return points;
}

// A star of `tips` points, turned by rotation.
inline Polyline star(double row, double col, double outer, double inner, int tips, double rotation) {
  Polyline points;
  for (int i = 0; i < 2 * tips; ++i) {
    const double radius = i % 2 == 0 ? outer : inner, angle = rotation + i * M_PI / tips;
    points.push_back({row - radius * std::cos(angle), col + radius * std::sin(angle)});
  }
  return points;
}

inline Polyline rectangle(double top, double left, double bottom, double right) {
  return {{top, left}, {top, right}, {bottom, right}, {bottom, left}};
}

// A horse-like silhouette in a box of about 100 x 120 around (top, left): body, neck, head, two
// ears, four legs and a tail, as one closed polygon.
inline Polyline horse(double top, double left) {
  const Polyline outline = {
      {40, 10}, {30, 4},  {28, 8},  {38, 18}, {36, 30}, {34, 70}, {20, 82}, {8, 86},   {2, 84},  {6, 90},
      {4, 94},  {10, 96}, {18, 110}, {24, 112}, {26, 106}, {22, 96}, {40, 86}, {50, 82}, {56, 80}, {58, 90},
      {90, 92}, {92, 86}, {64, 78}, {62, 70}, {90, 68}, {92, 62}, {60, 56}, {58, 40}, {90, 36}, {92, 30},
      {60, 28}, {58, 22}, {90, 18}, {92, 12}, {56, 12}};
  Polyline points;
  for (const Point& p : outline) points.push_back({top + p.first, left + p.second});
  return points;
}

// Thresholds and thins a picture as the pipeline does, without its report.
inline Image* thinned(Image* image) {
  testing::internal::CaptureStdout();
  threshold_Image(image, 128);
  thin_Image(image, 1);
  threshold_Image(image, 128);
  testing::internal::GetCapturedStdout();
  return image;
}

}  // namespace drawing
