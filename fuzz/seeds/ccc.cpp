// CCC seeds: 64 x 64 pictures written by the library (a few colours, many colours, the lower
// rows left out) and a hand-made file of two table entries.
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

namespace {

using seeds::Bytes;

void written(const std::string& folder, const char* name, int colours, int lowerRows, int variety) {
  Image* image = new_Image(PPM, RGB, 3, 64, 64, DAXO_BYTE, REAL);
  for (int band = 0; band < 3; ++band)
    for (uint32_t r = 0; r < 64; ++r)
      for (uint32_t c = 0; c < 64; ++c)
        image->image_ptr[band]->real_rows[r][c] = static_cast<unsigned char>((band * 80 + (r / 8) * variety + c * c % variety) % 256);
  const std::string path = folder + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  daxotoccc(image, path.c_str(), out, colours, lowerRows, 0);
  std::fclose(out);
  delete_Image(image);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  written(folder, "few.ccc", 4, 0, 3);
  written(folder, "many.ccc", 254, 0, 97);
  Bytes tiny = {0, 7, 1, 10, 20, 30, 200, 210, 220};
  for (int cell = 0; cell < 256; ++cell) tiny.insert(tiny.end(), {0xA5, static_cast<unsigned char>(cell), 0, 1});
  seeds::write(folder, "hand.ccc", tiny);
  return 0;
}
