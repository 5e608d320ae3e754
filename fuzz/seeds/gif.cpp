// GIF seeds, a few pixels each: files of the library's own writer (two colours, a 7-bit table,
// interlaced rows, a table that fills and clears) and hand-made GIF89a files with extensions, a
// local colour table and more than one image.
#include <cstdio>
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

namespace {

using seeds::Bytes;

void writeImage(const std::string& folder, const std::string& name, Image* image, int interlace) {
  const std::string path = folder + "/" + name;
  FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  daxotogif(image, path.c_str(), stream, interlace, 0);
  std::fclose(stream);
  delete_Image(image);
}

Image* pattern(int bands, uint32_t rows, uint32_t cols, int levels) {
  Image* image = new_Image(GIF, bands == 3 ? RGB : GRAY_SCALE, bands, rows, cols, DAXO_BYTE, REAL);
  for (int b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        image->image_ptr[b]->real_rows[r][c] = static_cast<unsigned char>((r * 7 + c * 3 + b * 5) % levels * (256 / levels));
  return image;
}

// A 4 x 1 image of indexes 0, 1, 2, 3 at minimum code size 2.
const Bytes kImageData = {',', 0, 0, 0, 0, 4, 0, 1, 0, 0, 2, 3, 0x44, 0x34, 0x05, 0};
const Bytes kScreen = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 1, 0, 0x81, 0, 0,
                       10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200};

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  writeImage(folder, "two-colours.gif", pattern(3, 3, 5, 2), 0);
  writeImage(folder, "gray-7-bits.gif", pattern(1, 10, 10, 100), 0);
  writeImage(folder, "interlaced.gif", pattern(3, 10, 3, 16), 1);
  writeImage(folder, "table-clears.gif", pattern(3, 64, 80, 64), 0);
  seeds::write(folder, "extensions.gif",
               kScreen + Bytes{'!', 0xF9, 4, 1, 0, 0, 0, 0} + Bytes{'!', 0xFE, 2, 'h', 'i', 0} +
                   Bytes{'!', 0xFF, 3, 'a', 'b', 'c', 0} + Bytes{'!', 0x01, 1, 'x', 0} + kImageData + Bytes{';'});
  Bytes local = kImageData;
  local[9] = 0x81;  // a local table of 4 entries follows the descriptor
  local.insert(local.begin() + 10, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
  seeds::write(folder, "local-table.gif", kScreen + local + Bytes{';'});
  seeds::write(folder, "two-images.gif", kScreen + kImageData + kImageData + Bytes{';'});
  return 0;
}
