// Binarisation and thinning of band 0 of a one-band byte image.
//
// The thinning peels the shape in passes with a 3 x 3 neighbourhood. A pixel removed in pass n
// is not cleared at once but labelled 2n - 1 or 2n, so that later pixels of the same pass still
// see it and can tell it from the background; end points and junctions are marked KEPT and never
// looked at again. Pass 1 records, per row, the runs of shape pixels; later passes only visit
// those runs, since thinning never turns a pixel on. The pixels are examined sixteen at a time,
// in an order and with an outcome that are those of examining them one by one.
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "polyga.h"

namespace {

constexpr int kOff = 0;
constexpr int kOn = 255;
constexpr int kKept = 254;  // ON - 1: must stay in the skeleton
constexpr int kMaskSize = 3;
constexpr int kFurtherPasses = 20;
constexpr uint32_t kMergeGap = 5;  // runs closer than this are visited as one

struct Run {
  uint32_t start;
  uint32_t end;  // the last pixel of the run, never in the frame
};
using RunList = std::vector<Run>;

bool isByteImage(const Image* image, const char* name) {
  if (image == nullptr || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO(name, "NULL pointer passed.\n");
    return false;
  }
  if (image->image_ptr[0]->data_type != DAXO_BYTE) {
    reportError_DAXO(name, "band 0 must hold one byte per pixel, it holds %s",
                     dataTypeName(image->image_ptr[0]->data_type));
    return false;
  }
  return true;
}

// Sixteen pixels of a row at once; the whole-picture passes and the neighbourhood masks use it.
using Bytes = unsigned char __attribute__((vector_size(16)));
constexpr uint32_t kLanes = sizeof(Bytes);

Bytes loadBytes(const unsigned char* at) {
  Bytes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void storeBytes(unsigned char* at, Bytes v) { std::memcpy(at, &v, sizeof v); }

uint64_t loadWord(const unsigned char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void invertBand(Matrix* band) {
  unsigned char* p = band->real_rows[0];
  const size_t count = static_cast<size_t>(band->rows) * band->cols;
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) storeBytes(p + i, 255 - loadBytes(p + i));
  for (; i < count; ++i) p[i] = static_cast<unsigned char>(255 - p[i]);
}

// The thinned picture: KEPT and ON become ON, all else OFF; with invert, the other way round.
void mapResult(Matrix* band, bool invert) {
  unsigned char* p = band->real_rows[0];
  const size_t count = static_cast<size_t>(band->rows) * band->cols;
  const unsigned char flip = invert ? 255 : 0;
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    storeBytes(p + i, static_cast<Bytes>(loadBytes(p + i) >= kKept) ^ flip);
  for (; i < count; ++i) p[i] = static_cast<unsigned char>((p[i] >= kKept ? kOn : kOff) ^ flip);
}

// Lane i of a vector of truths is 0xFF when true, 0 when false; the sum of such vectors counts
// the truths negated.
template <typename... Truths>
Bytes truthCount(Truths... truths) {
  return -(truths + ...);
}

// One bit per lane, lane 0 the lowest, from a vector of truths.
unsigned laneBits(Bytes truths) {
  const Bytes weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint64_t halves[2];
  const Bytes weighted = truths & weights;
  std::memcpy(halves, &weighted, sizeof halves);
  // The weights of a half are distinct bits, so the sum of its bytes is their union.
  const auto gather = [](uint64_t half) { return static_cast<unsigned>((half * 0x0101010101010101ull) >> 56); };
  return gather(halves[0]) | gather(halves[1]) << 8;
}

Bytes laneTruths(unsigned bits) {
  const Bytes weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const unsigned char low = static_cast<unsigned char>(bits), high = static_cast<unsigned char>(bits >> 8);
  const Bytes spread = {low, low, low, low, low, low, low, low, high, high, high, high, high, high, high, high};
  return static_cast<Bytes>((spread & weights) != 0);
}

// Without a population count instruction in the baseline set, std::popcount becomes a call.
int bitCount(unsigned bits) {
  int count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

bool anyLane(Bytes truths) {
  uint64_t halves[2];
  std::memcpy(halves, &truths, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

class Thinner {
 public:
  Thinner(unsigned char** pixels, uint32_t cols) : px_(pixels), cols_(cols) {}

  // Visits the interior pixels first .. last of row y in the pass labelled p, left to right, and
  // examines those that are exactly ON. Returns whether there were any.
  bool visit(uint32_t y, uint32_t first, uint32_t last, int p) {
    const unsigned char* above = px_[y - 1];
    unsigned char* here = px_[y];
    const unsigned char* below = px_[y + 1];
    bool metOn = false;
    for (uint32_t x = first; x <= last; x += kLanes) {
      const uint32_t count = last - x + 1 < kLanes ? last - x + 1 : kLanes;
      if (x + kLanes < cols_) {
        metOn |= examineBlock(above + x, here + x, below + x, count, p);
        continue;
      }
      // Near the right frame the block and its neighbours are copied out, so that no load
      // leaves the row.
      unsigned char window[3][kLanes + 2] = {};
      const uint32_t width = cols_ - x + 1;  // x - 1 .. cols - 1
      std::memcpy(window[0], above + x - 1, width);
      std::memcpy(window[1], here + x - 1, width);
      std::memcpy(window[2], below + x - 1, width);
      metOn |= examineBlock(window[0] + 1, window[1] + 1, window[2] + 1, count, p);
      std::memcpy(here + x, window[1] + 1, count);
    }
    return metOn;
  }

  long long removedInPass = 0;
  long long removedTotal = 0;

 private:
  // Examines the first count pixels of a block of kLanes, reading from one pixel before it to one
  // after it in the rows above, here and below, and writing the block back.
  //
  // The neighbours of a pixel, clockwise from the upper left, are N0 .. N7: above-left, above,
  // above-right, right, below-right, below, below-left, left. Ni is present in the pass labelled p
  // when Ni >= p: still part of the shape. A pass only turns ON pixels into KEPT or into its own
  // labels, all >= p, so what is present does not change while the pass runs. The values matter
  // as well: N0 .. N2 are final, the row above is done; N3 .. N6 are not visited yet; only N7,
  // the pixel just before, can have changed since the block was loaded. Its being KEPT instead
  // of ON changes nothing below, its removal does: both cases are worked out, then chained.
  bool examineBlock(const unsigned char* above, unsigned char* here, const unsigned char* below, uint32_t count,
                    int p) {
    const Bytes level = Bytes{} + static_cast<unsigned char>(p);
    const Bytes laneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Bytes centre = loadBytes(here);
    const Bytes inBlock = static_cast<Bytes>(laneIndex < static_cast<unsigned char>(count));
    const Bytes on = static_cast<Bytes>(centre == kOn) & inBlock;
    if (!anyLane(on)) return false;
    const Bytes n[8] = {loadBytes(above - 1), loadBytes(above), loadBytes(above + 1), loadBytes(here + 1),
                        loadBytes(below + 1), loadBytes(below), loadBytes(below - 1), loadBytes(here - 1)};
    Bytes in[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) in[i] = static_cast<Bytes>(n[i] >= level);
    const Bytes surrounded = in[0] & in[1] & in[2] & in[3] & in[4] & in[5] & in[6] & in[7];
    if (!anyLane(on & ~surrounded)) return true;

    const Bytes present = truthCount(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]);
    // Changes from absent to present round the circle, an absent edge neighbour followed by a
    // present corner and an absent edge counting as one.
    Bytes connectivity = {};
    Bytes twoAbsentInARow = {};
#pragma GCC unroll 4
    for (int e = 1; e < 8; e += 2) {
      const int corner = (e + 1) % 8, next = (e + 2) % 8;
      connectivity += truthCount(~in[e] & in[next], in[corner] & ~in[e] & ~in[next]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) twoAbsentInARow |= ~in[i] & ~in[(i + 1) % 8];
    const Bytes candidate = on & static_cast<Bytes>(connectivity == 1) & twoAbsentInARow &
                            static_cast<Bytes>(present >= 2);
    const Bytes keep = on & (static_cast<Bytes>(connectivity >= 2) | static_cast<Bytes>(present <= 1) |
                             (static_cast<Bytes>(connectivity == 0) & static_cast<Bytes>(present == 4)));

    // The side test: a candidate goes when some neighbour is still ON or KEPT and no side of it
    // would lose its last support in this pass.
    Bytes strong[8], labelled[8];
    const Bytes nextLevel = level + 1;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      strong[i] = static_cast<Bytes>(n[i] >= kKept);
      labelled[i] = static_cast<Bytes>(n[i] == level) | static_cast<Bytes>(n[i] == nextLevel);
    }
    const Bytes aboveLeftLater = static_cast<Bytes>(n[0] >= nextLevel);
    const Bytes strongBesidesLeft = strong[0] | strong[1] | strong[2] | strong[3] | strong[4] | strong[5] | strong[6];
    const Bytes leftSupport = (strong[6] | in[5]) & (aboveLeftLater | in[1]);
    const Bytes top = (strong[2] | in[3]) & labelled[1] & (aboveLeftLater | in[7]);
    const Bytes right = (strong[2] | in[1]) & labelled[3] & (strong[4] | in[5]);
    const unsigned goesIfLeftStays =
        laneBits(candidate & (strongBesidesLeft | strong[7]) & ~((leftSupport & labelled[7]) | top | right));
    const unsigned goesIfLeftGoes = laneBits(candidate & strongBesidesLeft & ~(leftSupport | top | right));

    // Lane 0's left neighbour belongs to the block before, written already: its value is current.
    unsigned goes = goesIfLeftStays;
    for (unsigned differ = (goesIfLeftStays ^ goesIfLeftGoes) & ~1u; differ != 0; differ &= differ - 1) {
      const int lane = std::countr_zero(differ);
      const unsigned chosen = (goes >> (lane - 1)) & 1 ? goesIfLeftGoes : goesIfLeftStays;
      goes = (goes & ~(1u << lane)) | (chosen & (1u << lane));
    }
    const int removed = bitCount(goes);
    removedInPass += removed;
    removedTotal += removed;

    // A removed pixel none of whose earlier neighbours is present takes the pass's second label.
    const Bytes earlierAbsent = ~(in[0] | in[1] | in[2] | in[7]);
    const Bytes label = level + (earlierAbsent & 1);
    const Bytes gone = laneTruths(goes);
    storeBytes(here, (keep & kKept) | (gone & label) | (~(keep | gone) & centre));
    return true;
  }

  unsigned char** px_;
  uint32_t cols_;
};

// Appends to runs the runs of pixels >= 1 among the interior pixels of row, joining runs closer
// than kMergeGap, and returns how many such pixels there are.
long long findRuns(const unsigned char* row, uint32_t cols, RunList& runs, size_t rowFirstRun) {
  long long count = 0;
  const uint32_t end = cols - 1;  // the frame pixel, OFF, ends the last run
  uint32_t x = 1;
  while (true) {
    while (x + 8 <= end && loadWord(row + x) == 0) x += 8;
    while (x < end && row[x] == 0) ++x;
    if (x >= end) break;
    const uint32_t start = x;
    while (x + 8 <= end) {
      const uint64_t word = loadWord(row + x);
      const uint64_t zeroBytes = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
      if (zeroBytes != 0) {
        x += static_cast<uint32_t>(std::countr_zero(zeroBytes)) / 8;
        break;
      }
      x += 8;
    }
    while (x < end && row[x] != 0) ++x;
    count += x - start;
    if (runs.size() > rowFirstRun && start - runs.back().end < kMergeGap)
      runs.back().end = x - 1;
    else
      runs.push_back({start, x - 1});
  }
  return count;
}

}  // namespace

Image* threshold_Image(Image* image, uint8_t level) {
  if (!isByteImage(image, "threshold_Image")) return nullptr;
  Matrix* band = image->image_ptr[0];
  unsigned char* p = band->real_rows[0];
  const size_t count = static_cast<size_t>(band->rows) * band->cols;
  for (size_t i = 0; i < count; ++i) p[i] = p[i] > level ? 255 : 0;
  return image;
}

Image* thin_Image(Image* image, int invert) {
  if (!isByteImage(image, "thin_Image")) return nullptr;
  Matrix* band = image->image_ptr[0];
  unsigned char** px = band->real_rows;
  const uint32_t rows = band->rows;
  const uint32_t cols = band->cols;
  if (invert) invertBand(band);

  // The runs of row y are runs[firstRun[y] .. firstRun[y + 1] - 1].
  RunList runs;
  std::vector<size_t> firstRun;
  // Rows in which the last pass met no pixel still ON: no later pass can find one there.
  std::vector<char> rowDone;
  try {
    firstRun.assign(static_cast<size_t>(rows) + 1, 0);
    rowDone.assign(rows, 0);
  } catch (const std::bad_alloc&) {
    printf("CALLOC: xRun -- not enough memory -- sorry\n");
    return nullptr;
  }

  if (rows > 0 && cols > 0) {
    for (uint32_t y = 0; y < rows; ++y) px[y][0] = px[y][cols - 1] = kOff;
    std::memset(px[0], kOff, cols);
    std::memset(px[rows - 1], kOff, cols);
  }

  Thinner thinner(px, cols);
  long long initialOn = 0;
  int p = 1;
  const bool hasInterior = rows >= 3 && cols >= 3;
  try {
    for (uint32_t y = 1; hasInterior && y + 1 < rows; ++y) {
      firstRun[y] = runs.size();
      initialOn += findRuns(px[y], cols, runs, firstRun[y]);
      bool metOn = false;
      for (size_t r = firstRun[y]; r < runs.size(); ++r) metOn |= thinner.visit(y, runs[r].start, runs[r].end, p);
      rowDone[y] = !metOn;
    }
    if (hasInterior) firstRun[rows - 1] = runs.size();
  } catch (const std::bad_alloc&) {
    printf("CALLOC: xRun -- not enough memory -- sorry\n");
    return nullptr;
  }
  printf("iteration  1:\t");
  printf(" %d) %3lld;  ", kMaskSize, thinner.removedInPass);
  printf("\n");
  p = 3;

  int passesRun = 1;
  for (int further = 0; further < kFurtherPasses; ++further) {
    if (further > 0 && thinner.removedInPass == 0) break;
    thinner.removedInPass = 0;
    for (uint32_t y = 1; hasInterior && y + 1 < rows; ++y) {
      if (rowDone[y]) continue;
      bool metOn = false;
      for (size_t r = firstRun[y]; r < firstRun[y + 1]; ++r) metOn |= thinner.visit(y, runs[r].start, runs[r].end, p);
      rowDone[y] = !metOn;
    }
    ++passesRun;
    printf("iteration %2d:\t", passesRun);
    printf(" %d) %3lld;  ", kMaskSize, thinner.removedInPass);
    printf("\n");
    p += 2;
  }

  const long long remaining = initialOn - thinner.removedTotal;
  // An image without shape pixels reports 0 per cent rather than dividing by zero.
  const long long percent = initialOn > 0 ? remaining * 100 / initialOn : 0;
  printf("%lld thinned out of %lld original ONs (%lld%%)\n", remaining, initialOn, percent);
  if (passesRun == 1 + kFurtherPasses && thinner.removedInPass > 0) printf("Nuts -- maximum iterations reached\n");

  // The frame is OFF already, so the whole band can be mapped at once.
  mapResult(band, invert != 0);
  return image;
}
