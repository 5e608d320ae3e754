// ITEX seeds: gray pictures written by the library with short, empty and long comments.
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

namespace {

void written(const std::string& folder, const char* name, uint32_t rows, uint32_t cols, const std::string& comment) {
  Image* image = new_Image(ITX, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) image->image_ptr[0]->real_rows[r][c] = static_cast<unsigned char>(r * 13 + c * 7);
  const std::string path = folder + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out != nullptr) {
    daxotoitex(image, name, out, comment.c_str(), 0);
    std::fclose(out);
  }
  delete_Image(image);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  // The writer's messages are always on; the build log needs none of them.
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
  written(folder, "small.itx", 3, 5, "abc");
  written(folder, "empty-comment.itx", 2, 2, "");
  written(folder, "long-comment.itx", 4, 9, std::string(300, 'c'));
  return 0;
}
