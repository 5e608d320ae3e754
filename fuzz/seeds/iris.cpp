// IRIS seeds: run-length files written by the library (gray and colour, runs and literals) and
// hand-made verbatim and four-channel files, a few pixels each.
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

namespace {

using seeds::Bytes;

// Appends v high byte first, so 474 becomes 1, 218; bits above the low sixteen are dropped.
void put16(Bytes* b, unsigned v) {
  b->push_back(static_cast<unsigned char>(v >> 8));
  b->push_back(static_cast<unsigned char>(v));
}

// Builds an uncompressed file: a 512-byte header, then one byte per sample. The sample values run
// through 251 different bytes before they repeat.
Bytes verbatim(unsigned cols, unsigned rows, unsigned channels) {
  Bytes b;
  put16(&b, 474);
  b.push_back(0);
  b.push_back(1);
  put16(&b, channels == 1 ? 2 : 3);
  put16(&b, cols);
  put16(&b, rows);
  put16(&b, channels);
  // The fields so far take 12 bytes; the zero fill brings the header to its fixed 512, so the
  // samples start at the right offset.
  b.resize(512, 0);
  for (unsigned i = 0; i < cols * rows * channels; ++i) b.push_back(static_cast<unsigned char>(i * 37 % 251));
  return b;
}

// The left half of each row holds one value, which gives the encoder runs, and the right half
// changes at every pixel, which gives literals. With 9 columns, columns 0 to 3 are the run.
void written(const std::string& folder, const char* name, int bands, uint32_t rows, uint32_t cols) {
  Image* image = new_Image(IRIS, bands == 1 ? GRAY_SCALE : RGB, bands, rows, cols, DAXO_BYTE, REAL);
  for (int band = 0; band < bands; ++band)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        image->image_ptr[band]->real_rows[r][c] = static_cast<unsigned char>(c < cols / 2 ? 40 * band + r : (r * 31 + c * 17) % 256);
  DAXOwriteimage(image, (folder + "/" + name).c_str(), 0, 0, IRIS, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  written(folder, "gray.sgi", 1, 3, 9);
  written(folder, "colour.sgi", 3, 4, 12);
  seeds::write(folder, "verbatim-gray.sgi", verbatim(5, 2, 1));
  seeds::write(folder, "verbatim-colour.sgi", verbatim(3, 3, 3));
  seeds::write(folder, "verbatim-four.sgi", verbatim(2, 2, 4));
  return 0;
}
