// Drawing of the result: an RGB copy of the thinned image with the polygon painted over it,
// straight sides as green lines, arc sides as whole green circles and vertices as red squares.
#include <cmath>
#include <cstring>

#include "polyga.h"

namespace {

struct Colour {
  unsigned char red, green, blue;
};
constexpr Colour kGreen = {0, 255, 0};
constexpr Colour kRed = {255, 0, 0};

class Canvas {
 public:
  explicit Canvas(Image* rgb)
      : red_(rgb->image_ptr[0]->real_rows), green_(rgb->image_ptr[1]->real_rows),
        blue_(rgb->image_ptr[2]->real_rows), rows_(rgb->image_ptr[0]->rows), cols_(rgb->image_ptr[0]->cols) {}

  bool inside(long long row, long long col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }

  void paint(long long row, long long col, Colour colour) {
    if (!inside(row, col)) return;
    red_[row][col] = colour.red;
    green_[row][col] = colour.green;
    blue_[row][col] = colour.blue;
  }

  // The first vertex: red off and green on, blue as it was.
  void markStart(long long row, long long col) {
    if (!inside(row, col)) return;
    red_[row][col] = 0;
    green_[row][col] = 255;
  }

  // A point given in float coordinates, each truncated toward zero; checked before converting
  // so that a far-off point cannot overflow the integer.
  void paintTruncated(float row, float col, Colour colour) {
    const double r = std::trunc(static_cast<double>(row));
    const double c = std::trunc(static_cast<double>(col));
    if (!(r >= 0 && c >= 0 && r < rows_ && c < cols_)) return;
    paint(static_cast<long long>(r), static_cast<long long>(c), colour);
  }

  uint32_t rows() const { return rows_; }
  uint32_t cols() const { return cols_; }

 private:
  unsigned char** red_;
  unsigned char** green_;
  unsigned char** blue_;
  uint32_t rows_;
  uint32_t cols_;
};

// Lines are drawn only downwards and only when steep: one pixel per row strictly between the
// two end rows, the column moving by the truncated slope d in -1..1.
void drawLine(Canvas& canvas, const Segment& s) {
  const long long r1 = s.start_row, c1 = s.start_col, r2 = s.end_row, c2 = s.end_col;
  if (r2 <= r1) return;
  const long long d = (c2 - c1) / (r2 - r1);
  if (d < -1 || d > 1) return;
  long long col = c1;
  for (long long row = r1 + 1; row <= r2 - 1; ++row) {
    col += d;
    canvas.paint(row, col, kGreen);
  }
}

// The whole circle by eight-way symmetry. Once x has left the image on every side, so have all
// eight points of every later step (y never falls below x), so the loop stops there; it also
// stops when adding 1 no longer changes x, which a radius beyond 2^24 would otherwise reach.
void drawCircle(Canvas& canvas, const Segment& s) {
  const float cr = static_cast<float>(s.centre_row);
  const float cc = static_cast<float>(s.centre_col);
  const double reach = std::fmax(std::fabs(static_cast<double>(s.centre_row)) + canvas.rows(),
                                 std::fabs(static_cast<double>(s.centre_col)) + canvas.cols()) + 1.0;
  float x = 0.0f;
  float y = s.radius;
  while (x <= y) {
    canvas.paintTruncated(cr + x, cc + y, kGreen);
    canvas.paintTruncated(cr + y, cc + x, kGreen);
    canvas.paintTruncated(cr - x, cc + y, kGreen);
    canvas.paintTruncated(cr + y, cc - x, kGreen);
    canvas.paintTruncated(cr + x, cc - y, kGreen);
    canvas.paintTruncated(cr - y, cc + x, kGreen);
    canvas.paintTruncated(cr - x, cc - y, kGreen);
    canvas.paintTruncated(cr - y, cc - x, kGreen);
    y = y - x / y;
    const float nextX = x + 1.0f;
    if (nextX == x || static_cast<double>(x) > reach) break;
    x = nextX;
  }
}

}  // namespace

Image* rgb_Image(const Image* gray) {
  if (gray == nullptr || gray->image_ptr == nullptr || gray->image_ptr[0] == nullptr) {
    reportError_DAXO("rgb_Image", "NULL pointer passed.\n");
    return nullptr;
  }
  const Matrix* band = gray->image_ptr[0];
  if (band->data_type != DAXO_BYTE) {
    reportError_DAXO("rgb_Image", "band 0 must hold one byte per pixel, it holds %s", dataTypeName(band->data_type));
    return nullptr;
  }
  Image* rgb = new_Image(JPG, RGB, 3, band->rows, band->cols, DAXO_BYTE, REAL);
  if (rgb == nullptr) return nullptr;
  const size_t count = static_cast<size_t>(band->rows) * band->cols;
  for (int b = 2; b >= 0; --b) std::memcpy(rgb->image_ptr[b]->real_rows[0], band->real_rows[0], count);
  return rgb;
}

void draw_Segments(Image* rgb, const Segment* segments, int k) {
  if (rgb == nullptr || rgb->bands < 3 || rgb->image_ptr == nullptr || segments == nullptr) return;
  Canvas canvas(rgb);
  for (int s = 0; s < k; ++s) {
    const Segment& segment = segments[s];
    if (s == 0) canvas.markStart(segment.start_row, segment.start_col);
    if (segment.radius == 0.0f)
      drawLine(canvas, segment);
    else
      drawCircle(canvas, segment);
    for (long long row = segment.end_row - 2LL; row <= segment.end_row + 2LL; ++row)
      for (long long col = segment.end_col - 2LL; col <= segment.end_col + 2LL; ++col) canvas.paint(row, col, kRed);
  }
}
