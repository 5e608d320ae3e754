// Border following shared by the skeleton tracer and the outline of filled shapes.
#pragma once

#include <functional>
#include <vector>

namespace border {

struct Pixel {
  long long row;
  long long col;
  bool operator==(const Pixel& other) const { return row == other.row && col == other.col; }
};

// Whether the pixel at (row, col) belongs to the shape; false outside the picture.
using Inside = std::function<bool(long long row, long long col)>;

// The outer border of the 8-connected shape that holds start, which must be the shape's first
// pixel in raster order: the border pixels in clockwise order (rows grow downwards) from start
// back to start, the shape kept on the right of the walk. A lone pixel gives {start}.
std::vector<Pixel> follow(const Inside& inside, const Pixel& start);

// How many 8-connected shapes of a rows x cols picture there are besides the one holding start.
int otherShapes(const Inside& inside, long long rows, long long cols, const Pixel& start);
// Says on the error stream how many other shapes were left out, when there are any.
void reportLeftOut(int otherShapes);

// The direction code (0 up, clockwise to 7 up-left) of a step between neighbours; -1 for others.
int codeOf(const Pixel& from, const Pixel& to);

}  // namespace border
