// Colour-cell compression files: the writer's four phases (luminance quantisation of each cell
// into a bitmap and two colours, colour histogram sampling and subdivision of the colour space,
// colour table generation, mapping each cell colour to its nearest table entry) and the reader.
// The writer keeps the bitmaps and colours of phase 1 in two temporary files beside the output.
#include "formats/ccc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/byteorder.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "formats/setup.h"
#include "core/limits.h"
#include "formats/output_name.h"

namespace {

using daxo::CleanupGuard;

// Packs each 4 x 4 cell of a three-band byte picture into four bytes, two of bitmap and two colour
// table indices, and unpacks such files again. daxotoccc spools the cells to disk, reads their
// colours back to fill a Histogram that subdivide cuts into Boxes, turns each Box into a table
// entry, then reads the cells once more and maps them through NearestEntry. These passes must keep
// the same cell order, as nothing in the temporary files identifies a cell. ccctodaxo decodes in
// one pass, and the remaining functions connect both to the dialogue and the format table.
struct Size {
  uint32_t cols;
  uint32_t rows;
};
// Indexed by the size code.
constexpr Size kSizes[] = {{128, 128}, {256, 256}, {512, 512}, {768, 768},
                           {320, 200}, {640, 400}, {640, 480}, {64, 64}};
// Has to equal the number of entries in kSizes, since sizeCode loops up to it and the reader
// refuses any code from it upwards before indexing. The position of an entry is what the file
// stores, so reordering the table would change the meaning of existing files.
constexpr int kSizeCount = 8;
constexpr uint32_t kSuppressedRows = 64;  // the lowest rows the lower-rows flag leaves out
// The largest squared distance is 3 * 255 * 255 = 195075, so this value can start a minimum search
// and also mark the end of a candidate list.
constexpr int kFar = 196609;              // above every squared distance of two colours

// The orientation counts: 200 rows by 320 columns is code 4, while 320 rows by 200 columns gives
// -1.
int sizeCode(uint32_t rows, uint32_t cols) {
  for (int code = 0; code < kSizeCount; ++code)
    if (kSizes[code].rows == rows && kSizes[code].cols == cols) return code;
  return -1;
}

void progress(bool verbose, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Counters are redrawn in place: four backspaces cover the previous "%3d.", which is four
// characters wide up to 999. Flushing shows such a line although it has no newline yet.
void progress(bool verbose, const char* format, ...) {
  if (!verbose) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
  std::fflush(stdout);
}

// The temporary files: the output path without the extension of its last component, followed
// by ".bit" or ".col". A leading dot of the last component starts no extension.
std::string temporaryName(const std::string& path, const char* suffix) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // Requiring the dot to lie beyond the start of the last component also rules out dots in
  // directory names: dir.x/pic becomes dir.x/pic.bit, and .ccc becomes .ccc.bit.
  const bool extension = dot != std::string::npos && dot > base;
  return (extension ? path.substr(0, dot) : path) + suffix;
}

// Creates a temporary file for writing; an existing file of that name is left alone (null).
FILE* createTemporary(const std::string& name) {
  // O_EXCL makes the check for an existing file and the creation one step, and mode 0600 gives
  // access to the owner alone.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "wb");
  // Without a stream nothing else owns the descriptor, so it is closed by hand.
  if (file == nullptr) ::close(fd);
  return file;
}

// Components are int so that the differences taken in distance can be negative.
struct Rgb {
  int c[3];
};

// --- phase 2: the colour space split into boxes of histogram bins ------------------------------

constexpr int kBins = 32;

// One counter for each of the 32 x 32 x 32 bins, with the third component varying fastest: bin (1,
// 2, 3) is at (1 * 32 + 2) * 32 + 3 = 1091.
struct Histogram {
  std::vector<uint32_t> counts = std::vector<uint32_t>(kBins * kBins * kBins, 0);
  uint32_t& at(int r, int g, int b) { return counts[(static_cast<size_t>(r) * kBins + g) * kBins + b]; }
  uint32_t at(const int bin[3]) const { return counts[(static_cast<size_t>(bin[0]) * kBins + bin[1]) * kBins + bin[2]]; }
};

// Both bounds are inclusive. A box that subdivide returns holds at least one colour, and phase 3
// depends on that because it divides by count.
struct Box {
  int lo[3];
  int hi[3];
  long count;
};

// Calls visit(bin, count) for every bin of box.
template <typename Visit>
void forEachBin(const Histogram& h, const Box& box, Visit visit) {
  int bin[3];
  for (bin[0] = box.lo[0]; bin[0] <= box.hi[0]; ++bin[0])
    for (bin[1] = box.lo[1]; bin[1] <= box.hi[1]; ++bin[1])
      for (bin[2] = box.lo[2]; bin[2] <= box.hi[2]; ++bin[2]) visit(bin, h.at(bin));
}

// Shrinks box to the bins that hold colours and counts them.
void shrink(const Histogram& h, Box* box) {
  // Starts inside out, so the first occupied bin sets both bounds on every axis. A box without
  // colours would stay that way with count 0, and forEachBin would visit nothing in it.
  Box tight{{kBins, kBins, kBins}, {-1, -1, -1}, 0};
  forEachBin(h, *box, [&](const int bin[3], uint32_t count) {
    if (count == 0) return;
    for (int a = 0; a < 3; ++a) {
      tight.lo[a] = std::min(tight.lo[a], bin[a]);
      tight.hi[a] = std::max(tight.hi[a], bin[a]);
    }
    tight.count += count;
  });
  *box = tight;
}

// Counts the colours of box that lie in one bin position along axis, by flattening a copy of the
// box to that slice.
long sliceCount(const Histogram& h, const Box& box, int axis, int slice) {
  Box one = box;
  one.lo[axis] = one.hi[axis] = slice;
  long sum = 0;
  forEachBin(h, one, [&](const int*, uint32_t count) { sum += count; });
  return sum;
}

// Splits the colour space until there are wanted boxes or no box spans more than one bin on any
// axis. Progress shows the box count.
std::vector<Box> subdivide(const Histogram& h, long colourCount, int wanted, bool verbose) {
  std::vector<Box> boxes;
  Box all{{0, 0, 0}, {kBins - 1, kBins - 1, kBins - 1}, 0};
  shrink(h, &all);
  all.count = colourCount;
  boxes.push_back(all);
  // Each round cuts the box with the longest side, measured in bins, across that side. How many
  // colours a box holds does not influence which one is chosen.
  while (static_cast<int>(boxes.size()) < wanted) {
    size_t chosen = 0;
    int axis = 0;
    int extent = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (int a = 0; a < 3; ++a) {
        const int e = boxes[i].hi[a] - boxes[i].lo[a] + 1;
        // The strict comparison lets the earliest box, and within it the lowest axis, win a tie,
        // so the same histogram gives the same table.
        if (e > extent) {
          extent = e;
          chosen = i;
          axis = a;
        }
      }
    if (extent <= 1) break;
    Box& old = boxes[chosen];
    // Looks for the slice where half of the colours are used up. With slices of 6, 2, 1 and 1
    // colours, half is 5 and turns negative at the first slice, so the box splits into 6 and 4.
    long half = old.count / 2;
    int s = old.lo[axis];
    // Stopping at hi - 1 leaves the last slice for the added box. shrink has made the first and
    // last slices of every axis occupied, so neither part can come out empty.
    for (; s < old.hi[axis] - 1; ++s) {
      half -= sliceCount(h, old, axis, s);
      if (half < 0) break;
    }
    Box added = old;
    added.lo[axis] = s + 1;
    old.hi[axis] = s;
    // Both parts are tightened and recounted, which restores the occupied end slices that the next
    // split relies on.
    shrink(h, &old);
    shrink(h, &added);
    boxes.push_back(added);  // old is not used past this point: the push may move it
    progress(verbose, "\b\b\b\b%3d.", static_cast<int>(boxes.size()));
  }
  return boxes;
}

// --- phase 4: nearest table entry through 16 x 16 x 16 search cells ----------------------------

struct Candidate {
  int lower;  // no colour of the cell is nearer to the entry than this
  int entry;
};

// Finds the nearest table entry without comparing a colour against the whole table each time. The
// space is cut into cells of 16 values a component, and a cell's candidate list is built at its
// first use and then kept. The table is held by reference, so it must outlive this object and stay
// unchanged once find has been called.
class NearestEntry {
 public:
  explicit NearestEntry(const std::vector<Rgb>& table) : table_(table), lists_(16 * 16 * 16) {}

  int find(const Rgb& colour) {
    // The upper four bits of each component name the cell: the colour 200, 35, 90 falls in cell
    // 12, 2, 5.
    const int cell[3] = {colour.c[0] >> 4, colour.c[1] >> 4, colour.c[2] >> 4};
    std::vector<Candidate>& list = lists_[(cell[0] * 16 + cell[1]) * 16 + cell[2]];
    // An empty list means not built yet; build puts at least its end marker in, so it runs once
    // for a cell.
    if (list.empty()) build(cell, &list);
    int best = kFar;
    int result = 0;
    for (const Candidate& candidate : list) {
      // The list is sorted by lower bound, so from here on no entry can be nearer than the best
      // one found.
      if (candidate.lower >= best) break;
      const int d = distance(table_[candidate.entry], colour);
      // At equal distances the candidate that stands earlier in the list is kept.
      if (d < best) {
        best = d;
        result = candidate.entry;
      }
    }
    return result;
  }

 private:
  static int distance(const Rgb& a, const Rgb& b) {
    int sum = 0;
    for (int k = 0; k < 3; ++k) sum += (a.c[k] - b.c[k]) * (a.c[k] - b.c[k]);
    return sum;
  }

  // Lists the entries that could be nearest to some colour of the cell. Those inside it get the
  // lower bound 0; one outside is added if its smallest distance to the cell is below the largest
  // distance that the chosen inside entry has to any colour there.
  void build(const int cell[3], std::vector<Candidate>* list) const {
    auto inside = [&](const Rgb& e) {
      return (e.c[0] >> 4) == cell[0] && (e.c[1] >> 4) == cell[1] && (e.c[2] >> 4) == cell[2];
    };
    const Rgb centre{{cell[0] * 16 + 8, cell[1] * 16 + 8, cell[2] * 16 + 8}};
    // Stays at kFar when no entry lies inside the cell, and then every entry of the table is
    // listed.
    int bound = kFar;
    int nearest = -1;
    int nearestDistance = kFar;
    for (size_t i = 0; i < table_.size(); ++i)
      if (inside(table_[i])) {
        list->push_back({0, static_cast<int>(i)});
        const int d = distance(table_[i], centre);
        if (d < nearestDistance) {
          nearestDistance = d;
          nearest = static_cast<int>(i);
        }
      }
    if (nearest >= 0) {
      // To the corner of the cell farthest from that entry.
      Rgb corner;
      // A component below the centre is farthest from the top of the cell, any other from the
      // bottom. In cell 2, values 32 to 47 with centre 40, a 35 gives 47 and a 44 gives 32.
      for (int k = 0; k < 3; ++k)
        corner.c[k] = table_[nearest].c[k] < centre.c[k] ? cell[k] * 16 + 15 : cell[k] * 16;
      bound = distance(table_[nearest], corner);
    }
    for (size_t i = 0; i < table_.size(); ++i) {
      if (inside(table_[i])) continue;
      int d = 0;
      for (int k = 0; k < 3; ++k) {
        const int lo = cell[k] * 16;
        const int hi = lo + 15;
        const int v = table_[i].c[k];
        // The distance to the cell's range along one axis, 0 when the value lies within it. For
        // the range 32 to 47, a 20 gives 12 and a 50 gives 3.
        const int gap = v < lo ? lo - v : v > hi ? v - hi : 0;
        d += gap * gap;
      }
      // An entry left out is nowhere in the cell nearer than the inside entry behind bound, so
      // skipping it cannot worsen a result.
      if (d < bound) list->push_back({d, static_cast<int>(i)});
    }
    // Being stable, the sort keeps table order among equal bounds, so ties in find come out the
    // same in every run.
    std::stable_sort(list->begin(), list->end(), [](const Candidate& a, const Candidate& b) { return a.lower < b.lower; });
    // The end marker: its bound is not below any value best can have, so find stops here at the
    // latest.
    list->push_back({kFar, 0});
  }

  const std::vector<Rgb>& table_;
  std::vector<std::vector<Candidate>> lists_;
};

// Reads exactly count bytes; false at a short read.
bool readExactly(FILE* file, void* destination, size_t count) {
  return std::fread(destination, 1, count, file) == count;
}

}  // namespace

// Returns 0, or -1 after a converter error. Nothing goes to stream before phase 4, so a failure in
// an earlier phase leaves the output untouched. The stream stays open for the caller.
int daxotoccc(Image* image, const char* path, FILE* stream, int colours, int lowerRows, int verbose) {
  setProgram_DAXO("daxotoccc", verbose);
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr ||
      path == nullptr || stream == nullptr) {
    converterError_DAXO("NULL pointer passed.\n");
    return -1;
  }
  const uint32_t rows = image->image_ptr[0]->rows;
  const uint32_t cols = image->image_ptr[0]->cols;
  const int code = sizeCode(rows, cols);
  if (code < 0) {
    converterError_DAXO("Image Size %dx%d Is Not Supported.\n", static_cast<int>(rows), static_cast<int>(cols));
    return -1;
  }
  if (image->bands < 3 || image->image_ptr[0]->data_type != DAXO_BYTE) {
    converterError_DAXO("a CCC file is made from three DAXO_BYTE bands, the image has %u band(s) of %s; nothing written\n",
                        image->bands, dataTypeName(image->image_ptr[0]->data_type));
    return -1;
  }
  // The file stores the entry count less one in a single byte and each index in another, so 256 is
  // the most it can express.
  colours = std::clamp(colours, 2, 256);
  const bool talk = verbose != 0;
  // The smallest supported height is 64, so this cannot wrap below zero; a picture of 64 rows ends
  // up with no rows to compress.
  const uint32_t compressedRows = lowerRows ? rows - kSuppressedRows : rows;
  progress(talk, "daxotoccc:   Color Cell Compression Utility\n");
  progress(talk, "daxotoccc: ----------------------------------\n");
  progress(talk, "daxotoccc: Processing Image File %s.\n", outputName_DAXO(path));
  progress(talk, "daxotoccc: Dimensions of Image: %dx%d.\n", static_cast<int>(cols), static_cast<int>(rows));
  progress(talk, "daxotoccc: Color Table Size: %d.\n", colours);

  const std::string bitName = temporaryName(path, ".bit");
  const std::string colName = temporaryName(path, ".col");
  // Both temporary files go away however the writer ends; only the files it made itself.
  struct Temporaries {
    FILE* bit = nullptr;
    FILE* col = nullptr;
    const std::string* names[2];
    bool made[2] = {false, false};
    ~Temporaries() { release(); }
    void closeFiles() {
      if (bit != nullptr) std::fclose(bit);
      if (col != nullptr) std::fclose(col);
      bit = col = nullptr;
    }
    // May run more than once: closeFiles clears the pointers and made is reset, so the guard and
    // the destructor can both call it.
    void release() {
      closeFiles();
      for (int i = 0; i < 2; ++i)
        if (made[i]) std::remove(names[i]->c_str());
      made[0] = made[1] = false;
    }
  } temp;
  temp.names[0] = &bitName;
  temp.names[1] = &colName;
  CleanupGuard guard([&temp] { temp.release(); });
  temp.bit = createTemporary(bitName);
  // Recorded for each file straight after its creation, so that if the second cannot be made, the
  // first is removed and a foreign file of the second name is not.
  temp.made[0] = temp.bit != nullptr;
  if (temp.bit == nullptr) {
    converterError_DAXO("daxotoccc: Unable to open %s for output.\n", bitName.c_str());
    return -1;
  }
  temp.col = createTemporary(colName);
  temp.made[1] = temp.col != nullptr;
  if (temp.col == nullptr) {
    converterError_DAXO("daxotoccc: Unable to open %s for output.\n", colName.c_str());
    return -1;
  }

  // Phase 1: each cell's bitmap (luminance above the cell's mean) and its two mean colours.
  progress(talk, "daxotoccc: Phase 1 - Luminance Quantization.\n");
  progress(talk, "daxotoccc: Phase 1 - Processing Scanline   0.");
  unsigned char* const* red = image->image_ptr[0]->real_rows;
  unsigned char* const* green = image->image_ptr[1]->real_rows;
  unsigned char* const* blue = image->image_ptr[2]->real_rows;
  // All supported widths and heights, and the 64 suppressed rows, are multiples of 4, so a cell
  // does not reach past the picture's edge.
  for (uint32_t top = 0; top < compressedRows; top += 4) {
    for (uint32_t left = 0; left < cols; left += 4) {
      // Luminances in hundredths (30 R + 59 G + 11 B), compared with the mean exactly: a pixel
      // equal to the mean, as every pixel of a uniform cell is, gets bit 0.
      int luminance[16];
      long sum = 0;
      for (int k = 0; k < 16; ++k) {
        const uint32_t r = top + k / 4, c = left + k % 4;
        luminance[k] = 30 * red[r][c] + 59 * green[r][c] + 11 * blue[r][c];
        sum += luminance[k];
      }
      unsigned char bitmap[2] = {0, 0};
      long totals[2][3] = {};
      int counts[2] = {0, 0};
      for (int k = 0; k < 16; ++k) {
        const uint32_t r = top + k / 4, c = left + k % 4;
        // Compares 16 times the value with the sum instead of dividing. With fifteen luminances of
        // 10000 and one of 20000 the sum is 170000: 320000 exceeds it and sets the bit, 160000
        // does not.
        const int bit = 16L * luminance[k] > sum ? 1 : 0;
        // Pixels run row by row from the highest bit of the first byte: pixel 5 is 0x04 in byte 0,
        // pixel 10 is 0x20 in byte 1. The reader uses the same order.
        if (bit) bitmap[k / 8] |= static_cast<unsigned char>(0x80u >> (k % 8));
        totals[bit][0] += red[r][c];
        totals[bit][1] += green[r][c];
        totals[bit][2] += blue[r][c];
        ++counts[bit];
      }
      // A uniform cell has no pixel with bit 1, so its second colour stays 0, 0, 0; the test on
      // counts also prevents a division by zero.
      unsigned char pair[6] = {};
      for (int which = 0; which < 2; ++which)
        for (int k = 0; k < 3 && counts[which] > 0; ++k)
          pair[3 * which + k] = static_cast<unsigned char>(totals[which][k] / counts[which]);
      // Cell i therefore sits at byte 2 * i of one file and 6 * i of the other, and later phases
      // need no index to find it.
      if (std::fwrite(bitmap, 1, 2, temp.bit) != 2 || std::fwrite(pair, 1, 6, temp.col) != 6) {
        converterError_DAXO("daxotoccc: writing %s or %s failed: %s\n", bitName.c_str(), colName.c_str(), std::strerror(errno));
        return -1;
      }
    }
    progress(talk, "\b\b\b\b%3d.", static_cast<int>(top));
  }
  progress(talk, "\b\b\b\b%3d.\ndaxotoccc: Phase 1 - Processing Complete.\n", static_cast<int>(rows));
  // Buffered data can still fail to reach the disk here, so the result is taken before the files
  // are closed.
  const bool flushed = std::fflush(temp.bit) == 0 && std::fflush(temp.col) == 0 && !std::ferror(temp.bit) && !std::ferror(temp.col);
  // Closes the files but leaves made set, so they can be reopened for reading and are still
  // removed at the end.
  temp.closeFiles();
  if (!flushed) {
    converterError_DAXO("daxotoccc: writing %s or %s failed\n", bitName.c_str(), colName.c_str());
    return -1;
  }

  // 640 x 480 gives 120 * 160 = 19200 cells, or 104 * 160 = 16640 without the lowest 64 rows.
  const size_t cells = static_cast<size_t>(compressedRows / 4) * (cols / 4);
  // Phase 2: a histogram of the colours at 5 bits a component, split into boxes.
  progress(talk, "daxotoccc: Phase 2 - Color Histogram Sampling.\n");
  progress(talk, "daxotoccc: Phase 2 - Color Space Subdivision   0.");
  temp.col = std::fopen(colName.c_str(), "rb");
  if (temp.col == nullptr) {
    converterError_DAXO("daxotoccc: Unable to open %s for input.\n", colName.c_str());
    return -1;
  }
  Histogram histogram;
  for (size_t i = 0; i < cells; ++i) {
    unsigned char pair[6];
    if (!readExactly(temp.col, pair, 6)) {
      converterError_DAXO("daxotoccc: %s ends after %zu of its %zu cells\n", colName.c_str(), i, cells);
      return -1;
    }
    // Dropping three bits maps 0..255 to the bins 0..31, so 200 counts in bin 25. Both colours of
    // a cell weigh the same, however many pixels each stands for.
    ++histogram.at(pair[0] >> 3, pair[1] >> 3, pair[2] >> 3);
    ++histogram.at(pair[3] >> 3, pair[4] >> 3, pair[5] >> 3);
  }
  temp.closeFiles();
  // A picture whose rows are all left out has no colour to sample: its table is black alone.
  std::vector<Box> boxes;
  // An empty histogram would yield a box of count 0, by which phase 3 would divide. Two colours a
  // cell make the total 2 * cells.
  if (cells > 0) boxes = subdivide(histogram, static_cast<long>(2 * cells), colours, talk);
  progress(talk, "\b\b\b\b%3d.\ndaxotoccc: Phase 2 - Processing Complete.\n", static_cast<int>(boxes.size()));

  // Phase 3: each box's entry is the mean of its colours at the bins' resolution.
  progress(talk, "daxotoccc: Phase 3 - Color Table Generation.\n");
  progress(talk, "daxotoccc: Phase 3 - Calculating Entry   0.");
  std::vector<Rgb> table;
  for (const Box& box : boxes) {
    long sums[3] = {0, 0, 0};
    forEachBin(histogram, box, [&](const int bin[3], uint32_t count) {
      // A bin stands for its lowest value, bin * 8, so no component exceeds 248. Three colours in
      // bin 10 and one in bin 12 give (240 + 96) / 4 = 84.
      for (int k = 0; k < 3; ++k) sums[k] += static_cast<long>(count) * bin[k] * 8;
    });
    table.push_back({{static_cast<int>(sums[0] / box.count), static_cast<int>(sums[1] / box.count),
                      static_cast<int>(sums[2] / box.count)}});
    progress(talk, "\b\b\b\b%3d.", static_cast<int>(table.size()));
  }
  // At least one entry is needed, because the header stores the size less one and an empty table
  // would come out as 255.
  if (table.empty()) table.push_back({{0, 0, 0}});
  progress(talk, "\b\b\b\b%3d.\ndaxotoccc: Phase 3 - Processing Complete.\n", static_cast<int>(table.size()));

  // Phase 4: the table, then each cell's bitmap and the entries nearest to its two colours.
  progress(talk, "daxotoccc: Phase 4 - Color Table Mapping.\n");
  progress(talk, "daxotoccc: Phase 4 - Processing Scanline   0.");
  temp.bit = std::fopen(bitName.c_str(), "rb");
  temp.col = std::fopen(colName.c_str(), "rb");
  if (temp.bit == nullptr || temp.col == nullptr) {
    converterError_DAXO("daxotoccc: Unable to open %s for input.\n", (temp.bit == nullptr ? bitName : colName).c_str());
    return -1;
  }
  daxo::StreamWriter out(stream);
  // The header is a zero byte, the size code and the entry count less one, followed by three bytes
  // an entry. ccctodaxo reads them in this order.
  out.u8(0);
  out.u8(static_cast<uint8_t>(code));
  out.u8(static_cast<uint8_t>(table.size() - 1));
  for (const Rgb& entry : table)
    for (int k = 0; k < 3; ++k) out.u8(static_cast<uint8_t>(entry.c[k]));
  NearestEntry nearest(table);
  const size_t cellsPerRow = cols / 4;
  // Stops early once the output fails; that error is reported after the loop.
  for (size_t i = 0; i < cells && out.ok(); ++i) {
    unsigned char bitmap[2];
    unsigned char pair[6];
    if (!readExactly(temp.bit, bitmap, 2) || !readExactly(temp.col, pair, 6)) {
      converterError_DAXO("daxotoccc: %s or %s ends after %zu of its %zu cells\n", bitName.c_str(), colName.c_str(), i, cells);
      return -1;
    }
    // The index for bit 0 precedes the one for bit 1, which is why the reader takes byte 3 for a
    // set bit and byte 2 otherwise.
    const unsigned char cell[4] = {
        bitmap[0], bitmap[1],
        static_cast<unsigned char>(nearest.find({{pair[0], pair[1], pair[2]}})),
        static_cast<unsigned char>(nearest.find({{pair[3], pair[4], pair[5]}}))};
    out.bytes(cell, 4);
    // Runs after the last cell of a row of cells and shows its top scanline: with 160 cells a row,
    // i = 319 prints 4.
    if ((i + 1) % cellsPerRow == 0) progress(talk, "\b\b\b\b%3d.", static_cast<int>(4 * (i / cellsPerRow)));
  }
  if (lowerRows) {
    // The format has no mark for omitted rows, so they are filled with zero cells to reach the
    // full size. Such a cell decodes to table entry 0 throughout.
    const unsigned char none[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < (kSuppressedRows / 4) * cellsPerRow; ++i) out.bytes(none, 4);
  }
  progress(talk, "\b\b\b\b%3d.\ndaxotoccc: Phase 4 - Processing Complete.\n", static_cast<int>(rows));
  guard.releaseNow();
  if (!out.ok()) {
    converterError_DAXO("daxotoccc: writing %s failed: %s\n", outputName_DAXO(path), std::strerror(errno));
    return -1;
  }
  return 0;
}

// Returns a new image, or null after a message on the standard error. The stream is left open in
// either case, and a null name is shown as empty text.
Image* ccctodaxo(const char* name, FILE* stream, int verbose) {
  if (name == nullptr) name = "";
  const bool talk = verbose != 0;
  progress(talk, "ccctodaxo:  Color Cell Decompression Utility\n");
  progress(talk, "ccctodaxo: ----------------------------------\n");
  progress(talk, "ccctodaxo: Processing Image File %s.\n", name);
  if (stream == nullptr) {
    fprintf(stderr, "ccctodaxo: Unable to open %s for input.\n", name);
    return nullptr;
  }
  // Returns null itself, so that a check can report and leave in one statement.
  auto endsEarly = [&](const char* where) -> Image* {
    fprintf(stderr, "ccctodaxo: %s ends before %s.\n", name, where);
    return nullptr;
  };
  // The standard input's marker was taken by the identification of the stream.
  if (stream != stdin) {
    const int marker = std::getc(stream);
    if (marker == EOF) return endsEarly("its size code");
    if (marker != 0) {
      fprintf(stderr, "VUZEROD: File %s is not in CCC format.\n", name);
      return nullptr;
    }
  }
  const int code = std::getc(stream);
  if (code == EOF) return endsEarly("its size code");
  if (code >= kSizeCount) {
    fprintf(stderr, "VUZEROD: Unable to determine dimensions of %s.\n", name);
    return nullptr;
  }
  const uint32_t rows = kSizes[code].rows;
  const uint32_t cols = kSizes[code].cols;
  const int last = std::getc(stream);
  if (last == EOF) return endsEarly("its colour count");
  // The stored byte 0..255 means 1..256 entries, so the table array is large enough for any file.
  const int entries = last + 1;
  unsigned char table[256][3];
  if (!readExactly(stream, table, 3 * static_cast<size_t>(entries))) return endsEarly("the end of its colour table");
  if (!daxo::checkRaster("ccctodaxo", name, rows, cols, 3, 1, nullptr)) return nullptr;
  Image* image = new_Image(CCC, RGB, 3, rows, cols, DAXO_BYTE, REAL);
  if (image == nullptr) return nullptr;

  progress(talk, "ccctodaxo: Decompressing Scanline   0.");
  unsigned char* const* bands[3] = {image->image_ptr[0]->real_rows, image->image_ptr[1]->real_rows,
                                    image->image_ptr[2]->real_rows};
  for (uint32_t top = 0; top < rows; top += 4) {
    for (uint32_t left = 0; left < cols; left += 4) {
      unsigned char cell[4];
      if (!readExactly(stream, cell, 4)) {
        delete_Image(image);
        fprintf(stderr, "ccctodaxo: %s ends in the cells of rows %u to %u.\n", name, top, top + 3);
        return nullptr;
      }
      // Entries past the end of the table were not read and hold no defined colour, so a cell that
      // names one ends the decoding. With 256 entries every index is valid.
      if (cell[2] >= entries || cell[3] >= entries) {
        delete_Image(image);
        fprintf(stderr, "ccctodaxo: %s: the cell at row %u, column %u uses colour %d of a table of %d entries.\n", name,
                top, left, std::max(cell[2], cell[3]), entries);
        return nullptr;
      }
      // Pixel k lies in row k / 4 and column k % 4 of the cell: k = 6 is row 1, column 2.
      for (int k = 0; k < 16; ++k) {
        const bool one = (cell[k / 8] & (0x80u >> (k % 8))) != 0;
        const unsigned char* colour = table[cell[one ? 3 : 2]];
        for (int b = 0; b < 3; ++b) bands[b][top + k / 4][left + k % 4] = colour[b];
      }
    }
    progress(talk, "\b\b\b\b%3d.", static_cast<int>(top));
  }
  progress(talk, "\b\b\b\b%3d.", static_cast<int>(rows));
  progress(talk, "\nccctodaxo: Decompression Complete.\n\n");
  return image;
}

// --- write set-up dialogue ---------------------------------------------------------------------

int ccc_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "ccc_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  daxo::opening("\n%s: converting from %s %s format to Color Cell Compression format (CCC).\n", prefix, *imageP);
  fprintf(stderr, "%s: NOTE: in pictures from the camera archive the lowest 64 rows are\n", prefix);
  fprintf(stderr, "%s: not used; it is better to suppress these rows as not to bias the\n", prefix);
  fprintf(stderr, "%s: color selection.\n", prefix);
  const int lowerRows = daxo::askYesNo("%s: is this a picture from the camera archive (y/n)?", prefix);
  // A negative answer means the input ended, and the dialogue stops before anything is written.
  // Otherwise the answer serves directly as the lower-rows flag.
  if (lowerRows < 0) return daxo::endedEarly(prefix);
  long colours = 0;
  if (!daxo::askNumber(&colours, [&] {
        fprintf(stderr, "%s: ===========================================================\n", prefix);
        fprintf(stderr, "%s: quantize to how many colors (2 <-> 256)?", prefix);
      }))
    return daxo::endedEarly(prefix);
  fprintf(stderr, "\n");
  daxo::record(*imageP, CCC, RGB);
  // The number is not checked against the prompt's range here; daxotoccc limits it, so 1000
  // becomes 256. The writer's 0 for success turns into 1.
  return daxotoccc(*imageP, path, stream, daxo::clampToInt(colours), lowerRows, verbose) == 0 ? 1 : 0;
}

// --- format module -----------------------------------------------------------------------------

namespace {

Image* readCcc(const daxo::ReadRequest& r) { return ccctodaxo(r.name, r.stream, r.verbose); }

// Writes without asking: 254 colours and all rows kept. The writer's 0 or -1 becomes the 1 or 0
// this interface returns.
int writeCcc(Image* image, const daxo::WriteRequest& r) {
  return daxotoccc(image, r.path, r.stream, 254, 0, r.verbose) == 0 ? 1 : 0;
}

// The CCC writer makes its temporary files next to the path itself.
int setupCcc(Image** image, const daxo::WriteRequest& r) { return ccc_setup(image, r.path, r.stream, r.verbose); }

// CCC files have no magic number; on the standard input a first byte of 0 tells them.
using namespace std::string_view_literals;
// The sv suffix keeps the length of 1; converted from a plain C string, the lead would end at its
// zero byte and be empty.
constexpr daxo::MagicRule kCccStreamMagic[] = {{.order = 10, .lead = "\0"sv}};
constexpr const char* kCccExtensions[] = {"ccc"};
constexpr const char* kCccAliases[] = {"ccc"};

}  // namespace

namespace daxo {
// A const object at namespace scope is private to its source file by default; extern lets other
// files refer to it.
extern const FormatModule kCccFormat{.name = "CCC", .streamMagic = kCccStreamMagic, .extensions = kCccExtensions,
                                     .aliases = kCccAliases, .read = readCcc, .write = writeCcc,
                                     .setup = setupCcc, .support = 4};
}  // namespace daxo
