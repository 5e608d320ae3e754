// Contour tracing of the skeleton (black pixels, 0, on white) as an 8-direction chain code, and
// its reduction to the corner points the polygon search chooses from.
//
// Direction codes run clockwise from up: 0 up, 1 up-right, 2 right, ... 7 up-left. The walk
// clears every pixel it leaves, so it can never step back and ends after at most as many moves
// as there are black pixels. A walk that gets stuck before it is back at its start (an open line
// or a spur) is closed by a straight path from the dead end back to the start.
#include <cstdio>
#include <cstring>
#include <new>

#include "polyga.h"

unsigned int vertex_count = 0;

namespace {

constexpr int kStep[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
constexpr int kSearchOrder[8] = {2, 3, 4, 5, 6, 7, 0, 1};

int reverseOf(int code) { return (code + 4) % 8; }

int signOf(long long v) { return (v > 0) - (v < 0); }

// The code of a unit step; (0, 0) has none.
int codeOf(int dRow, int dCol) {
  for (int code = 0; code < 8; ++code)
    if (kStep[code][0] == dRow && kStep[code][1] == dCol) return code;
  return -1;
}

class Walker {
 public:
  explicit Walker(const Matrix* band)
      : rows_(band->rows), cols_(band->cols), pixels_(static_cast<size_t>(rows_) * cols_) {
    for (uint32_t r = 0; r < rows_; ++r) std::memcpy(pixels_.data() + static_cast<size_t>(r) * cols_, band->real_rows[r], cols_);
  }

  bool findStart(long long& row, long long& col) const {
    for (size_t i = 0; i < pixels_.size(); ++i)
      if (pixels_[i] == 0) {
        row = static_cast<long long>(i / cols_);
        col = static_cast<long long>(i % cols_);
        return true;
      }
    return false;
  }

  // First black neighbour in the search order, or -1. Pixels outside the image count as white.
  int nextMove(long long row, long long col) const {
    for (int code : kSearchOrder) {
      const long long r = row + kStep[code][0], c = col + kStep[code][1];
      if (inside(r, c) && pixels_[static_cast<size_t>(r) * cols_ + c] == 0)
        return code;
    }
    return -1;
  }

  bool inside(long long row, long long col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }

  void clear(long long row, long long col) { pixels_[static_cast<size_t>(row) * cols_ + col] = 255; }

 private:
  uint32_t rows_;
  uint32_t cols_;
  std::vector<unsigned char> pixels_;
};

// Closes an open walk that stopped at (row, col): diagonal steps, then straight ones, to the
// start. A first step straight back along the last move would read as the terminator and cut
// the vertex list short, so that one step is turned by 45 degrees instead, to the side that
// stays in the picture when one does.
void closeWalk(ChainCode& chain, long long row, long long col, const Walker& walker) {
  auto push = [&](int code) {
    chain.codes.push_back(static_cast<uint8_t>(code));
    row += kStep[code][0];
    col += kStep[code][1];
  };
  const int code = codeOf(signOf(chain.start_row - row), signOf(chain.start_col - col));
  if (code == reverseOf(chain.codes.back())) {
    const int clockwise = (code + 1) % 8;
    const bool fits = walker.inside(row + kStep[clockwise][0], col + kStep[clockwise][1]);
    push(fits ? clockwise : (code + 7) % 8);
  }
  while (row != chain.start_row || col != chain.start_col)
    push(codeOf(signOf(chain.start_row - row), signOf(chain.start_col - col)));
}

}  // namespace

std::optional<ChainCode> trace_Contour(const Image* image) {
  if (image == nullptr || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("trace_Contour", "NULL pointer passed.\n");
    return std::nullopt;
  }
  const Matrix* band = image->image_ptr[0];
  if (band->data_type != DAXO_BYTE) {
    reportError_DAXO("trace_Contour", "band 0 must hold one byte per pixel, it holds %s", dataTypeName(band->data_type));
    return std::nullopt;
  }
  try {
    Walker walker(band);
    long long startRow = 0, startCol = 0;
    if (!walker.findStart(startRow, startCol)) {
      reportError_DAXO("trace_Contour", "the image has no black pixel, so there is no contour to trace");
      return std::nullopt;
    }
    ChainCode chain;
    chain.start_row = static_cast<int32_t>(startRow);
    chain.start_col = static_cast<int32_t>(startCol);
    long long row = startRow, col = startCol;
    int code = walker.nextMove(row, col);
    if (code < 0) return chain;  // an isolated dot: no move, hence no terminator
    // The start is not cleared when left, so that the walk can end on it.
    chain.codes.push_back(static_cast<uint8_t>(code));
    row += kStep[code][0];
    col += kStep[code][1];
    while (row != startRow || col != startCol) {
      code = walker.nextMove(row, col);
      if (code < 0) {
        closeWalk(chain, row, col, walker);
        break;
      }
      chain.codes.push_back(static_cast<uint8_t>(code));
      walker.clear(row, col);
      row += kStep[code][0];
      col += kStep[code][1];
    }
    chain.codes.push_back(static_cast<uint8_t>(reverseOf(chain.codes.back())));
    return chain;
  } catch (const std::bad_alloc&) {
    printf("not enough memory -- sorry\n");
    return std::nullopt;
  }
}

std::optional<std::vector<Vertex>> find_Vertices(const Image* image) {
  vertex_count = 0;
  std::optional<ChainCode> chain = trace_Contour(image);
  if (!chain) return std::nullopt;
  try {
    std::vector<Vertex> vertices;
    vertices.push_back({chain->start_row, chain->start_col});
    const std::vector<uint8_t>& codes = chain->codes;
    int32_t offsetRow = 0, offsetCol = 0;
    for (size_t j = 0; j + 1 < codes.size(); ++j) {
      const int code = codes[j];
      const int next = codes[j + 1];
      if (next == reverseOf(code)) break;  // next is the terminator
      offsetRow += kStep[code][0];
      offsetCol += kStep[code][1];
      if (next != code) {
        vertices.push_back({vertices.back().row + offsetRow, vertices.back().col + offsetCol});
        offsetRow = offsetCol = 0;
      }
    }
    vertex_count = static_cast<unsigned int>(vertices.size() - 1);
    return vertices;
  } catch (const std::bad_alloc&) {
    printf("not enough memory -- sorry\n");
    return std::nullopt;
  }
}
