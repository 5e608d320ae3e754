// EPS seeds: gray pictures written by the library (one to three data lines, one pixel, scaled),
// and hand-made files of the "% dimensions of data" form, gray and colour.
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

namespace {

void written(const std::string& folder, const char* name, uint32_t rows, uint32_t cols, float scale) {
  Image* image = new_Image(EPS, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) image->image_ptr[0]->real_rows[r][c] = static_cast<unsigned char>(r * 29 + c * 11);
  const std::string path = folder + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out != nullptr) {
    daxotoeps(image, name, out, scale, scale, -1, 0);
    std::fclose(out);
  }
  delete_Image(image);
}

std::string dimensionsForm(const char* operatorLine) {
  return std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n/picstr 4 string def\n"
                     "4 2 8 % dimensions of data\n[4 0 0 -2 0 2]\n{currentfile picstr readhexstring pop}\n") +
         operatorLine + "%\n00FF7f80\n10a0b0c0\nshowpage\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  written(folder, "one.eps", 1, 1, 1);
  written(folder, "ten.eps", 10, 10, 1);
  written(folder, "lines.eps", 3, 70, 0.5f);
  seeds::write(folder, "dimensions.eps", dimensionsForm("image\n"));
  seeds::write(folder, "colour.eps", dimensionsForm("false 3 colorimage\n"));
  return 0;
}
