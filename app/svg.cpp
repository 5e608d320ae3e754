// The winning polygon as an SVG drawing of the picture's size: the traced contour as a thin grey
// polyline, each side as a straight line or as the arc between its two vertices (an SVG elliptical
// arc with the side's radius, turned the way the contour between the two vertices goes), and the
// vertices as small red squares. Pixel (row, column) is the unit square whose centre is at
// x = column + 0.5, y = row + 0.5, so the drawing lies over the picture pixel for pixel.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "polyga.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double xOf(double col) { return col + 0.5; }
double yOf(double row) { return row + 0.5; }

// Angle of (row, col) about the centre in the drawing's axes (y downwards), in [0, 2 pi).
double angleAbout(double row, double col, double centreRow, double centreCol) {
  const double angle = std::atan2(row - centreRow, col - centreCol);
  return angle < 0 ? angle + 2 * kPi : angle;
}

double turnFrom(double from, double to) {
  const double turn = to - from;
  return turn < 0 ? turn + 2 * kPi : turn;
}

// The arc flags of a side: the arc from its start to its end that passes the contour point
// halfway between them (or, with no point between, the shorter arc, which bulges away from the
// centre). An SVG sweep flag of 1 runs the way of growing angles.
void arcFlags(const Segment& side, double middleRow, double middleCol, int& large, int& sweep) {
  const double centreRow = side.centre_row, centreCol = side.centre_col;
  const double start = angleAbout(side.start_row, side.start_col, centreRow, centreCol);
  const double end = angleAbout(side.end_row, side.end_col, centreRow, centreCol);
  const double middle = angleAbout(middleRow, middleCol, centreRow, centreCol);
  const double forward = turnFrom(start, end);
  if (turnFrom(start, middle) <= forward) {
    sweep = 1;
    large = forward > kPi ? 1 : 0;
  } else {
    sweep = 0;
    large = 2 * kPi - forward > kPi ? 1 : 0;
  }
}

}  // namespace

bool write_Svg(const char* path, uint32_t rows, uint32_t cols, const std::vector<Vertex>& contour,
               const Segment* segments, const std::vector<int>& entries, int measure, float ise) {
  const bool toStandardOutput = std::strcmp(path, "-") == 0;
  std::FILE* out = toStandardOutput ? stdout : std::fopen(path, "w");
  if (out == nullptr) {
    std::fprintf(stderr, "polyga: cannot write the drawing to %s: %s\n", path, std::strerror(errno));
    return false;
  }
  const int k = static_cast<int>(entries.size());
  const unsigned int g = vertex_count;
  std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(out, "<!-- polyga: %d vertices, error measure %d, ISE %f -->\n", k, measure, ise);
  std::fprintf(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%u\" height=\"%u\" viewBox=\"0 0 %u %u\">\n", cols,
               rows, cols, rows);
  std::fprintf(out, "  <title>polyga: k = %d, measure %d, ISE %f</title>\n", k, measure, ise);
  std::fprintf(out, "  <rect width=\"%u\" height=\"%u\" fill=\"white\"/>\n", cols, rows);

  // The contour: every entry of the vertex list, and back to the first.
  std::fprintf(out, "  <polyline fill=\"none\" stroke=\"#808080\" stroke-width=\"0.5\" points=\"");
  for (size_t i = 0; i <= contour.size() && !contour.empty(); ++i) {
    const Vertex& v = contour[i % contour.size()];
    std::fprintf(out, "%s%.10g,%.10g", i == 0 ? "" : " ", xOf(v.col), yOf(v.row));
  }
  std::fprintf(out, "\"/>\n");

  std::fprintf(out, "  <g fill=\"none\" stroke=\"#00a000\" stroke-width=\"1\">\n");
  for (int s = 0; s < k; ++s) {
    const Segment& side = segments[s];
    if (side.start_row == side.end_row && side.start_col == side.end_col) continue;  // a one-vertex polygon
    const double x1 = xOf(side.start_col), y1 = yOf(side.start_row), x2 = xOf(side.end_col), y2 = yOf(side.end_row);
    if (side.radius == 0.0f) {
      std::fprintf(out, "    <path d=\"M %.10g %.10g L %.10g %.10g\"/>\n", x1, y1, x2, y2);
      continue;
    }
    // The contour point halfway between the side's two entries, when there is one between.
    const int a = entries[static_cast<size_t>(s)], b = entries[static_cast<size_t>((s + 1) % k)];
    const int span = b > a ? b - a : b + static_cast<int>(g) - a;
    double middleRow, middleCol;
    if (span >= 2 && g > 0) {
      const Vertex& middle = contour[static_cast<size_t>((a + span / 2) % static_cast<int>(g))];
      middleRow = middle.row;
      middleCol = middle.col;
    } else {
      const double chordRow = (side.start_row + side.end_row) / 2.0, chordCol = (side.start_col + side.end_col) / 2.0;
      middleRow = 2 * chordRow - side.centre_row;
      middleCol = 2 * chordCol - side.centre_col;
    }
    int large = 0, sweep = 0;
    arcFlags(side, middleRow, middleCol, large, sweep);
    std::fprintf(out, "    <path d=\"M %.10g %.10g A %.9g %.9g 0 %d %d %.10g %.10g\"/>\n", x1, y1, static_cast<double>(side.radius),
                 static_cast<double>(side.radius), large, sweep, x2, y2);
  }
  std::fprintf(out, "  </g>\n");

  std::fprintf(out, "  <g fill=\"#ff0000\">\n");
  for (int s = 0; s < k; ++s)
    std::fprintf(out, "    <rect x=\"%d\" y=\"%d\" width=\"5\" height=\"5\"/>\n", segments[s].start_col - 2,
                 segments[s].start_row - 2);
  std::fprintf(out, "  </g>\n</svg>\n");

  const bool written = !std::ferror(out);
  if ((toStandardOutput ? std::fflush(out) : std::fclose(out)) != 0 || !written) {
    std::fprintf(stderr, "polyga: cannot write the drawing to %s: %s\n", path, std::strerror(errno));
    return false;
  }
  return true;
}
