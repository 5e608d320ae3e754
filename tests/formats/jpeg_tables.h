// The quantisation tables a JPEG file carries, and the tables a quality setting gives: the
// standard luminance and chrominance tables scaled by the quality, in the zigzag order of the
// file's table segments.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <vector>

namespace jpeg_tables {

using Table = std::array<int, 64>;

// The example tables of the JPEG standard, row by row.
inline constexpr Table kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
inline constexpr Table kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Row-major positions in zigzag order: along the anti-diagonals, alternating direction.
inline std::array<int, 64> zigzag() {
  std::array<int, 64> order{};
  int n = 0;
  for (int d = 0; d < 15; ++d)
    for (int i = 0; i <= d; ++i) {
      const int row = d % 2 == 0 ? d - i : i;
      const int col = d - row;
      if (row < 8 && col < 8) order[static_cast<size_t>(n++)] = row * 8 + col;
    }
  return order;
}

// base scaled for quality (1 to 100) as a file stores it: in zigzag order, each value
// (base * scale + 50) / 100 kept to 1..255, scale 5000 / quality below 50, else 200 - 2 quality.
inline Table scaled(const Table& base, int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  const std::array<int, 64> order = zigzag();
  Table out{};
  for (size_t i = 0; i < 64; ++i) out[i] = std::clamp((base[static_cast<size_t>(order[i])] * scale + 50) / 100, 1, 255);
  return out;
}

// The 8-bit tables of a JPEG file's table segments (before the scan), by table slot.
inline std::map<int, Table> tablesOf(const std::vector<unsigned char>& jpeg) {
  std::map<int, Table> tables;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
    const size_t length = jpeg[i + 2] * 256u + jpeg[i + 3];
    if (jpeg[i + 1] == 0xDB) {
      for (size_t at = i + 4; at + 65 <= i + 2 + length && at + 65 <= jpeg.size(); at += 65) {
        if (jpeg[at] >> 4 != 0) break;  // 16-bit tables are not looked at
        Table t{};
        for (size_t k = 0; k < 64; ++k) t[k] = jpeg[at + 1 + k];
        tables[jpeg[at] & 0x0F] = t;
      }
    }
    i += 2 + length;
  }
  return tables;
}

}  // namespace jpeg_tables
