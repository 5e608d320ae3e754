// Seeds of the plugin targets: a small picture in every format the library writes, as its
// dispatcher writes it, and a hand-made SAFVR file.
#include <string>

#include "daxo.h"
#include "seeds.h"

namespace {

// The image is tagged PPM whatever it is for; the file format is chosen later, in the write call.
// Samples wrap at 256: row 3, column 5, band 2 gives 111 + 55 + 142 = 308, stored as 52.
Image* pattern(int space, int bands, uint32_t rows, uint32_t cols) {
  Image* image = new_Image(PPM, space, bands, rows, cols, DAXO_BYTE, REAL);
  for (int b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        image->image_ptr[b]->real_rows[r][c] = static_cast<unsigned char>((r * 37 + c * 11 + b * 71) % 256);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  // One row per output file: its name, the format to write, the colour space and the size. The
  // band count isn't listed because it follows from the space.
  const struct {
    const char* name;
    int format;
    int space;
    uint32_t rows, cols;
  } files[] = {{"bitmap.pbm", PBM, BINARY, 4, 9},   {"gray.pgm", PGM, GRAY_SCALE, 4, 6}, {"colour.ppm", PPM, RGB, 4, 6},
               {"gray.eps", EPS, GRAY_SCALE, 4, 6}, {"colour.tif", TIF, RGB, 4, 6},      {"colour.gif", GIF, RGB, 4, 6},
               {"colour.ras", RAS, RGB, 4, 6},      {"gray.ras", RAS, GRAY_SCALE, 4, 6}, {"gray.itx", ITX, GRAY_SCALE, 4, 6},
               {"colour.sgi", IRIS, RGB, 4, 6},     {"colour.zum", ZUM, RGB, 4, 6},      {"colour.jpg", JPG, RGB, 8, 8},
               {"colour.ccc", CCC, RGB, 64, 64}};
  for (const auto& f : files) {
    const std::string path = folder + "/" + f.name;
    // RGB rows get three bands, the bitmap and gray ones a single band. The format argument
    // selects the writer, not the extension in the path.
    DAXOwriteimage(pattern(f.space, f.space == RGB ? 3 : 1, f.rows, f.cols), path.c_str(), 0, 0, f.format, 0);
  }
  // A 24-byte header of big-endian 32-bit words: the fourth is the 3 columns and the fifth the 2
  // rows. The six gray pixels appended next, 0 to 200 in steps of 40, must match that size.
  seeds::Bytes safvr = {0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) safvr.push_back(static_cast<unsigned char>(40 * i));
  seeds::write(folder, "gray.safvr", safvr);
  return 0;
}
