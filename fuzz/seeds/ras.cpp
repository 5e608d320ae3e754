// Sun raster seeds, a few pixels each: files of the library's own writer (bitmap, gray with its
// ramp, a palette, 24 bits; standard and byte-encoded) and hand-made depth-1, depth-8 and 32-bit
// RGB-ordered rasters with their maps.
#include <cstdio>
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

namespace {

using seeds::Bytes;

// Takes over the image and deletes it after writing, so callers can pass a fresh pattern directly
// and must not use it afterwards.
void writeImage(const std::string& folder, const std::string& name, Image* image, int type) {
  const std::string path = folder + "/" + name;
  FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  daxotoras(image, path.c_str(), stream, type, 0);
  std::fclose(stream);
  delete_Image(image);
}

// Spreads the given number of levels over 0 to 255; levels must be at least 2, or the step divides
// by zero. Four levels give a step of 85 and the values 0, 85, 170 and 255, while 200 levels give
// a step of 1 and stop at 199.
Image* pattern(int space, int bands, uint32_t rows, uint32_t cols, int levels) {
  Image* image = new_Image(RAS, space, bands, rows, cols, DAXO_BYTE, REAL);
  for (int b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        image->image_ptr[b]->real_rows[r][c] = static_cast<unsigned char>((r * 7 + c * 3 + b * 5) % levels * (255 / (levels - 1)));
  return image;
}

// The shift is signed so that the loop can end when it drops below zero.
void be32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(v >> shift));
}

// Lays out eight header words, then the map, then the data. Both lengths are taken from the
// vectors, so the header always agrees with what follows it.
Bytes raster(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, uint32_t maptype, const Bytes& map,
             const Bytes& data) {
  Bytes out;
  for (uint32_t v : {0x59A66A95u, width, height, depth, static_cast<uint32_t>(data.size()), type, maptype,
                     static_cast<uint32_t>(map.size())})
    be32(&out, v);
  out.insert(out.end(), map.begin(), map.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  for (int type : {1, 2}) {
    const std::string suffix = type == 1 ? "-standard.ras" : "-encoded.ras";
    writeImage(folder, "bitmap" + suffix, pattern(BINARY, 1, 3, 10, 2), type);
    writeImage(folder, "gray" + suffix, pattern(GRAY_SCALE, 1, 4, 5, 200), type);
    writeImage(folder, "palette" + suffix, pattern(RGB, 3, 4, 5, 4), type);
    writeImage(folder, "rgb24" + suffix, pattern(RGB, 3, 20, 20, 256), type);
  }
  // The map holds whole planes: reds 10, 200, greens 30, 40, blues 50, 60. The bits of 0x40 give
  // pixels 0, 1, 0, and the second byte pads the row to 16 bits.
  seeds::write(folder, "depth1-map.ras", raster(3, 1, 1, 1, 1, {10, 200, 30, 40, 50, 60}, {0x40, 0x00}));
  // Index 9 lies beyond the two map entries, and the last 0 pads the three-byte row to an even
  // length.
  seeds::write(folder, "depth8-map.ras", raster(3, 1, 8, 1, 1, {1, 2, 3, 4, 5, 6}, {1, 0, 9, 0}));
  // Each pixel is a pad byte, 9, followed by red, green and blue.
  seeds::write(folder, "depth32-rgb.ras", raster(1, 2, 32, 3, 0, {}, {9, 1, 2, 3, 9, 4, 5, 6}));
  // 0x80, 3, 7 is a run of four sevens and 0x80, 0 a single literal 0x80. With the final 0 that
  // decodes to six bytes: five pixels and one of padding.
  seeds::write(folder, "depth8-runs.ras", raster(5, 1, 8, 2, 0, {}, {0x80, 0x03, 7, 0x80, 0x00, 0x00}));
  return 0;
}
