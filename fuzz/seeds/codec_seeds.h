// Shared by the seed programs of our own codec streams: small 8-bit pictures made in code and
// the encoders run on them into the seed folder.
#pragma once

#include <cmath>
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

namespace seeds {

// A shaded picture of rows x cols with a sharp edge, one or three bands.
inline Image* shaded(uint32_t bands, uint32_t rows, uint32_t cols) {
  Image* image = new_Image(bands == 3 ? PPM : PGM, bands == 3 ? RGB : GRAY_SCALE, static_cast<int>(bands), rows, cols,
                           DAXO_BYTE, REAL);
  for (uint32_t b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        elementRow<uint8_t>(image->image_ptr[b], r)[c] =
            static_cast<uint8_t>(c > cols / 2 ? 200 - 9 * r : 40 + 11 * c + 5 * b + (r * c) % 7);
  return image;
}

// Runs an encoder into folder/name; the seed program fails when it does.
template <typename Encode>
void encodeSeed(const std::string& folder, const std::string& name, Encode encode) {
  const std::string path = folder + "/" + name;
  if (encode(path.c_str()) != 0) {
    std::fprintf(stderr, "could not write the seed %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace seeds
