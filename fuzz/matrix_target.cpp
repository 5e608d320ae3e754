// The single-matrix reader: each input is a file read with read_Matrix into a record of the
// target's; what comes back is walked whole and freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "daxo_internal.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialise("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::writeInput(data, size);
  const fuzz::OpenDescriptors before;
  Matrix matrix{};
  if (read_Matrix(&matrix, path) == 1) {
    Matrix* band = &matrix;
    const Image view{ZUM, GRAY_SCALE, 1, &band, nullptr};
    fuzz::checkImage(&view, "read_Matrix");
    std::free(matrix.real_rows[0]);
    std::free(matrix.real_rows);
  }
  before.check("read_Matrix");
  return 0;
}
