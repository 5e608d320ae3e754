// The Walsh and Hadamard block transforms: the fast butterfly along every B-value segment of
// the rows of each band and then of its columns, the sequency reordering for the Walsh kinds,
// and the division by B * B for the forward kinds.
#include <cstdio>

#include "core/history.h"
#include "core/messages.h"
#include "core/elements.h"
#include "transforms/transforms.h"

namespace {

using daxo::Scratch;

constexpr const char* kName = "walshHadamard_Image";

// History identities of the kinds 0..3.
constexpr int32_t kKindIdentity[4] = {HIST_IWALSH, HIST_WALSH, HIST_IHADAMARD, HIST_HADAMARD};

bool isWalsh(int kind) { return kind == WHT_INVERSE_WALSH || kind == WHT_FORWARD_WALSH; }
bool isForward(int kind) { return kind == WHT_FORWARD_WALSH || kind == WHT_FORWARD_HADAMARD; }

// Sequency order: out[m] = in[order[m]]. order[0] = 0; with n = 1 and s = B/2, B/4, ..., 1 the
// next n entries are s + order[n-1], ..., s + order[0], after which n doubles.
void sequencyOrder(int B, int* order) {
  order[0] = 0;
  int n = 1;
  for (int s = B / 2; s >= 1; s /= 2, n *= 2)
    for (int k = 0; k < n; ++k) order[n + k] = s + order[n - 1 - k];
}

// The butterfly on one segment of B values, then the reordering when order is given.
void transformSegment(double* values, int B, const int* order, double* reordered) {
  for (int h = 1; h < B; h *= 2)
    for (int j = 0; j < B; j += 2 * h)
      for (int i = j; i < j + h; ++i) {
        const double a = values[i], b = values[i + h];
        values[i] = a + b;
        values[i + h] = a - b;
      }
  if (order == nullptr) return;
  for (int m = 0; m < B; ++m) reordered[m] = values[order[m]];
  for (int m = 0; m < B; ++m) values[m] = reordered[m];
}

}  // namespace

Image* walshHadamard_Image(Image* image, int kind, int B) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr) {
    reportError_DAXO(kName, "NULL pointer passed.\n");
    return nullptr;
  }
  if (kind < WHT_INVERSE_WALSH || kind > WHT_FORWARD_HADAMARD) {
    reportError_DAXO(kName,
                     "unknown kind %d (0 inverse Walsh, 1 Walsh, 2 inverse Hadamard, 3 Hadamard); image "
                     "unchanged\n",
                     kind);
    return nullptr;
  }
  if (!daxo::isPowerOfTwo(B)) {
    reportError_DAXO(kName, "block size %d is not a power of two; image unchanged\n", B);
    return nullptr;
  }
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows, cols = band0->cols;
  if (rows % static_cast<uint32_t>(B) != 0 || cols % static_cast<uint32_t>(B) != 0) {
    reportError_DAXO(kName, "%u x %u image is not a whole number of %d x %d blocks; image unchanged\n", rows, cols, B,
                     B);
    return nullptr;
  }
  // Everything the transform needs is allocated before the image is touched.
  Scratch<int> order(static_cast<size_t>(B));
  Scratch<double> segment(static_cast<size_t>(B)), reordered(static_cast<size_t>(B));
  if (!order.ok() || !segment.ok() || !reordered.ok()) {
    reportError_DAXO(kName, "not enough memory for a %d-value segment; image unchanged\n", B);
    return nullptr;
  }
  if (band0->data_type < DAXO_FLOAT && cast_Image(image, DAXO_FLOAT) == 0) {
    reportError_DAXO(kName, "not enough memory to convert the bands to DAXO_FLOAT; image unchanged\n");
    return nullptr;
  }
  sequencyOrder(B, order.get());
  const int* reorder = isWalsh(kind) ? order.get() : nullptr;
  const double scale = isForward(kind) ? 1.0 / (static_cast<double>(B) * B) : 1.0;

  for (uint32_t k = 0; k < image->bands; ++k) {
    std::printf("Calculating the WHT for spectral band #%d\n", static_cast<int>(k + 1));
    Matrix* band = image->image_ptr[k];
    // Rows, then columns (the row pass run on the transposed band).
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c0 = 0; c0 < cols; c0 += static_cast<uint32_t>(B)) {
        const size_t at = static_cast<size_t>(r) * cols + c0;
        for (int i = 0; i < B; ++i) segment[i] = daxo::loadElement(band, 0, at + i);
        transformSegment(segment.get(), B, reorder, reordered.get());
        for (int i = 0; i < B; ++i) daxo::storeElement(band, 0, at + i, segment[i]);
      }
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t r0 = 0; r0 < rows; r0 += static_cast<uint32_t>(B)) {
        for (int i = 0; i < B; ++i) segment[i] = daxo::loadElement(band, 0, (static_cast<size_t>(r0) + i) * cols + c);
        transformSegment(segment.get(), B, reorder, reordered.get());
        for (int i = 0; i < B; ++i)
          daxo::storeElement(band, 0, (static_cast<size_t>(r0) + i) * cols + c, segment[i] * scale);
      }
  }
  std::fflush(stdout);

  const DataType types[1] = {DAXO_INTEGER};
  const int32_t blockSize = B;
  const void* values[1] = {&blockSize};
  HistoryEntry* entry = history_newEntry(kKindIdentity[kind], 1, types, values);
  if (entry == nullptr)
    std::fprintf(stderr, "Error allocating history structure\n");
  else
    history_add(image, entry);
  return image;
}
