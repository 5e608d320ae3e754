// Palettes of pictures with few colours, for the writers that store such pictures colour-mapped.
// The histogram is the one libnetpbm's ppm_computecolorhist makes (same colours in the same
// order, same counts), found from the bands without its array of 12-byte pixels, and a picture
// with too many colours is recognised after the first few colours past the limit instead of
// after the whole picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image.h"

#include <ppm.h>  // with the colour histogram

namespace daxo {

constexpr int kMostPaletteColors = 256;

// The histogram of an RGB image's first three bands, or null when it has more than maxColors
// (at most kMostPaletteColors) colours. scratch holds 3 * columns bytes. Called under
// underNetpbm: libnetpbm allocates the result (free it with ppm_freecolorhist).
colorhist_vector colorHistogram(const Image* image, int maxColors, unsigned char* scratch, int* colors);

// Index of a colour in a palette of at most kMostPaletteColors entries: what
// ppm_lookupcolor(ppm_colorhisttocolorhash(palette, n), colour) gives, without a list walk per
// pixel. -1 for a colour not in the palette.
class PaletteIndex {
 public:
  PaletteIndex(const colorhist_vector palette, int colors);
  int find(unsigned red, unsigned green, unsigned blue) const;

 private:
  static constexpr unsigned kSlots = 1024;
  uint32_t key_[kSlots] = {};  // colour + 1; 0 marks an empty slot
  int16_t index_[kSlots] = {};
};

}  // namespace daxo
