// PBM, PGM and PPM seeds, plain and raw, a few pixels each: odd widths (PBM row padding), a
// comment in the header, maxvals below 255.
#include <string>

#include "seeds.h"

namespace {

using seeds::Bytes;

std::string header(const char* magic, int cols, int rows, int maxval) {
  std::string text = std::string(magic) + "\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n";
  if (maxval > 0) text += std::to_string(maxval) + "\n";
  return text;
}

// Sample of band b at (r, c), below maxval + 1.
int sample(int b, int r, int c, int maxval) { return (r * 37 + c * 11 + b * 71) % (maxval + 1); }

Bytes plain(const char* magic, int cols, int rows, int bands, int maxval) {
  std::string text = header(magic, cols, rows, bands == 0 ? 0 : maxval);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c)
      for (int b = 0; b < (bands == 0 ? 1 : bands); ++b)
        text += std::to_string(bands == 0 ? (r + c) % 2 : sample(b, r, c, maxval)) + " ";
    text += "\n";
  }
  return Bytes(text.begin(), text.end());
}

Bytes raw(const char* magic, int cols, int rows, int bands, int maxval) {
  std::string text = header(magic, cols, rows, bands == 0 ? 0 : maxval);
  Bytes bytes(text.begin(), text.end());
  for (int r = 0; r < rows; ++r) {
    if (bands == 0) {
      // Eight pixels a byte, most significant bit first, each row padded to whole bytes.
      for (int c = 0; c < cols; c += 8) {
        unsigned char packed = 0;
        for (int k = 0; k < 8 && c + k < cols; ++k)
          if ((r + c + k) % 3 == 0) packed |= static_cast<unsigned char>(0x80 >> k);
        bytes.push_back(packed);
      }
      continue;
    }
    for (int c = 0; c < cols; ++c)
      for (int b = 0; b < bands; ++b) bytes.push_back(static_cast<unsigned char>(sample(b, r, c, maxval)));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  seeds::write(folder, "plain.pbm", plain("P1", 5, 3, 0, 1));
  seeds::write(folder, "raw.pbm", raw("P4", 11, 3, 0, 1));
  seeds::write(folder, "plain.pgm", plain("P2", 4, 3, 1, 15));
  seeds::write(folder, "raw.pgm", raw("P5", 6, 4, 1, 255));
  seeds::write(folder, "plain.ppm", plain("P3", 3, 2, 3, 255));
  seeds::write(folder, "raw.ppm", raw("P6", 5, 4, 3, 255));
  seeds::write(folder, "raw-maxval100.ppm", raw("P6", 2, 2, 3, 100));
  Bytes commented = raw("P5", 3, 2, 1, 255);
  const std::string comment = "# made for the fuzzer\n";
  commented.insert(commented.begin() + 3, comment.begin(), comment.end());
  seeds::write(folder, "commented.pgm", commented);
  return 0;
}
