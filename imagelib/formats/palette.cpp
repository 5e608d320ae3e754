#include "formats/palette.h"

#include "formats/formats.h"

namespace daxo {
namespace {

uint32_t keyOf(unsigned red, unsigned green, unsigned blue) { return (red << 16 | green << 8 | blue) + 1; }

unsigned slotOf(uint32_t key, unsigned slots) { return (key * 2654435761u) >> 22 & (slots - 1); }

// Colours in the order of their first pixel, with their counts; false past maxColors colours.
struct Tally {
  static constexpr unsigned kSlots = 1024;  // four times the largest palette: short probes
  uint32_t key[kSlots] = {};
  uint32_t count[kSlots] = {};
  uint32_t firstSeen[kMostPaletteColors + 1] = {};  // keys
  int distinct = 0;

  // The slot of key, found or newly taken; -1 when the key is new and the tally is full.
  int add(uint32_t k, int maxColors) {
    unsigned s = slotOf(k, kSlots);
    while (key[s] != 0 && key[s] != k) s = (s + 1) & (kSlots - 1);
    if (key[s] == 0) {
      if (distinct == maxColors) return -1;
      key[s] = k;
      firstSeen[distinct++] = k;
    }
    ++count[s];
    return static_cast<int>(s);
  }
  uint32_t countOf(uint32_t k) const {
    unsigned s = slotOf(k, kSlots);
    while (key[s] != k) s = (s + 1) & (kSlots - 1);
    return count[s];
  }
};

}  // namespace

colorhist_vector colorHistogram(const Image* image, int maxColors, unsigned char* scratch, int* colors) {
  if (maxColors > kMostPaletteColors) maxColors = kMostPaletteColors;
  *colors = 0;
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows;
  const uint32_t cols = band0->cols;
  Tally tally;
  for (uint32_t r = 0; r < rows; ++r) {
    const unsigned char* red = byteRow_DAXO(image->image_ptr[0], r, scratch);
    const unsigned char* green = byteRow_DAXO(image->image_ptr[1], r, scratch + cols);
    const unsigned char* blue = byteRow_DAXO(image->image_ptr[2], r, scratch + 2 * size_t{cols});
    uint32_t lastKey = 0;
    int lastSlot = 0;
    for (uint32_t c = 0; c < cols; ++c) {
      const uint32_t k = keyOf(red[c], green[c], blue[c]);
      if (k == lastKey) {  // runs of one colour are common in such pictures
        ++tally.count[lastSlot];
        continue;
      }
      lastSlot = tally.add(k, maxColors);
      if (lastSlot < 0) return nullptr;
      lastKey = k;
    }
  }
  // libnetpbm's histogram of the distinct colours in the order of their first pixels is the
  // histogram of the whole picture but for the counts: its table only ever appends a colour
  // when it first meets it.
  pixel row[kMostPaletteColors + 1];
  for (int i = 0; i < tally.distinct; ++i) {
    const uint32_t k = tally.firstSeen[i] - 1;
    PPM_ASSIGN(row[i], k >> 16 & 0xFF, k >> 8 & 0xFF, k & 0xFF);
  }
  pixel* rowsOfOne[1] = {row};
  colorhist_vector histogram = ppm_computecolorhist(rowsOfOne, tally.distinct, 1, maxColors, colors);
  if (histogram == nullptr) return nullptr;
  for (int i = 0; i < *colors; ++i) {
    const pixel& p = histogram[i].color;
    histogram[i].value = static_cast<int>(tally.countOf(keyOf(PPM_GETR(p), PPM_GETG(p), PPM_GETB(p))));
  }
  return histogram;
}

PaletteIndex::PaletteIndex(const colorhist_vector palette, int colors) {
  for (int i = 0; i < colors && i < kMostPaletteColors; ++i) {
    const pixel& p = palette[i].color;
    const uint32_t k = keyOf(PPM_GETR(p), PPM_GETG(p), PPM_GETB(p));
    unsigned s = slotOf(k, kSlots);
    while (key_[s] != 0 && key_[s] != k) s = (s + 1) & (kSlots - 1);
    if (key_[s] == k) continue;  // a repeated colour keeps its first index
    key_[s] = k;
    index_[s] = static_cast<int16_t>(i);
  }
}

int PaletteIndex::find(unsigned red, unsigned green, unsigned blue) const {
  const uint32_t k = keyOf(red, green, blue);
  unsigned s = slotOf(k, kSlots);
  while (key_[s] != 0) {
    if (key_[s] == k) return index_[s];
    s = (s + 1) & (kSlots - 1);
  }
  return -1;
}

}  // namespace daxo
