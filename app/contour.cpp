// Contour tracing of the skeleton (black pixels, 0, on white) as an 8-direction chain code, and
// its reduction to the corner points the polygon search chooses from.
//
// Direction codes run clockwise from up: 0 up, 1 up-right, 2 right, ... 7 up-left. The shape
// traced is the one that holds the first black pixel in raster order (of the picture before
// thinning, when the tracer is given it); pixels outside the picture count as white.
//
// The walk first runs on the skeleton as it is: from the first black pixel, always to the first
// black neighbour in a fixed order, clearing every pixel it leaves, until it is back at the start.
// When that walk covers the whole shape it is the contour. Otherwise (the walk got stuck, or came
// back early) the skeleton is not a simple closed curve: thinning leaves small artefacts such as
// three pixels at a corner where the walk takes the straight neighbour one way and the diagonal
// one the other, short spurs, and small loops where the drawn stroke had a one-pixel hole or two
// strokes touched. The shape is then made a thin curve (simplify_Skeleton). When it still
// encloses a hole, the outline is closed: every line that ends somewhere is cut back to the
// loops, and the contour is the border round the outside of what is left, once round; the small
// loops inside it are passed by. What that border passed by of the drawn line is then walked from
// where it touches the border and back: loops inside it farther than two pixels from it (where the
// outline touched itself and closed off some of the ground), and folds, lines too long to be flaws
// where the drawn line ran out and back so close to itself that the pen merged the two. Without a hole the outline is open, and the walk covers every
// pixel: a dead end (an open line, a long spur) is walked back along itself, and a branch the
// walk passed by is visited out and back from where it leaves the walk.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <list>
#include <new>
#include <vector>

#include "border.h"
#include "polyga.h"

unsigned int vertex_count = 0;

namespace {

constexpr int kStep[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
constexpr int kSearchOrder[8] = {2, 3, 4, 5, 6, 7, 0, 1};
// Spurs of up to this many pixels (not counting the pixel they branch from) are thinning
// artefacts and are pruned; longer ones are part of the shape and are walked out and back.
constexpr int kLongestSpur = 3;

int reverseOf(int code) { return (code + 4) % 8; }

// The code of a unit step; (0, 0) has none.
int codeOf(int dRow, int dCol) {
  for (int code = 0; code < 8; ++code)
    if (kStep[code][0] == dRow && kStep[code][1] == dCol) return code;
  return -1;
}

struct Pixel {
  long long row;
  long long col;
  bool operator==(const Pixel& other) const { return row == other.row && col == other.col; }
};

// Black and white flags of band 0 (black: the value 0).
class Grid {
 public:
  Grid(uint32_t rows, uint32_t cols) : rows_(rows), cols_(cols), black_(static_cast<size_t>(rows) * cols, 0) {}
  explicit Grid(const Matrix* band) : Grid(band->rows, band->cols) {
    for (uint32_t r = 0; r < rows_; ++r)
      for (uint32_t c = 0; c < cols_; ++c) black_[index(r, c)] = band->real_rows[r][c] == 0;
  }

  bool inside(long long row, long long col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }
  bool black(long long row, long long col) const { return inside(row, col) && black_[index(row, col)] != 0; }
  bool black(const Pixel& p) const { return black(p.row, p.col); }
  void set(const Pixel& p, bool value) { black_[index(p.row, p.col)] = value; }

  bool first(Pixel& found) const {
    for (size_t i = 0; i < black_.size(); ++i)
      if (black_[i] != 0) {
        found = {static_cast<long long>(i / cols_), static_cast<long long>(i % cols_)};
        return true;
      }
    return false;
  }

  // The eight neighbours as a ring mask, bit i for N_i of the thinning's order (N0 upper-left,
  // clockwise to N7 left).
  unsigned ring(const Pixel& p) const {
    static constexpr int kRing[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
    unsigned mask = 0;
    for (int i = 0; i < 8; ++i)
      if (black(p.row + kRing[i][0], p.col + kRing[i][1])) mask |= 1u << i;
    return mask;
  }

  int blackNeighbours(const Pixel& p) const { return std::popcount(ring(p)); }

  uint32_t rows() const { return rows_; }
  uint32_t cols() const { return cols_; }

 private:
  size_t index(long long row, long long col) const { return static_cast<size_t>(row) * cols_ + static_cast<size_t>(col); }
  uint32_t rows_;
  uint32_t cols_;
  std::vector<unsigned char> black_;
};

Pixel moved(const Pixel& p, int code) { return {p.row + kStep[code][0], p.col + kStep[code][1]}; }

// The first shape in raster order (the pixels 8-connected to the first black pixel) as a grid of
// its own, and how many other shapes the picture holds.
Grid firstShape(const Grid& picture, int& otherShapes) {
  Grid shape(picture.rows(), picture.cols());
  Grid seen(picture.rows(), picture.cols());
  otherShapes = -1;
  std::vector<Pixel> stack;
  for (long long r = 0; r < picture.rows(); ++r)
    for (long long c = 0; c < picture.cols(); ++c) {
      if (!picture.black(r, c) || seen.black(r, c)) continue;
      const bool first = otherShapes < 0;
      ++otherShapes;
      stack.push_back({r, c});
      seen.set({r, c}, true);
      while (!stack.empty()) {
        const Pixel p = stack.back();
        stack.pop_back();
        if (first) shape.set(p, true);
        for (int code = 0; code < 8; ++code) {
          const Pixel n = moved(p, code);
          if (picture.black(n) && !seen.black(n)) {
            seen.set(n, true);
            stack.push_back(n);
          }
        }
      }
    }
  return shape;
}

// Whether a black pixel with this ring of neighbours can go without changing the shape: it has
// two or more black neighbours, they stay 8-connected to each other without it, and no hole opens
// where it was. End points stay.
bool removable(unsigned ring) {
  const int count = std::popcount(ring);
  if (count < 2) return false;
  auto isBlack = [&](int i) { return (ring >> (i & 7)) & 1u; };
  // Groups of black neighbours: consecutive ones touch, and so do two edge neighbours (odd i)
  // with a corner between them.
  int groups = 0;
  unsigned seen = 0;
  for (int i = 0; i < 8; ++i) {
    if (!isBlack(i) || (seen >> i & 1u)) continue;
    ++groups;
    unsigned frontier = 1u << i;
    while (frontier != 0) {
      const int j = std::countr_zero(frontier);
      frontier &= frontier - 1;
      if (seen >> j & 1u) continue;
      seen |= 1u << j;
      const int touching[4] = {(j + 1) & 7, (j + 7) & 7, (j & 1) ? (j + 2) & 7 : -1, (j & 1) ? (j + 6) & 7 : -1};
      for (int t : touching)
        if (t >= 0 && isBlack(t) && !(seen >> t & 1u)) frontier |= 1u << t;
    }
  }
  // With the black neighbours in one group, the white edge neighbours form one 4-connected run
  // unless there are none; with none, removing the pixel would open a hole.
  constexpr unsigned kEdges = 0xAA;  // N1, N3, N5, N7
  return groups == 1 && (ring & kEdges) != kEdges;
}

// Makes the shape a thin curve: redundant pixels go, then spurs of up to kLongestSpur pixels
// from a junction, again and again until nothing changes.
void simplify(Grid& shape) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (long long r = 0; r < shape.rows(); ++r)
      for (long long c = 0; c < shape.cols(); ++c) {
        const Pixel p{r, c};
        if (shape.black(p) && removable(shape.ring(p))) {
          shape.set(p, false);
          changed = true;
        }
      }
    for (long long r = 0; r < shape.rows(); ++r)
      for (long long c = 0; c < shape.cols(); ++c) {
        const Pixel end{r, c};
        if (!shape.black(end) || shape.blackNeighbours(end) != 1) continue;
        // Follow the line from its end while it stays a line.
        std::vector<Pixel> spur{end};
        Pixel previous = end, current = end;
        for (int code = 0; code < 8; ++code)
          if (shape.black(moved(end, code))) current = moved(end, code);
        while (shape.blackNeighbours(current) == 2 && static_cast<int>(spur.size()) <= kLongestSpur) {
          spur.push_back(current);
          Pixel next = current;
          for (int code = 0; code < 8; ++code) {
            const Pixel n = moved(current, code);
            if (shape.black(n) && !(n == previous)) next = n;
          }
          previous = current;
          current = next;
        }
        // Only a spur that reaches a junction goes; a short line on its own is the shape.
        if (shape.blackNeighbours(current) >= 3 && static_cast<int>(spur.size()) <= kLongestSpur) {
          for (const Pixel& p : spur) shape.set(p, false);
          changed = true;
        }
      }
  }
}

// Whether the shape encloses a hole: white pixels that no 4-connected way of white pixels joins
// to the outside of the picture.
bool enclosesHole(const Grid& shape) {
  Grid outside(shape.rows(), shape.cols());
  std::vector<Pixel> stack;
  auto reach = [&](long long r, long long c) {
    if (shape.inside(r, c) && !shape.black(r, c) && !outside.black(r, c)) {
      outside.set({r, c}, true);
      stack.push_back({r, c});
    }
  };
  for (long long r = 0; r < shape.rows(); ++r) reach(r, 0), reach(r, shape.cols() - 1);
  for (long long c = 0; c < shape.cols(); ++c) reach(0, c), reach(shape.rows() - 1, c);
  while (!stack.empty()) {
    const Pixel p = stack.back();
    stack.pop_back();
    reach(p.row - 1, p.col), reach(p.row + 1, p.col), reach(p.row, p.col - 1), reach(p.row, p.col + 1);
  }
  for (long long r = 0; r < shape.rows(); ++r)
    for (long long c = 0; c < shape.cols(); ++c)
      if (!shape.black(r, c) && !outside.black(r, c)) return true;
  return false;
}

// Cuts every line that ends somewhere back to the loops it hangs from: end points go, and the
// pixels that become redundant, until nothing changes. The holes stay as they are. Only the
// neighbours of a pixel that went are looked at again.
void cutToLoops(Grid& shape) {
  auto goes = [&shape](const Pixel& p) {
    return shape.black(p) && (shape.blackNeighbours(p) <= 1 || removable(shape.ring(p)));
  };
  std::vector<Pixel> pending;
  for (long long r = 0; r < shape.rows(); ++r)
    for (long long c = 0; c < shape.cols(); ++c)
      if (shape.black(r, c)) pending.push_back({r, c});
  while (!pending.empty()) {
    const Pixel p = pending.back();
    pending.pop_back();
    if (!goes(p)) continue;
    shape.set(p, false);
    for (int code = 0; code < 8; ++code)
      if (shape.black(moved(p, code))) pending.push_back(moved(p, code));
  }
}

// The walk of the skeleton as it is. Returns the chain and whether it covered all of the shape's
// pixels and ended on the start.
bool plainWalk(Grid walk, const Pixel& start, size_t shapePixels, ChainCode& chain) {
  auto nextMove = [&](const Pixel& p) {
    for (int code : kSearchOrder)
      if (walk.black(moved(p, code))) return code;
    return -1;
  };
  Pixel at = start;
  int code = nextMove(at);
  if (code < 0) return shapePixels == 1;  // an isolated dot: no move, hence no terminator
  // The start is not cleared when left, so that the walk can end on it.
  chain.codes.push_back(static_cast<uint8_t>(code));
  at = moved(at, code);
  size_t visited = 1;
  while (!(at == start)) {
    ++visited;
    code = nextMove(at);
    if (code < 0) return false;
    chain.codes.push_back(static_cast<uint8_t>(code));
    walk.set(at, false);
    at = moved(at, code);
  }
  return visited == shapePixels;
}

// Returns whether one of p's eight neighbours is black in shape and not yet visited.
bool hasUnvisitedNeighbour(const Grid& shape, const Grid& visited, const Pixel& p) {
  for (int code = 0; code < 8; ++code) {
    const Pixel n = moved(p, code);
    if (shape.black(n) && !visited.black(n)) return true;
  }
  return false;
}

// A walk from root over the pixels not yet visited that returns to root: forward to the first
// unvisited neighbour in the fixed order, back onto root when beside it with nowhere else to go,
// and otherwise back along the way it came.
std::vector<Pixel> walkFrom(const Grid& shape, Grid& visited, const Pixel& root) {
  auto unvisited = [&](const Pixel& p) {
    for (int code : kSearchOrder) {
      const Pixel n = moved(p, code);
      if (shape.black(n) && !visited.black(n)) return code;
    }
    return -1;
  };
  auto beside = [](const Pixel& a, const Pixel& b) {
    return !(a == b) && a.row - b.row >= -1 && a.row - b.row <= 1 && a.col - b.col >= -1 && a.col - b.col <= 1;
  };
  std::vector<Pixel> path{root}, way{root};
  while (true) {
    const Pixel at = way.back();
    const int code = unvisited(at);
    if (code >= 0) {
      const Pixel next = moved(at, code);
      visited.set(next, true);
      way.push_back(next);
      path.push_back(next);
      continue;
    }
    if (at == root) return path;
    if (beside(at, root)) {
      path.push_back(root);
      return path;
    }
    way.pop_back();
    path.push_back(way.back());
    if (way.back() == root) return path;
  }
}

// A line hanging from the loops of a closed outline that is this long, or kFoldPerPenWidth pen
// widths, is not a flaw of the drawing but a stretch where the drawn line runs out and back so
// close to itself that the pen merged the two (a narrow tail, the gap between two legs).
constexpr int kShortestFold = 10;
constexpr int kFoldPerPenWidth = 4;
// A loop the tour passed by that lies all within this many pixels of it adds nothing.
constexpr int kPassedByWithin = 2;

// The pen width of a drawing: twice the median distance (in 8-connected steps) from a skeleton
// pixel to the white around it in the drawing before thinning, less one.
int penWidthOf(const Grid& skeleton, const Grid& drawing) {
  const long long rows = drawing.rows(), cols = drawing.cols();
  std::vector<int> steps(static_cast<size_t>(rows * cols), -1);
  std::vector<Pixel> frontier, next;
  for (long long r = 0; r < rows; ++r)
    for (long long c = 0; c < cols; ++c)
      if (!drawing.black(r, c)) {
        steps[static_cast<size_t>(r * cols + c)] = 0;
        frontier.push_back({r, c});
      }
  // Outside the picture counts as white: the outermost pixels are one step from it.
  for (long long r = 0; r < rows; ++r)
    for (long long c = 0; c < cols; ++c)
      if (drawing.black(r, c) && (r == 0 || c == 0 || r == rows - 1 || c == cols - 1)) {
        steps[static_cast<size_t>(r * cols + c)] = 1;
        next.push_back({r, c});
      }
  for (int distance = 1; !frontier.empty() || !next.empty(); ++distance) {
    for (const Pixel& p : frontier)
      for (int code = 0; code < 8; ++code) {
        const Pixel n = moved(p, code);
        if (drawing.black(n) && steps[static_cast<size_t>(n.row * cols + n.col)] < 0) {
          steps[static_cast<size_t>(n.row * cols + n.col)] = distance;
          next.push_back(n);
        }
      }
    frontier.swap(next);
    next.clear();
  }
  std::vector<int> onSkeleton;
  for (long long r = 0; r < rows; ++r)
    for (long long c = 0; c < cols; ++c)
      if (skeleton.black(r, c) && steps[static_cast<size_t>(r * cols + c)] > 0)
        onSkeleton.push_back(steps[static_cast<size_t>(r * cols + c)]);
  if (onSkeleton.empty()) return 1;
  std::nth_element(onSkeleton.begin(), onSkeleton.begin() + onSkeleton.size() / 2, onSkeleton.end());
  return std::max(1, 2 * onSkeleton[onSkeleton.size() / 2] - 1);
}

// A walk from root round the outside of the pixels of shape not yet visited that touch it, back
// to root: a line is walked out and back, a ladder of small loops (two strokes side by side) down
// one side and back up the other. The pixels it passes by inside are counted as visited too.
// Returns only root when every such pixel lies within kPassedByWithin of the walk so far (near):
// a small loop left by a one-pixel hole or where two strokes touch, which adds nothing.
std::vector<Pixel> borderExcursion(const Grid& shape, Grid& visited, const Grid& near, const Pixel& root) {
  Grid piece(shape.rows(), shape.cols());
  std::vector<Pixel> stack{root}, pixels;
  piece.set(root, true);
  while (!stack.empty()) {
    const Pixel p = stack.back();
    stack.pop_back();
    for (int code = 0; code < 8; ++code) {
      const Pixel n = moved(p, code);
      if (shape.black(n) && !visited.black(n) && !piece.black(n)) {
        piece.set(n, true);
        pixels.push_back(n);
        stack.push_back(n);
      }
    }
  }
  bool addsSomething = false;
  for (const Pixel& p : pixels) addsSomething |= !near.black(p);
  if (!addsSomething) {
    for (const Pixel& p : pixels) visited.set(p, true);
    return {root};
  }
  Pixel first = root;
  piece.first(first);
  const std::vector<border::Pixel> cycle =
      border::follow([&piece](long long r, long long c) { return piece.black(r, c); }, {first.row, first.col});
  size_t from = 0;
  while (from < cycle.size() && !(cycle[from].row == root.row && cycle[from].col == root.col)) ++from;
  if (from == cycle.size() || cycle.size() < 2) return walkFrom(shape, visited, root);
  std::vector<Pixel> walk;
  // The cycle ends on its first pixel: from root to the end, then from the second pixel to root.
  for (size_t i = from; i < cycle.size(); ++i) walk.push_back({cycle[i].row, cycle[i].col});
  for (size_t i = 1; i <= from; ++i) walk.push_back({cycle[i].row, cycle[i].col});
  for (const Pixel& p : pixels) visited.set(p, true);
  return walk;
}

// Adds to the tour round the outside of the loops of a closed outline what it passed by of the
// drawn line: the loops inside it (where the outline touched itself) and every fold, a line of at
// least longest pixels hanging from the loops, where the drawn line ran out and back so close to
// itself that the pen merged the two (a narrow tail, the gap between two legs). Each is walked
// from the first pixel of the tour it touches and back to it. Shorter lines are flaws and stay cut.
void addPassedBy(const Grid& shape, const Grid& loops, int longest, std::vector<Pixel>& tour) {
  Grid kept = loops;
  Grid seen(shape.rows(), shape.cols());
  std::vector<Pixel> stack, line;
  for (long long r = 0; r < shape.rows(); ++r)
    for (long long c = 0; c < shape.cols(); ++c) {
      if (!shape.black(r, c) || loops.black(r, c) || seen.black(r, c)) continue;
      // One line: its pixels 8-connected to each other off the loops.
      line.clear();
      stack.push_back({r, c});
      seen.set({r, c}, true);
      while (!stack.empty()) {
        const Pixel p = stack.back();
        stack.pop_back();
        line.push_back(p);
        for (int code = 0; code < 8; ++code) {
          const Pixel n = moved(p, code);
          if (shape.black(n) && !loops.black(n) && !seen.black(n)) {
            seen.set(n, true);
            stack.push_back(n);
          }
        }
      }
      if (line.size() >= static_cast<size_t>(longest))
        for (const Pixel& p : line) kept.set(p, true);
    }
  Grid visited(shape.rows(), shape.cols()), near(shape.rows(), shape.cols());
  auto nearTo = [&near](const Pixel& p) {
    for (long long r = p.row - kPassedByWithin; r <= p.row + kPassedByWithin; ++r)
      for (long long c = p.col - kPassedByWithin; c <= p.col + kPassedByWithin; ++c)
        if (near.inside(r, c)) near.set({r, c}, true);
  };
  for (const Pixel& p : tour) visited.set(p, true), nearTo(p);
  std::list<Pixel> walk(tour.begin(), tour.end());
  for (auto at = walk.begin(); at != walk.end(); ++at)
    while (hasUnvisitedNeighbour(kept, visited, *at)) {
      const std::vector<Pixel> excursion = borderExcursion(kept, visited, near, *at);
      for (const Pixel& p : excursion) nearTo(p);
      walk.insert(std::next(at), excursion.begin() + 1, excursion.end());
    }
  tour.assign(walk.begin(), walk.end());
}

// The covering walk of a simplified shape from start, as a list of pixels from start back to it.
std::vector<Pixel> coveringWalk(const Grid& shape, const Pixel& start) {
  Grid visited(shape.rows(), shape.cols());
  visited.set(start, true);
  const std::vector<Pixel> first = walkFrom(shape, visited, start);
  std::list<Pixel> tour(first.begin(), first.end());
  // A branch the walk passed by is visited from the pixel it leaves the walk at, out and back.
  for (auto at = tour.begin(); at != tour.end(); ++at) {
    while (hasUnvisitedNeighbour(shape, visited, *at)) {
      const std::vector<Pixel> excursion = walkFrom(shape, visited, *at);
      tour.insert(std::next(at), excursion.begin() + 1, excursion.end());
    }
  }
  return std::vector<Pixel>(tour.begin(), tour.end());
}

}  // namespace

Image* simplify_Skeleton(const Image* image) {
  if (image == nullptr || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("simplify_Skeleton", "NULL pointer passed.\n");
    return nullptr;
  }
  const Matrix* band = image->image_ptr[0];
  if (band->data_type != DAXO_BYTE) {
    reportError_DAXO("simplify_Skeleton", "band 0 must hold one byte per pixel, it holds %s", dataTypeName(band->data_type));
    return nullptr;
  }
  try {
    const Grid picture(band);
    Pixel start{0, 0};
    int otherShapes = 0;
    Grid shape = picture.first(start) ? firstShape(picture, otherShapes) : Grid(band->rows, band->cols);
    simplify(shape);
    Image* result = new_Image(image->image_format, image->color_space, 1, band->rows, band->cols, DAXO_BYTE, REAL);
    if (result == nullptr) return nullptr;
    for (uint32_t r = 0; r < band->rows; ++r)
      for (uint32_t c = 0; c < band->cols; ++c) result->image_ptr[0]->real_rows[r][c] = shape.black(r, c) ? 0 : 255;
    return result;
  } catch (const std::bad_alloc&) {
    printf("not enough memory -- sorry\n");
    return nullptr;
  }
}

std::optional<ChainCode> trace_Contour(const Image* image, const Image* shapes) {
  if (image == nullptr || image->image_ptr == nullptr || image->image_ptr[0] == nullptr ||
      (shapes != nullptr && (shapes->image_ptr == nullptr || shapes->image_ptr[0] == nullptr))) {
    reportError_DAXO("trace_Contour", "NULL pointer passed.\n");
    return std::nullopt;
  }
  const Matrix* band = image->image_ptr[0];
  if (band->data_type != DAXO_BYTE || (shapes != nullptr && shapes->image_ptr[0]->data_type != DAXO_BYTE)) {
    reportError_DAXO("trace_Contour", "band 0 must hold one byte per pixel, it holds %s",
                     dataTypeName(band->data_type != DAXO_BYTE ? band->data_type : shapes->image_ptr[0]->data_type));
    return std::nullopt;
  }
  if (shapes != nullptr && (shapes->image_ptr[0]->rows != band->rows || shapes->image_ptr[0]->cols != band->cols)) {
    reportError_DAXO("trace_Contour", "the picture of the shapes is %ux%u, the skeleton %ux%u", shapes->image_ptr[0]->cols,
                     shapes->image_ptr[0]->rows, band->cols, band->rows);
    return std::nullopt;
  }
  try {
    Grid picture(band);
    int otherShapes = 0;
    if (shapes != nullptr) {
      // The skeleton of the shape that holds the first black pixel before thinning: thinning
      // only removes pixels, so that shape's skeleton lies within it.
      const Grid before(shapes->image_ptr[0]);
      Pixel first{0, 0};
      if (before.first(first)) {
        const Grid region = firstShape(before, otherShapes);
        for (long long r = 0; r < picture.rows(); ++r)
          for (long long c = 0; c < picture.cols(); ++c)
            if (!region.black(r, c)) picture.set({r, c}, false);
      }
    }
    Pixel start{0, 0};
    if (!picture.first(start)) {
      if (shapes != nullptr && Grid(shapes->image_ptr[0]).first(start))
        reportError_DAXO("trace_Contour",
                         "the shape that holds the first black pixel lies on the picture's outermost rows and "
                         "columns, where thinning leaves nothing, so there is no contour to trace");
      else
        reportError_DAXO("trace_Contour", "the image has no black pixel, so there is no contour to trace");
      return std::nullopt;
    }
    int otherParts = 0;
    Grid shape = firstShape(picture, otherParts);
    otherShapes += otherParts;  // with shapes: pieces of the first shape that thinning parted
    size_t shapePixels = 0;
    for (long long r = 0; r < shape.rows(); ++r)
      for (long long c = 0; c < shape.cols(); ++c) shapePixels += shape.black(r, c);

    ChainCode chain;
    chain.start_row = static_cast<int32_t>(start.row);
    chain.start_col = static_cast<int32_t>(start.col);
    bool closed = false;  // followed round a loop, whatever it passes twice
    if (!plainWalk(shape, start, shapePixels, chain)) {
      simplify(shape);
      closed = enclosesHole(shape);
      std::vector<Pixel> tour;
      if (closed) {
        Grid loops = shape;
        cutToLoops(loops);
        loops.first(start);  // a hole keeps the loop round it
        const std::vector<border::Pixel> path =
            border::follow([&loops](long long r, long long c) { return loops.black(r, c); }, {start.row, start.col});
        for (const border::Pixel& p : path) tour.push_back({p.row, p.col});
        const int penWidth = shapes != nullptr ? penWidthOf(shape, Grid(shapes->image_ptr[0])) : 1;
        addPassedBy(shape, loops, std::max(kShortestFold, kFoldPerPenWidth * penWidth), tour);
      } else {
        shape.first(start);  // the shape never vanishes: its end points and its pixels between stay
        tour = coveringWalk(shape, start);
      }
      chain.start_row = static_cast<int32_t>(start.row);
      chain.start_col = static_cast<int32_t>(start.col);
      chain.codes.clear();
      for (size_t i = 1; i < tour.size(); ++i)
        chain.codes.push_back(static_cast<uint8_t>(codeOf(static_cast<int>(tour[i].row - tour[i - 1].row),
                                                          static_cast<int>(tour[i].col - tour[i - 1].col))));
    }
    bool turnsBack = false;
    for (size_t j = 0; j + 1 < chain.codes.size(); ++j) turnsBack |= chain.codes[j + 1] == reverseOf(chain.codes[j]);
    if (!chain.codes.empty()) chain.codes.push_back(static_cast<uint8_t>(reverseOf(chain.codes.back())));

    border::reportLeftOut(otherShapes);
    if (!closed && turnsBack) std::fprintf(stderr, "polyga: the outline is not closed; it is followed to its end and back\n");
    return chain;
  } catch (const std::bad_alloc&) {
    printf("not enough memory -- sorry\n");
    return std::nullopt;
  }
}

std::optional<std::vector<Vertex>> find_Vertices(const Image* image, const Image* shapes) {
  vertex_count = 0;
  const std::optional<ChainCode> chain = trace_Contour(image, shapes);
  if (!chain) return std::nullopt;
  return vertices_Chain(*chain);
}

std::optional<std::vector<Vertex>> vertices_Chain(const ChainCode& traced) {
  vertex_count = 0;
  const ChainCode* chain = &traced;
  try {
    std::vector<Vertex> vertices;
    vertices.push_back({chain->start_row, chain->start_col});
    const std::vector<uint8_t>& codes = chain->codes;
    int32_t offsetRow = 0, offsetCol = 0;
    // The last byte is the terminator, the reverse of the last move. A move followed by its
    // reverse before that is a turn at the end of an open line, and the walk goes on from there.
    for (size_t j = 0; j + 1 < codes.size(); ++j) {
      const int code = codes[j];
      const int next = codes[j + 1];
      if (j + 2 == codes.size()) break;  // next is the terminator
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
