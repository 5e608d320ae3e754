// The outer border of a shape, followed pixel by pixel round its outside, and the traced
// outline of a filled shape (the first one in raster order) as a chain code.
//
// The follower looks round the current border pixel clockwise, starting just after the last
// outside pixel it looked at, and steps to the first shape pixel it meets. It stops when it is
// about to repeat its first step, so a shape that passes through its start twice (two parts
// joined at one pixel) is followed round both parts.
#include "border.h"

#include <cstdio>
#include <new>

#include "polyga.h"

namespace border {

namespace {

constexpr int kStep[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

Pixel moved(const Pixel& p, int code) { return {p.row + kStep[code][0], p.col + kStep[code][1]}; }

}  // namespace

int codeOf(const Pixel& from, const Pixel& to) {
  for (int code = 0; code < 8; ++code)
    if (moved(from, code) == to) return code;
  return -1;
}

int otherShapes(const Inside& inside, long long rows, long long cols, const Pixel& start) {
  std::vector<unsigned char> seen(static_cast<size_t>(rows * cols), 0);
  auto index = [cols](const Pixel& p) { return static_cast<size_t>(p.row * cols + p.col); };
  int shapes = 0;
  bool startSeen = false;
  std::vector<Pixel> stack;
  for (long long r = 0; r < rows; ++r)
    for (long long c = 0; c < cols; ++c) {
      if (!inside(r, c) || seen[index({r, c})] != 0) continue;
      ++shapes;
      stack.push_back({r, c});
      seen[index({r, c})] = 1;
      while (!stack.empty()) {
        const Pixel p = stack.back();
        stack.pop_back();
        startSeen |= p == start;
        for (int code = 0; code < 8; ++code) {
          const Pixel n = moved(p, code);
          if (inside(n.row, n.col) && seen[index(n)] == 0) {
            seen[index(n)] = 1;
            stack.push_back(n);
          }
        }
      }
    }
  return startSeen ? shapes - 1 : shapes;
}

void reportLeftOut(int otherShapes) {
  if (otherShapes == 1)
    std::fprintf(stderr, "polyga: 1 other shape in the picture is left out; only the one that holds the first black pixel is traced\n");
  else if (otherShapes > 1)
    std::fprintf(stderr, "polyga: %d other shapes in the picture are left out; only the one that holds the first black pixel is traced\n",
                 otherShapes);
}

std::vector<Pixel> follow(const Inside& inside, const Pixel& start) {
  std::vector<Pixel> path{start};
  // The start is the first shape pixel in raster order, so its left neighbour is outside.
  Pixel at = start;
  int outside = 6;  // direction from the current pixel to the last outside pixel looked at
  int firstMove = -1;
  while (true) {
    int move = -1;
    for (int turn = 1; turn < 8; ++turn) {
      const int code = (outside + turn) % 8;
      if (inside(moved(at, code).row, moved(at, code).col)) {
        move = code;
        break;
      }
    }
    if (move < 0) return path;  // a lone pixel
    if (at == start) {
      if (firstMove < 0)
        firstMove = move;
      else if (move == firstMove)
        return path;
    }
    // The outside pixel looked at just before the move, seen from the pixel moved to.
    const Pixel next = moved(at, move);
    const Pixel lastOutside = moved(at, (move + 7) % 8);
    outside = codeOf(next, lastOutside);
    at = next;
    path.push_back(at);
  }
}

}  // namespace border

std::optional<ChainCode> trace_Border(const Image* image) {
  if (image == nullptr || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("trace_Border", "NULL pointer passed.\n");
    return std::nullopt;
  }
  const Matrix* band = image->image_ptr[0];
  if (band->data_type != DAXO_BYTE) {
    reportError_DAXO("trace_Border", "band 0 must hold one byte per pixel, it holds %s", dataTypeName(band->data_type));
    return std::nullopt;
  }
  try {
    const long long rows = band->rows, cols = band->cols;
    auto black = [band, rows, cols](long long r, long long c) {
      return r >= 0 && c >= 0 && r < rows && c < cols && band->real_rows[r][c] == 0;
    };
    border::Pixel start{-1, -1};
    for (long long r = 0; r < rows && start.row < 0; ++r)
      for (long long c = 0; c < cols; ++c)
        if (black(r, c)) {
          start = {r, c};
          break;
        }
    if (start.row < 0) {
      reportError_DAXO("trace_Border", "the image has no black pixel, so there is no outline to trace");
      return std::nullopt;
    }
    const std::vector<border::Pixel> path = border::follow(black, start);
    ChainCode chain;
    chain.start_row = static_cast<int32_t>(start.row);
    chain.start_col = static_cast<int32_t>(start.col);
    for (size_t i = 1; i < path.size(); ++i) chain.codes.push_back(static_cast<uint8_t>(border::codeOf(path[i - 1], path[i])));
    if (!chain.codes.empty()) chain.codes.push_back(static_cast<uint8_t>((chain.codes.back() + 4) % 8));
    border::reportLeftOut(border::otherShapes(black, rows, cols, start));
    return chain;
  } catch (const std::bad_alloc&) {
    printf("not enough memory -- sorry\n");
    return std::nullopt;
  }
}
