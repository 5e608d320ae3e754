// Tiny one-band byte pictures drawn as text for the stage tests: one string per row, '#' for
// one value and '.' for the other.
#pragma once

#include <string>
#include <vector>

#include "polyga.h"

namespace picture {

inline Image* fromText(const std::vector<std::string>& rows, unsigned char mark, unsigned char ground) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, static_cast<uint32_t>(rows.size()),
                           static_cast<uint32_t>(rows.front().size()), DAXO_BYTE, REAL);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) image->image_ptr[0]->real_rows[r][c] = rows[r][c] == '#' ? mark : ground;
  return image;
}

// Pixels equal to mark print as '#', every other value as '.'.
inline std::vector<std::string> toText(const Image* image, unsigned char mark) {
  const Matrix* band = image->image_ptr[0];
  std::vector<std::string> rows;
  for (uint32_t r = 0; r < band->rows; ++r) {
    std::string row;
    for (uint32_t c = 0; c < band->cols; ++c) row += band->real_rows[r][c] == mark ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

inline Image* blank(uint32_t rows, uint32_t cols, unsigned char value) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) image->image_ptr[0]->real_rows[r][c] = value;
  return image;
}

}  // namespace picture
