// The row sources of the formats whose rows stream (what daxoconv reads when it converts a row
// at a time): the input is written to a file, opened as a row source and read to its last row;
// the harness checks that nothing stays open, also when a reader ended the program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/rows.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialise("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::writeInput(data, size);
  const fuzz::OpenDescriptors before;
  // Plain memory: a reader's end of the program jumps past destructors.
  static std::vector<unsigned char> row;
  fuzz::intercepted([&] {
    std::unique_ptr<daxo::RowSource> source = daxo::openRowSource(path, 0);
    if (source == nullptr) return;
    const daxo::RowShape shape = source->shape();
    if (shape.rows == 0 || shape.cols == 0 || (shape.bands != 1 && shape.bands != 3)) {
      fuzz::report("row source: shape %u x %u x %u\n", shape.rows, shape.cols, shape.bands);
      __builtin_trap();
    }
    row.resize(shape.rowBytes());
    for (uint32_t r = 0; r < shape.rows; ++r)
      if (!source->read(row.data())) break;
  });
  before.check("row source");
  return 0;
}
