// The checks that every reader makes against the pixel limit and the file's size.
#include "core/limits.h"

#include <sys/stat.h>

#include <limits>

#include "core/messages.h"
#include "core/pixel_limit.h"

namespace daxo {

bool multiplyChecked(uint64_t a, uint64_t b, uint64_t* product) {
  return !__builtin_mul_overflow(a, b, product);
}

bool multiplyChecked(uint64_t a, uint64_t b, uint64_t c, uint64_t* product) {
  uint64_t ab;
  return multiplyChecked(a, b, &ab) && multiplyChecked(ab, c, product);
}

bool checkRaster(const char* who, const char* name, uint64_t rows, uint64_t cols, uint64_t bands,
                 uint64_t elementSize, size_t* bytes) {
  if (name == nullptr) name = "";
  if (rows == 0 || cols == 0 || bands == 0) {
    reportError_DAXO(who, "'%s' has no pixels (%llu rows, %llu columns, %llu bands); not read\n", name,
                     static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols),
                     static_cast<unsigned long long>(bands));
    return false;
  }
  uint64_t samples = 0;
  if (!multiplyChecked(rows, cols, bands, &samples) || samples > pixelLimit_DAXO()) {
    reportError_DAXO(who,
                     "'%s' announces %llu rows x %llu columns x %llu bands, above the limit of %llu "
                     "samples; not read\n",
                     name, static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols),
                     static_cast<unsigned long long>(bands), static_cast<unsigned long long>(pixelLimit_DAXO()));
    return false;
  }
  uint64_t total = 0;
  if (!multiplyChecked(samples, elementSize, &total) || total > std::numeric_limits<size_t>::max() / 2) {
    reportError_DAXO(who, "'%s': %llu samples of %llu bytes do not fit in memory; not read\n", name,
                     static_cast<unsigned long long>(samples), static_cast<unsigned long long>(elementSize));
    return false;
  }
  if (bytes != nullptr) *bytes = static_cast<size_t>(total);
  return true;
}

long long bytesLeft(FILE* stream) {
  struct stat status;
  if (stream == nullptr || fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  const long position = std::ftell(stream);
  if (position < 0) return -1;
  return static_cast<long long>(status.st_size) - position;
}

bool fileHolds(const char* who, const char* name, FILE* stream, uint64_t needed) {
  const long long left = bytesLeft(stream);
  if (left < 0 || static_cast<uint64_t>(left) >= needed) return true;
  reportError_DAXO(who, "'%s' ends too soon: its header announces %llu bytes of data, the file has %lld\n",
                   name != nullptr ? name : "", static_cast<unsigned long long>(needed), left);
  return false;
}

}  // namespace daxo
