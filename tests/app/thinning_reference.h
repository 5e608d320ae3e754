// The thinning as it was before its passes were made faster, kept word for word so that the
// tests can hold the new one to exactly the same pixels and the same report.
#pragma once

#include <cstdio>
#include <new>
#include <vector>

#include "polyga.h"

namespace thinning_reference {
namespace detail {

constexpr int kOff = 0;
constexpr int kOn = 255;
constexpr int kKept = 254;  // ON - 1: must stay in the skeleton
constexpr int kMaskSize = 3;
constexpr int kFurtherPasses = 20;
constexpr uint32_t kMergeGap = 5;  // runs closer than this are visited as one

struct Run {
  uint32_t start;
  uint32_t end;
};
using RunList = std::vector<Run>;

inline bool isByteImage(const Image* image, const char* name) {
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

inline void invertBand(Matrix* band) {
  unsigned char* p = band->real_rows[0];
  const size_t count = static_cast<size_t>(band->rows) * band->cols;
  for (size_t i = 0; i < count; ++i) p[i] = static_cast<unsigned char>(255 - p[i]);
}

class Thinner {
 public:
  explicit Thinner(unsigned char** pixels) : px_(pixels) {}

  // Examines an interior pixel whose value is exactly ON in the pass labelled p.
  void testPixel(uint32_t y, uint32_t x, int p) {
    const unsigned char* above = px_[y - 1];
    const unsigned char* here = px_[y];
    const unsigned char* below = px_[y + 1];
    const int n[8] = {above[x - 1], above[x], above[x + 1], here[x + 1],
                      below[x + 1], below[x], below[x - 1], here[x - 1]};
    int present = 0;
    for (int v : n) present += v >= p;
    if (present == 8) return;

    int gap = 8;
    if (present > 0) {
      gap = 0;
      int runLength = 0;
      for (int i = 0; i < 16; ++i) {  // twice round, so a run through N7 and N0 counts whole
        if (n[i % 8] < p) {
          ++runLength;
          if (runLength > gap) gap = runLength;
        } else {
          runLength = 0;
        }
      }
    }

    int connectivity = 0;
    for (int e = 1; e < 8; e += 2) {
      const int next = (e + 2) % 8;
      if (n[e] < p && n[next] >= p) ++connectivity;
      const int corner = (e + 1) % 8;  // the corner between edge e and edge next
      if (n[corner] >= p && n[e] < p && n[next] < p) ++connectivity;
    }

    unsigned char& pixel = px_[y][x];
    if (connectivity == 1 && gap >= 2 && present >= 2) {
      if (passesSideTest(n, p)) remove(pixel, n, p);
      return;
    }
    if (connectivity >= 2 || present <= 1 || (connectivity == 0 && present == 4)) pixel = kKept;
  }

  long long removedInPass = 0;
  long long removedTotal = 0;

 private:
  // True when the candidate may go: some neighbour is still ON or KEPT and no side of the
  // pixel would lose its last support in this pass.
  static bool passesSideTest(const int (&n)[8], int p) {
    bool anyStrong = false;
    for (int v : n) anyStrong |= v >= kKept;
    if (!anyStrong) return false;
    auto labelled = [p](int v) { return v == p || v == p + 1; };
    const bool left = (n[6] >= kKept || n[5] >= p) && labelled(n[7]) && (n[0] >= p + 1 || n[1] >= p);
    const bool top = (n[2] >= kKept || n[3] >= p) && labelled(n[1]) && (n[0] >= p + 1 || n[7] >= p);
    const bool right = (n[2] >= kKept || n[1] >= p) && labelled(n[3]) && (n[4] >= kKept || n[5] >= p);
    return !(left || top || right);
  }

  void remove(unsigned char& pixel, const int (&n)[8], int p) {
    const bool earlierAbsent = n[0] < p && n[1] < p && n[2] < p && n[7] < p;
    pixel = static_cast<unsigned char>(earlierAbsent ? p + 1 : p);
    ++removedInPass;
    ++removedTotal;
  }

  unsigned char** px_;
};

}  // namespace detail

using namespace detail;

inline Image* thin(Image* image, int invert) {
  if (!isByteImage(image, "thin_Image")) return nullptr;
  Matrix* band = image->image_ptr[0];
  unsigned char** px = band->real_rows;
  const uint32_t rows = band->rows;
  const uint32_t cols = band->cols;
  if (invert) invertBand(band);

  std::vector<RunList> runs;
  // Rows in which the last pass met no pixel still ON: no later pass can find one there.
  std::vector<char> rowDone;
  try {
    runs.resize(rows);
    rowDone.assign(rows, 0);
  } catch (const std::bad_alloc&) {
    printf("CALLOC: xRun -- not enough memory -- sorry\n");
    return nullptr;
  }

  if (rows > 0 && cols > 0) {
    for (uint32_t y = 0; y < rows; ++y) px[y][0] = px[y][cols - 1] = kOff;
    for (uint32_t x = 0; x < cols; ++x) px[0][x] = px[rows - 1][x] = kOff;
  }

  Thinner thinner(px);
  long long initialOn = 0;
  int p = 1;
  const bool hasInterior = rows >= 3 && cols >= 3;
  try {
    for (uint32_t y = 1; hasInterior && y + 1 < rows; ++y) {
      RunList& rowRuns = runs[y];
      bool open = false;
      bool metOn = false;
      uint32_t start = 0;
      for (uint32_t x = 1; x + 1 < cols; ++x) {
        const int value = px[y][x];
        if (value >= p) {
          ++initialOn;
          if (!open) {
            open = true;
            start = x;
            if (!rowRuns.empty() && x - rowRuns.back().end < kMergeGap) {
              start = rowRuns.back().start;
              rowRuns.pop_back();
            }
          }
          if (value == kOn) {
            metOn = true;
            thinner.testPixel(y, x, p);
          }
        } else if (open) {
          rowRuns.push_back({start, x - 1});
          open = false;
        }
      }
      if (open) rowRuns.push_back({start, cols - 1});
      rowDone[y] = !metOn;
    }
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
      for (const Run& run : runs[y]) {
        const uint32_t last = run.end < cols - 2 ? run.end : cols - 2;  // the frame is never visited
        for (uint32_t x = run.start; x <= last; ++x) {
          if (px[y][x] != kOn) continue;
          metOn = true;
          thinner.testPixel(y, x, p);
        }
      }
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

  for (uint32_t y = 1; hasInterior && y + 1 < rows; ++y)
    for (uint32_t x = 1; x + 1 < cols; ++x) px[y][x] = px[y][x] >= kKept ? kOn : kOff;
  if (invert) invertBand(band);
  return image;
}

}  // namespace thinning_reference
