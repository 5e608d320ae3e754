// The sample range the last reader recorded, for the one picture it returned. Band 0's size is
// kept with the pointer, so that a picture made later at the same address is not taken for it.
#include "formats/sample_range.h"

#include <cstdint>

namespace {

struct Recorded {
  const Image* image = nullptr;
  uint32_t rows = 0;
  uint32_t cols = 0;
  int maxval = 0;
};
Recorded recorded;

bool sizeOf(const Image* image, uint32_t* rows, uint32_t* cols) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr)
    return false;
  *rows = image->image_ptr[0]->rows;
  *cols = image->image_ptr[0]->cols;
  return true;
}

}  // namespace

void noteSampleMax_DAXO(const Image* image, int maxval) {
  recorded = Recorded{};
  if (maxval > 0 && sizeOf(image, &recorded.rows, &recorded.cols)) {
    recorded.image = image;
    recorded.maxval = maxval;
  }
}

int sampleMax_DAXO(const Image* image) {
  uint32_t rows = 0;
  uint32_t cols = 0;
  if (image == nullptr || image != recorded.image || !sizeOf(image, &rows, &cols)) return 0;
  return rows == recorded.rows && cols == recorded.cols ? recorded.maxval : 0;
}
