// The traced contour pixel by pixel, for --dense: the corner list holds the ends of the runs of
// equal moves, so the pixels between two neighbouring corners are the steps of one run.
#include <cstdlib>

#include "search.h"

DenseContour dense_Contour(const Vertex* corners, size_t count, unsigned int g) {
  DenseContour dense;
  if (count == 0) return dense;
  for (size_t i = 0; i < count; ++i) {
    if (i < g) dense.places.push_back(static_cast<int>(dense.points.size()));
    // From this corner up to, not including, the next one (the last corner leads back to the first).
    Vertex at = corners[i];
    const Vertex& next = corners[(i + 1) % count];
    dense.points.push_back(at);
    while (at.row != next.row || at.col != next.col) {
      // A run is straight or diagonal; anything else is walked diagonally first, then straight.
      at.row += (next.row > at.row) - (next.row < at.row);
      at.col += (next.col > at.col) - (next.col < at.col);
      if (at.row != next.row || at.col != next.col) dense.points.push_back(at);
    }
  }
  return dense;
}

void useDense_Search(SearchRun& run, const Vertex* corners, size_t count, unsigned int g) {
  run.dense = dense_Contour(corners, count, g);
  run.denseSides = true;
}

Segment fitDense_Side(const DenseContour& dense, int a, int b, int measure) {
  return fit_Side(dense.points.data(), static_cast<unsigned int>(dense.points.size()),
                  dense.places[static_cast<size_t>(a)], dense.places[static_cast<size_t>(b)], measure);
}

Segment runSide_Search(const SearchRun& run, const Vertex* vertices, unsigned int g, int a, int b, int measure) {
  return run.denseSides ? fitDense_Side(run.dense, a, b, measure) : fit_Side(vertices, g, a, b, measure);
}
