// ZUM files read, written again and read back: each input that reads must come back the same,
// band for band and history entry for entry, after its history was printed and copied.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "daxo_internal.h"
#include "harness.h"

namespace {

[[noreturn]] void mismatch(const char* what) {
  fuzz::report("fuzz harness: a ZUM file written again reads back with another %s\n", what);
  std::abort();
}

size_t blockBytes(const Matrix* m) {
  return size_t{m->rows} * m->cols * dataTypeSize(m->data_type) * (1 + m->data_format);
}

void compare(const Image* a, const Image* b) {
  if (a->color_space != b->color_space || a->bands != b->bands) mismatch("header");
  for (uint32_t k = 0; k < a->bands; ++k) {
    const Matrix* x = a->image_ptr[k];
    const Matrix* y = b->image_ptr[k];
    if (x->rows != y->rows || x->cols != y->cols || x->data_type != y->data_type || x->data_format != y->data_format ||
        std::memcmp(x->real_rows[0], y->real_rows[0], blockBytes(x)) != 0)
      mismatch("band");
  }
  const HistoryEntry* e = a->history;
  const HistoryEntry* f = b->history;
  for (; e != nullptr && f != nullptr; e = e->next, f = f->next) {
    if (e->program_id != f->program_id || e->packet->value_count != f->packet->value_count) mismatch("history entry");
    for (uint32_t i = 0; i < e->packet->value_count; ++i)
      if (e->packet->value_types[i] != f->packet->value_types[i] ||
          std::memcmp(e->packet->values[i], f->packet->values[i], dataTypeSize(e->packet->value_types[i])) != 0)
        mismatch("history value");
  }
  if (e != nullptr || f != nullptr) mismatch("history length");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialise(".zum");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::writeInput(data, size);
  const fuzz::OpenDescriptors before;
  // The ZUM reader itself, whatever the input's first bytes say; a codec's decoder may end the
  // program, which comes back here.
  Image* image = nullptr;
  FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) std::abort();
  fuzz::intercepted([&] { image = zumtodaxo(path, stream, 0); });
  std::fclose(stream);
  if (image == nullptr) {
    before.check("zumtodaxo");
    return 0;
  }
  fuzz::checkImage(image, "zumtodaxo");
  history_show(image);
  Image* copy = duplicate_Image(image);
  if (copy == nullptr) std::abort();
  compare(image, copy);
  delete_Image(copy);

  char* buffer = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&buffer, &length);
  // What reads must write again, unless it came from a codec stream (whose picture may be beyond
  // a file's limits) or claims a codec's number.
  const int written = daxotozum(image, "again", out, 1, 0, 0);
  std::fclose(out);
  if (written == 1) {
    FILE* in = fmemopen(buffer, length, "rb");
    Image* again = zumtodaxo("again", in, 0);
    std::fclose(in);
    if (again == nullptr) mismatch("result: it does not read");
    compare(image, again);
    delete_Image(again);
  } else if (!isCodecFormat_DAXO(image->image_format)) {
    mismatch("result: it can not be written");
  }
  std::free(buffer);
  delete_Image(image);
  before.check("the ZUM round trip");
  return 0;
}
