// Colour histograms and hash tables over the three byte bands of an RGB image, and colour
// reduction by median cut: boxes are runs of histogram entries, each split at the median of
// its widest component, and every pixel is mapped to the nearest box average.
#include "core/colorhist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"

namespace {

// The sum is at most 255 * 90047 = 22961985, so it can not overflow 32 bits. Packed colour 1 (red
// 1) gives 33023 % 20023 = bucket 13000 in a table of kColorHashBuckets. The bucket count must not
// be 0.
unsigned bucketOf(const ColorHT* table, uint32_t color) {
  const uint32_t red = color & 0xFF, green = color >> 8 & 0xFF, blue = color >> 16 & 0xFF;
  return (red * 33023u + green * 30013u + blue * 27011u) % table->buckets;
}

// Compares the whole word, so callers pass a colour already cut to 24 bits. Of several entries
// with one colour, the one nearest the front, which is the newest, is found.
ColorHTEntry* find(const ColorHT* table, uint32_t color) {
  for (ColorHTEntry* e = table->table[bucketOf(table, color)]; e != nullptr; e = e->next)
    if (e->color == color) return e;
  return nullptr;
}

uint32_t packed(const ColorHistEntry& e) { return packColor_DAXO(e.red, e.green, e.blue); }

// Three bands of one contiguous byte block each.
bool isRgbBytes(const Image* image) {
  if (image == nullptr || image->bands != 3 || image->image_ptr == nullptr) return false;
  const Matrix* first = image->image_ptr[0];
  for (int b = 0; b < 3; ++b) {
    const Matrix* m = image->image_ptr[b];
    // Callers walk all three bands with a single pixel index taken from band 0, so the bands must
    // agree in size.
    if (m == nullptr || m->data_type != DAXO_BYTE || m->rows != first->rows || m->cols != first->cols) return false;
  }
  return true;
}

size_t pixelCount(const Image* image) {
  // The cast comes before the multiplication, so the product is formed in size_t. Call this only
  // after isRgbBytes has accepted the image, because band 0 is dereferenced unchecked.
  return static_cast<size_t>(image->image_ptr[0]->rows) * image->image_ptr[0]->cols;
}

// The boxes are disjoint runs that together cover the histogram, so sorting the entries of one box
// leaves the others intact.
struct Box {
  uint32_t first;   // first histogram entry
  uint32_t colors;  // entries
  uint64_t sum;     // pixels
};

unsigned char component(const ColorHistEntry& e, int which) {
  return which == 0 ? e.red : which == 1 ? e.green : e.blue;
}

// Splits boxes until there are colors of them or none holds two entries; returns the count.
int splitBoxes(ColorHistEntry* hist, Box* boxes, int colors) {
  // The caller has filled boxes[0] with the whole histogram and made room for colors boxes.
  int count = 1;
  while (count < colors) {
    int chosen = -1;
    // The boxes are kept sorted by pixel count, largest first, so the first one with two entries
    // is the most populous that can still be split.
    for (int b = 0; b < count; ++b)
      if (boxes[b].colors >= 2) {
        chosen = b;
        break;
      }
    if (chosen < 0) break;
    Box& box = boxes[chosen];
    ColorHistEntry* entries = hist + box.first;
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (uint32_t i = 0; i < box.colors; ++i)
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min<int>(low[k], component(entries[i], k));
        high[k] = std::max<int>(high[k], component(entries[i], k));
      }
    const int red = high[0] - low[0], green = high[1] - low[1], blue = high[2] - low[2];
    // Ties go to red, then green: ranges 10, 10, 5 choose red, and 5, 8, 8 choose green.
    const int key = red >= green && red >= blue ? 0 : green >= blue ? 1 : 2;
    // Stable: entries with equal keys keep the order they had.
    std::stable_sort(entries, entries + box.colors, [key](const ColorHistEntry& a, const ColorHistEntry& b) {
      return component(a, key) < component(b, key);
    });
    const uint64_t half = box.sum / 2;
    uint64_t lower = entries[0].count;
    uint32_t i = 1;
    // Starting at 1 and stopping before the last entry leaves at least one entry on each side.
    // Counts 5, 1, 1, 1 (half is 4) split after the first entry. Counts 1, 1, 1, 5 only reach 3 by
    // the third, where the bound stops the loop and the last entry forms the upper box.
    for (; i < box.colors - 1; ++i) {
      if (lower >= half) break;
      lower += entries[i].count;
    }
    // The upper part must be built before box is cut down, since it uses the old colors and sum.
    // The first sum comes from the caller's total, so the subtraction is held at 0 in case the
    // counts add up to more.
    boxes[count] = Box{box.first + i, box.colors - i, box.sum >= lower ? box.sum - lower : 0};
    box.colors = i;
    box.sum = lower;
    ++count;
    // Restores the order that the search for the next box relies on. The reference box may name a
    // different box afterwards, so it must not be used past this point.
    std::stable_sort(boxes, boxes + count, [](const Box& a, const Box& b) { return a.sum > b.sum; });
  }
  return count;
}

// Mean weighted by pixel count and rounded down: value 10 on one pixel and 20 on two gives 50 / 3
// = 16. The sums are 64 bits wide because 255 times a 32-bit count does not fit in 32.
unsigned char average(const ColorHistEntry* entries, uint32_t count, int which) {
  uint64_t weighted = 0, pixels = 0;
  for (uint32_t i = 0; i < count; ++i) {
    weighted += static_cast<uint64_t>(component(entries[i], which)) * entries[i].count;
    pixels += entries[i].count;
  }
  if (pixels == 0) return 0;
  return static_cast<unsigned char>(std::min<uint64_t>(weighted / pixels, 255));
}

// Nearest palette entry by squared distance; the lowest index wins a tie.
uint32_t nearest(const ColorHist* palette, unsigned red, unsigned green, unsigned blue) {
  // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first palette entry
  // always replaces it.
  long best = 2000000000L;
  uint32_t index = 0;
  for (uint32_t i = 0; i < palette->entries; ++i) {
    const ColorHistEntry& p = palette->hist[i];
    const long dr = static_cast<long>(red) - p.red, dg = static_cast<long>(green) - p.green,
               db = static_cast<long>(blue) - p.blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (distance < best) {
      best = distance;
      index = i;
    }
  }
  return index;
}

// The colours of a picture and their pixel counts for the median cut, in an open-addressed
// table instead of a list node per colour. The histogram it gives is compute_ColorHist's: the
// buckets of kColorHashBuckets in order, each newest colour first.
class ColourTally {
 public:
  // With this limit the table is never more than half full, so a probe for an absent colour always
  // meets a free slot and ends.
  static constexpr uint32_t kMostColours = 32767;
  static constexpr uint32_t kSlots = 65536;  // at least twice kMostColours + 1: short probes

  // On false some of the arrays may have been allocated, so the caller must still call release().
  // There is no destructor to do it.
  bool allocate() {
    key_ = static_cast<uint32_t*>(std::malloc(kSlots * sizeof(uint32_t)));
    value_ = static_cast<uint32_t*>(std::malloc(kSlots * sizeof(uint32_t)));
    order_ = static_cast<uint32_t*>(std::malloc((kMostColours + 1) * sizeof(uint32_t)));
    return key_ != nullptr && value_ != nullptr && order_ != nullptr;
  }
  void release() {
    std::free(key_);
    std::free(value_);
    std::free(order_);
    key_ = value_ = order_ = nullptr;
  }

  // Counts the colours of the pixels with every sample masked; false past kMostColours colours.
  bool count(const unsigned char* red, const unsigned char* green, const unsigned char* blue, size_t pixels,
             unsigned mask) {
    // Only the keys need clearing, as a value is set to 0 when its slot is taken. Each call
    // therefore starts afresh, and the caller can count again with a coarser mask.
    std::memset(key_, 0, kSlots * sizeof(uint32_t));
    distinct_ = 0;
    uint32_t lastColor = 0;
    uint32_t lastSlot = kSlots;  // none yet
    for (size_t i = 0; i < pixels; ++i) {
      const uint32_t color = packColor_DAXO(red[i] & mask, green[i] & mask, blue[i] & mask);
      // The slot test tells a remembered black from the initial lastColor of 0. Without it, a
      // black first pixel would index value_ past its end.
      if (color == lastColor && lastSlot < kSlots) {  // neighbours often share a colour
        ++value_[lastSlot];
        continue;
      }
      uint32_t slot = slotOf(color);
      // Three cases: the home slot holds this colour, it is free, or it holds another colour and
      // the probe goes on from there.
      if (key_[slot] != color + 1) {
        if (key_[slot] == 0) {
          // Colour number 32768 ends the count. The table then holds only part of the picture and
          // is good for nothing but another count().
          if (distinct_ == kMostColours) return false;
          key_[slot] = color + 1;
          value_[slot] = 0;
          order_[distinct_++] = slot;
        } else {
          slot = probe(color, slot);
          if (slot == kSlots) {
            if (distinct_ == kMostColours) return false;
            // The probe only reports that the colour is absent, so the free slot that ended it is
            // searched for again from the home slot.
            slot = freeSlot(color);
            key_[slot] = color + 1;
            value_[slot] = 0;
            order_[distinct_++] = slot;
          }
        }
      }
      ++value_[slot];
      lastColor = color;
      lastSlot = slot;
    }
    return true;
  }

  // The histogram of the colours counted, or null when memory ran out.
  ColorHistEntry* histogram() const {
    struct Place {
      uint32_t bucket;
      uint32_t seen;
    };
    // At least one record is requested, because malloc(0) may return null and an empty tally would
    // look like a memory failure.
    auto* places = static_cast<Place*>(std::malloc((distinct_ == 0 ? 1 : distinct_) * sizeof(Place)));
    auto* entries = static_cast<ColorHistEntry*>(std::malloc((distinct_ == 0 ? 1 : distinct_) * sizeof(ColorHistEntry)));
    if (places == nullptr || entries == nullptr) {
      std::free(places);
      std::free(entries);
      return nullptr;
    }
    for (uint32_t i = 0; i < distinct_; ++i) places[i] = Place{hashBucket(colorAt(order_[i])), i};
    // Within a bucket the later colour comes first, as it would after insertion at the front of a
    // list. The median cut sorts stably, so this order decides between equal keys and can change
    // the palette. The seen numbers are all different, so an unstable sort is enough.
    std::sort(places, places + distinct_, [](const Place& a, const Place& b) {
      return a.bucket != b.bucket ? a.bucket < b.bucket : a.seen > b.seen;
    });
    for (uint32_t i = 0; i < distinct_; ++i) {
      const uint32_t slot = order_[places[i].seen];
      const uint32_t color = colorAt(slot);
      // The casts keep the low byte of each shifted value, which undoes packColor_DAXO. The caller
      // owns the array and frees it with std::free.
      entries[i] = ColorHistEntry{static_cast<unsigned char>(color), static_cast<unsigned char>(color >> 8),
                                  static_cast<unsigned char>(color >> 16), value_[slot]};
    }
    std::free(places);
    return entries;
  }

  uint32_t distinct() const { return distinct_; }
  // The i-th colour counted (in the order of first appearance) and its value: its pixel count
  // until the caller puts something else there.
  uint32_t colorOf(uint32_t i) const { return colorAt(order_[i]); }
  uint32_t valueOf(uint32_t i) const { return value_[order_[i]]; }
  // Overwrites the pixel count, so histogram() must be called and the count read before this.
  void setValue(uint32_t i, uint32_t value) { value_[order_[i]] = value; }
  // The value of a colour that was counted.
  uint32_t valueOfColor(uint32_t color) const {
    // The search has no stop at a free slot: it ends only for a colour that the last count()
    // entered, packed from samples under the same mask.
    uint32_t slot = slotOf(color);
    while (key_[slot] != color + 1) slot = (slot + 1) & (kSlots - 1);
    return value_[slot];
  }

 private:
  // The product wraps at 32 bits and its upper 16 bits are the slot: colour 0 goes to 40503 and
  // colour 1 to 15470.
  static uint32_t slotOf(uint32_t color) { return (color + 1) * 2654435761u >> 16 & (kSlots - 1); }
  // Keys hold the colour plus one so that black differs from a free slot; the largest, 0xFFFFFF +
  // 1, still fits in 32 bits.
  uint32_t colorAt(uint32_t slot) const { return key_[slot] - 1; }
  // The slot of color after a collision at slot, or kSlots when it is not there.
  uint32_t probe(uint32_t color, uint32_t slot) const {
    for (;;) {
      // The mask wraps the walk from slot 65535 to slot 0.
      slot = (slot + 1) & (kSlots - 1);
      if (key_[slot] == color + 1) return slot;
      if (key_[slot] == 0) return kSlots;
    }
  }
  // Only for a colour that is not in the table yet; the limit on colours guarantees a free slot.
  uint32_t freeSlot(uint32_t color) const {
    uint32_t slot = slotOf(color);
    while (key_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  // Must give the same bucket as bucketOf for a table of kColorHashBuckets, or the entry order of
  // histogram() would part from that of compute_ColorHist.
  static unsigned hashBucket(uint32_t color) {
    const uint32_t red = color & 0xFF, green = color >> 8 & 0xFF, blue = color >> 16 & 0xFF;
    return (red * 33023u + green * 30013u + blue * 27011u) % kColorHashBuckets;
  }

  uint32_t* key_ = nullptr;    // colour + 1; 0 marks a free slot
  uint32_t* value_ = nullptr;  // pixel count
  uint32_t* order_ = nullptr;  // slots in the order their colours first appeared
  uint32_t distinct_ = 0;
};

void maskSamples(unsigned char* samples, size_t count, unsigned mask) {
  const auto byteMask = static_cast<unsigned char>(mask);
  for (size_t i = 0; i < count; ++i) samples[i] &= byteMask;
}

}  // namespace

ColorHist* new_ColorHist() {
  // The zeroed record is a valid empty histogram: no entries and a null array, which
  // delete_ColorHist accepts.
  auto* hist = static_cast<ColorHist*>(std::calloc(1, sizeof(ColorHist)));
  if (hist == nullptr) reportError_DAXO("new_ColorHist", "can not allocate memory for color histogram\n");
  return hist;
}

void delete_ColorHist(ColorHist* hist) {
  if (hist == nullptr) return;
  std::free(hist->hist);
  std::free(hist);
}

ColorHT* new_ColorHT(unsigned buckets) {
  auto* table = static_cast<ColorHT*>(std::malloc(sizeof(ColorHT)));
  // A request for 0 buckets is refused like a failed allocation, because bucketOf divides by the
  // bucket count.
  ColorHTEntry** lists = buckets == 0 ? nullptr : static_cast<ColorHTEntry**>(std::calloc(buckets, sizeof(ColorHTEntry*)));
  if (table == nullptr || lists == nullptr) {
    std::free(table);
    std::free(lists);
    fprintf(stderr, "can not allocate memory for hash table.\n");
    return nullptr;
  }
  table->buckets = buckets;
  table->table = lists;
  return table;
}

void delete_ColorHT(ColorHT* table) {
  if (table == nullptr) return;
  for (uint32_t b = 0; b < table->buckets; ++b) {
    ColorHTEntry* e = table->table[b];
    while (e != nullptr) {
      // The link has to be read before the entry that holds it is freed.
      ColorHTEntry* next = e->next;
      std::free(e);
      e = next;
    }
  }
  std::free(table->table);
  std::free(table);
}

// Does not look for an existing entry: adding a colour twice keeps both, and lookups then see the
// newer. Callers that want each colour once, such as computeHash_ColorHist, search first.
int addObject_ColorHT(ColorHT* table, uint32_t color, uint32_t value) {
  auto* e = static_cast<ColorHTEntry*>(std::malloc(sizeof(ColorHTEntry)));
  if (e == nullptr) return 0;
  // Cut to 24 bits because find compares the stored word with packed colours, whose top byte is 0.
  color &= 0xFFFFFF;
  ColorHTEntry*& head = table->table[bucketOf(table, color)];
  *e = ColorHTEntry{color, value, head};
  head = e;
  return 1;
}

long lookup_ColorHT(const ColorHT* table, uint32_t color) {
  const ColorHTEntry* e = find(table, color & 0xFFFFFF);
  return e == nullptr ? -1 : static_cast<long>(e->value);
}

ColorHT* hist2Hash_ColorHT(const ColorHist* hist) {
  ColorHT* table = new_ColorHT(kColorHashBuckets);
  if (table == nullptr) return nullptr;
  // The value stored is the position in the array, so the table goes stale once the histogram is
  // sorted or trimmed.
  for (uint32_t i = 0; i < hist->entries; ++i)
    if (!addObject_ColorHT(table, packed(hist->hist[i]), i)) {
      reportError_DAXO("hist2Hash_ColorHT", "out of memory allocating color hash object!\n");
      delete_ColorHT(table);
      return nullptr;
    }
  return table;
}

ColorHT* computeHash_ColorHist(const Image* image, unsigned limit) {
  const char* name = "computeHash_ColorHist";
  if (!isRgbBytes(image)) {
    reportError_DAXO(name, "needs an image of three byte bands (red, green, blue)\n");
    return nullptr;
  }
  ColorHT* table = new_ColorHT(kColorHashBuckets);
  if (table == nullptr) {
    reportError_DAXO(name, "out of memory allocating color hash table!\n");
    return nullptr;
  }
  // The loop below runs from the first row's pointer through all pixels, so the rows of a band
  // must follow each other in memory without gaps.
  const unsigned char* red = image->image_ptr[0]->real_rows[0];
  const unsigned char* green = image->image_ptr[1]->real_rows[0];
  const unsigned char* blue = image->image_ptr[2]->real_rows[0];
  const size_t pixels = pixelCount(image);
  uint64_t distinct = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t color = packColor_DAXO(red[i], green[i], blue[i]);
    if (ColorHTEntry* e = find(table, color)) {
      ++e->value;
      continue;
    }
    if (!addObject_ColorHT(table, color, 1)) {
      reportError_DAXO(name, "out of memory allocating color hist. object!\n");
      delete_ColorHT(table);
      return nullptr;
    }
    // Exactly limit colours are accepted; with a limit of 2 the third colour gives up. This null
    // comes without a message, unlike the other failures here.
    if (++distinct > limit) {
      delete_ColorHT(table);
      return nullptr;
    }
  }
  return table;
}

int compute_ColorHist(ColorHist* hist, const Image* image, unsigned limit) {
  ColorHT* table = computeHash_ColorHist(image, limit);
  if (table == nullptr) return 0;
  uint32_t count = 0;
  // A first pass only counts, so that the array can be allocated once at its exact size.
  for (uint32_t b = 0; b < table->buckets; ++b)
    for (const ColorHTEntry* e = table->table[b]; e != nullptr; e = e->next) ++count;
  auto* entries = static_cast<ColorHistEntry*>(std::malloc((count == 0 ? 1 : count) * sizeof(ColorHistEntry)));
  if (entries == nullptr) {
    reportError_DAXO("compute_ColorHist", "can not allocate memory for color histogram\n");
    delete_ColorHT(table);
    return 0;
  }
  uint32_t i = 0;
  for (uint32_t b = 0; b < table->buckets; ++b)
    for (const ColorHTEntry* e = table->table[b]; e != nullptr; e = e->next)
      entries[i++] = ColorHistEntry{static_cast<unsigned char>(e->color), static_cast<unsigned char>(e->color >> 8),
                                    static_cast<unsigned char>(e->color >> 16), e->value};
  delete_ColorHT(table);
  // The old array is freed only when the new one is complete, so every failure above leaves hist
  // unchanged.
  std::free(hist->hist);
  hist->hist = entries;
  hist->entries = count;
  return 1;
}

int trim_ColorHist(ColorHist* hist, uint32_t color, uint32_t* count) {
  *count = 0;
  color &= 0xFFFFFF;
  uint32_t at = 0;
  while (at < hist->entries && packed(hist->hist[at]) != color) ++at;
  if (at == hist->entries) return 0;
  // Can be 0 when the only entry goes; one entry is still allocated so that null means failure
  // alone.
  const uint32_t left = hist->entries - 1;
  auto* entries = static_cast<ColorHistEntry*>(std::malloc((left == 0 ? 1 : left) * sizeof(ColorHistEntry)));
  if (entries == nullptr) {
    reportError_DAXO("trim_ColorHist", "can not allocate memory for color histogram\n");
    return 0;
  }
  // Copies what lies before and after the entry, keeping the order. Removing the second of four
  // (at = 1) moves entry 0 to 0 and entries 2 and 3 to 1 and 2.
  std::copy(hist->hist, hist->hist + at, entries);
  std::copy(hist->hist + at + 1, hist->hist + hist->entries, entries + at);
  *count = hist->hist[at].count;
  std::free(hist->hist);
  hist->hist = entries;
  hist->entries = left;
  return 1;
}

void print_ColorHist(ColorHist* hist) {
  // Sorts the caller's array in place, so indices into the histogram taken earlier no longer hold.
  std::stable_sort(hist->hist, hist->hist + hist->entries,
                   [](const ColorHistEntry& a, const ColorHistEntry& b) { return a.count > b.count; });
  const char* name = "print";
  reportMsg_DAXO(name, "\nTOTAL NUMBER OF UNIQUE COLORS = %u.\n\n", hist->entries);
  reportMsg_DAXO(name, "RED GRN BLU\tCOUNT\n");
  reportMsg_DAXO(name, "--- --- ---\t-----\n");
  for (uint32_t i = 0; i < hist->entries; ++i) {
    const ColorHistEntry& e = hist->hist[i];
    reportMsg_DAXO(name, "%3d %3d %3d\t%d\n", e.red, e.green, e.blue, static_cast<int>(e.count));
  }
  reportMsg_DAXO(name, "\n");
}

ColorHist* mediancut(ColorHist* hist, uint32_t total, int colors) {
  if (colors < 1 || hist == nullptr) {
    reportError_DAXO("mediancut", "the palette needs at least one colour, %d asked\n", colors);
    return nullptr;
  }
  auto* palette = static_cast<ColorHist*>(std::calloc(1, sizeof(ColorHist)));
  auto* entries = static_cast<ColorHistEntry*>(std::calloc(static_cast<size_t>(colors), sizeof(ColorHistEntry)));
  auto* boxes = static_cast<Box*>(std::malloc(static_cast<size_t>(colors) * sizeof(Box)));
  if (palette == nullptr || entries == nullptr || boxes == nullptr) {
    std::free(palette);
    std::free(entries);
    std::free(boxes);
    reportError_DAXO("mediancut", "out of memory\n");
    return nullptr;
  }
  palette->hist = entries;
  // Boxes run short only when each holds a single colour. The spare entries stay black, but then
  // every histogram colour has an exact match at a lower index, so nearest does not pick a spare
  // for it.
  palette->entries = static_cast<uint32_t>(colors);
  int count = 0;
  if (hist->entries > 0) {
    // total sets the point where the first box is halved; the sums of later boxes follow from it
    // and the entry counts.
    boxes[0] = Box{0, hist->entries, total};
    count = splitBoxes(hist->hist, boxes, colors);
  }
  for (int b = 0; b < count; ++b) {
    const ColorHistEntry* first = hist->hist + boxes[b].first;
    entries[b].red = average(first, boxes[b].colors, 0);
    entries[b].green = average(first, boxes[b].colors, 1);
    entries[b].blue = average(first, boxes[b].colors, 2);
  }
  std::free(boxes);
  return palette;
}

Image* median_cut_segment(Image* image, int colors, int exclude, uint32_t excluded) {
  const char* name = "median_cut_segment";
  if (!isRgbBytes(image)) {
    reportError_DAXO(name, "needs an image of three byte bands (red, green, blue)\n");
    return nullptr;
  }
  excluded &= 0xFFFFFF;
  unsigned char* red = image->image_ptr[0]->real_rows[0];
  unsigned char* green = image->image_ptr[1]->real_rows[0];
  unsigned char* blue = image->image_ptr[2]->real_rows[0];
  const size_t pixels = pixelCount(image);
  // The samples keep their full range until the mapping: the histogram is counted from the
  // masked values, and a picture that is not mapped is masked at the end.
  auto coarsen = [&](unsigned mask) {
    if (mask == 0xFF) return;
    maskSamples(red, pixels, mask);
    maskSamples(green, pixels, mask);
    maskSamples(blue, pixels, mask);
  };

  ColourTally tally;
  ColorHist* hist = new_ColorHist();
  if (hist == nullptr) return nullptr;
  if (!tally.allocate()) {
    tally.release();
    delete_ColorHist(hist);
    reportError_DAXO(name, "out of memory allocating color hash table!\n");
    return nullptr;
  }
  reportMsg_DAXO(name, "making histogram...\n");
  unsigned mask = 0xFF;
  // The mask goes 0xFF, 0xFE, 0xFC and so on. 0xF8 still allows 32 * 32 * 32 = 32768 colours, one
  // above the limit, while 0xF0 allows 4096, so four retries are enough. Each one counts from the
  // untouched samples.
  while (!tally.count(red, green, blue, pixels, mask)) {
    // Every round keeps one bit less of each sample; three bits left (512 colours) always fit.
    const unsigned coarser = mask << 1 & 0xFF;
    if (coarser == 0) {
      coarsen(mask);
      tally.release();
      delete_ColorHist(hist);
      return nullptr;
    }
    mask = coarser;
    reportMsg_DAXO(name, "too many colors!\n");
    reportMsg_DAXO(name, "reducing pixel sample range to [%u - %u] to improve clustering...\n", (~mask & 0xFF) + 1, mask);
    reportMsg_DAXO(name, "making histogram...\n");
  }
  // The histogram takes over the array, and delete_ColorHist frees it. The tally keeps its own
  // colours and counts, which the mapping below still needs.
  hist->hist = tally.histogram();
  if (hist->hist == nullptr) {
    reportError_DAXO("compute_ColorHist", "can not allocate memory for color histogram\n");
    coarsen(mask);
    tally.release();
    delete_ColorHist(hist);
    return nullptr;
  }
  hist->entries = tally.distinct();
  reportMsg_DAXO(name, "%u colors found\n", hist->entries);
  uint32_t excludedCount = 0;
  if (exclude) trim_ColorHist(hist, excluded, &excludedCount);

  reportMsg_DAXO(name, "choosing %d colors...\n", colors);
  // The pixels of the excluded colour are taken off the total, so that it matches the entries left
  // after the trim.
  ColorHist* palette = mediancut(hist, static_cast<uint32_t>(pixels - excludedCount), colors);
  delete_ColorHist(hist);
  if (palette == nullptr) {
    reportError_DAXO(name, "no palette of %d colours could be made; the image is not remapped\n", colors);
    coarsen(mask);
    tally.release();
    return nullptr;
  }

  reportMsg_DAXO(name, "mapping image to new colors...\n");
  // Every colour of the picture gets its palette entry once; the excluded one keeps its own.
  constexpr uint32_t kKeep = UINT32_MAX;
  // The nearest entry is sought once per distinct colour, at most 32767 times, and not once per
  // pixel.
  for (uint32_t i = 0; i < tally.distinct(); ++i) {
    const uint32_t color = tally.colorOf(i);
    if (exclude && color == excluded) {
      tally.setValue(i, kKeep);
      continue;
    }
    const uint32_t index = nearest(palette, color & 0xFF, color >> 8 & 0xFF, color >> 16);
    // Has to come before setValue, which replaces the pixel count by the palette index. The sums
    // are what print_ColorHist shows at the end.
    palette->hist[index].count += tally.valueOf(i);
    tally.setValue(i, index);
  }
  const auto byteMask = static_cast<unsigned char>(mask);
  uint32_t lastColor = 0;
  uint32_t lastIndex = kKeep;
  bool haveLast = false;
  for (size_t i = 0; i < pixels; ++i) {
    // The same mask as in the successful count; with other bits valueOfColor would look for a
    // colour that was never entered.
    const unsigned char r = red[i] & byteMask, g = green[i] & byteMask, b = blue[i] & byteMask;
    const uint32_t color = packColor_DAXO(r, g, b);
    if (!haveLast || color != lastColor) {
      lastIndex = tally.valueOfColor(color);
      lastColor = color;
      haveLast = true;
    }
    // The excluded colour gets no palette entry; its pixels are written back with the masked
    // samples.
    if (lastIndex == kKeep) {
      red[i] = r;
      green[i] = g;
      blue[i] = b;
      continue;
    }
    const ColorHistEntry& p = palette->hist[lastIndex];
    red[i] = p.red;
    green[i] = p.green;
    blue[i] = p.blue;
  }
  tally.release();
  // Printing sorts the palette, so it must wait until the last pixel has been mapped through its
  // index.
  print_ColorHist(palette);
  delete_ColorHist(palette);
  return image;
}

Image* median_cut_interactive(Image* image) {
  reportText_DAXO("\nPlease enter the number of desired colors: ");
  const auto colors = static_cast<int>(getUInt_DAXO(10, 2, 1000));
  reportText_DAXO("\n");
  // With exclude at 0 the last argument has no effect, so black pixels are counted and mapped like
  // the rest.
  return median_cut_segment(image, colors, 0, 0);
}
