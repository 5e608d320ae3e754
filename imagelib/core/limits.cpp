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

// The short circuit keeps a wrapped a x b from being multiplied by c. An overflowing a x b fails
// even when c is 0, and after a false return *product holds no usable value.
bool multiplyChecked(uint64_t a, uint64_t b, uint64_t c, uint64_t* product) {
  uint64_t ab;
  return multiplyChecked(a, b, &ab) && multiplyChecked(ab, c, product);
}

bool checkRaster(const char* who, const char* name, uint64_t rows, uint64_t cols, uint64_t bands,
                 uint64_t elementSize, size_t* bytes) {
  // Passing a null pointer for %s is undefined, so a missing name is reported as an empty one.
  if (name == nullptr) name = "";
  if (rows == 0 || cols == 0 || bands == 0) {
    reportError_DAXO(who, "'%s' has no pixels (%llu rows, %llu columns, %llu bands); not read\n", name,
                     static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols),
                     static_cast<unsigned long long>(bands));
    return false;
  }
  uint64_t samples = 0;
  // An overflowing product counts as above the limit. The message therefore prints the three
  // dimensions and not samples, which may have wrapped.
  if (!multiplyChecked(rows, cols, bands, &samples) || samples > pixelLimit_DAXO()) {
    reportError_DAXO(who,
                     "'%s' announces %llu rows x %llu columns x %llu bands, above the limit of %llu "
                     "samples; not read\n",
                     name, static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols),
                     static_cast<unsigned long long>(bands), static_cast<unsigned long long>(pixelLimit_DAXO()));
    return false;
  }
  uint64_t total = 0;
  // Half of the size_t range is the ceiling, so an accepted total also fits the signed type of the
  // same width, such as a pointer difference.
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
  // Only a regular file has a size that bounds what can still be read; for anything else -1 tells
  // the checks below to let the picture through.
  if (stream == nullptr || fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  const long position = std::ftell(stream);
  if (position < 0) return -1;
  return static_cast<long long>(status.st_size) - position;
}

bool fileHolds(const char* who, const char* name, FILE* stream, uint64_t needed) {
  const long long left = bytesLeft(stream);
  // The sign test must come first: -1 cast to unsigned would be a huge count.
  if (left < 0 || static_cast<uint64_t>(left) >= needed) return true;
  reportError_DAXO(who, "'%s' ends too soon: its header announces %llu bytes of data, the file has %lld\n",
                   name != nullptr ? name : "", static_cast<unsigned long long>(needed), left);
  return false;
}

bool holdsHalf(const char* who, const char* name, long long held, uint64_t claimed) {
  // claimed - claimed / 2 is the half rounded up, without the overflow that doubling held could
  // cause: a claim of 5 bytes needs 3, a claim of 1 needs 1.
  if (held < 0 || static_cast<uint64_t>(held) >= claimed - claimed / 2) return true;
  reportError_DAXO(who, "'%s' is truncated: its header announces %llu bytes of picture data, the file holds %lld; not read\n",
                   name != nullptr ? name : "", static_cast<unsigned long long>(claimed), held);
  return false;
}

bool holdsHalf(const char* who, const char* name, FILE* stream, uint64_t claimed, uint64_t skipped) {
  const long long left = bytesLeft(stream);
  if (left < 0) return true;
  // When the skipped part reaches or passes the end, held becomes 0 and not a negative number,
  // which the overload would take for "can not tell" and accept.
  const long long held = static_cast<uint64_t>(left) > skipped ? left - static_cast<long long>(skipped) : 0;
  return holdsHalf(who, name, held, claimed);
}

bool canProduce(const char* who, const char* name, long long held, uint64_t samples, double perByte) {
  // Room for the smallest pictures whatever their coding: a few thousand samples.
  constexpr double kAllowance = 65536;
  // The sum is made in double, so a large held count can not wrap. With 100 bytes at 8 samples
  // each, up to 800 + 65536 = 66336 samples pass.
  if (held < 0 || static_cast<double>(held) * perByte + kAllowance >= static_cast<double>(samples)) return true;
  reportError_DAXO(who, "'%s' is truncated: %lld bytes of coded data can not make the %llu samples its header "
                   "announces; not read\n",
                   name != nullptr ? name : "", held, static_cast<unsigned long long>(samples));
  return false;
}

bool canProduce(const char* who, const char* name, FILE* stream, uint64_t samples, double perByte) {
  return canProduce(who, name, bytesLeft(stream), samples, perByte);
}

// Computes the bound for a stream that never clears its table, since a clear would set the string
// length back to 1. For 3 bytes and a minimum code size of 8, two 9-bit codes fit in the 24 bits
// and give 1 + 2 = 3.
uint64_t lzwLargestOutput(uint64_t bytes, unsigned minimumCodeSize) {
  constexpr uint64_t kTableSize = 4096;
  if (minimumCodeSize < 1) minimumCodeSize = 1;
  // The clamp to 1..11 keeps the first code width within 2..12 bits and firstFree below the table
  // size.
  if (minimumCodeSize > 11) minimumCodeSize = 11;
  uint64_t bits = bytes * 8;
  // The first free code follows the 2^minimumCodeSize single values and two reserved codes: 258
  // for a size of 8.
  const uint64_t firstFree = (uint64_t{1} << minimumCodeSize) + 2;
  uint64_t width = minimumCodeSize + 1, next = firstFree, length = 1, total = 0;
  // While the table grows, code i since the clear gives at most i + 1 bytes.
  while (next < kTableSize && bits >= width) {
    bits -= width;
    total += length;
    ++length;
    ++next;
    // Codes widen as soon as the next free code needs another bit, from 9 to 10 bits when next
    // reaches 512, and stay at 12 once there.
    if (next >= (uint64_t{1} << width) && width < 12) ++width;
  }
  // A full table: every further 12-bit code gives at most the longest string.
  return total + (bits / 12) * length;
}

bool canProduceLzw(const char* who, const char* name, FILE* stream, uint64_t pixels, unsigned minimumCodeSize) {
  const long long left = bytesLeft(stream);
  // The extra 64 pixels are slack for tiny pictures, so even an empty remainder passes for up to
  // 64 pixels.
  if (left < 0 || lzwLargestOutput(static_cast<uint64_t>(left), minimumCodeSize) + 64 >= pixels) return true;
  reportError_DAXO(who, "'%s' is truncated: %lld bytes of LZW codes can not make the %llu pixels its header "
                   "announces; not read\n",
                   name != nullptr ? name : "", left, static_cast<unsigned long long>(pixels));
  return false;
}

void reportShortData(const char* who, const char* name, uint64_t got, uint64_t wanted) {
  reportError_DAXO(who, "'%s' ends after %llu of %llu bytes of picture data; the rest is 0\n", name != nullptr ? name : "",
                   static_cast<unsigned long long>(got), static_cast<unsigned long long>(wanted));
}

bool withinPixelLimit(const char* who, uint64_t rows, uint64_t cols, uint64_t bands) {
  uint64_t samples = 0;
  // Unlike checkRaster, this accepts a dimension of 0 as 0 samples, provided rows x cols itself
  // does not overflow.
  if (multiplyChecked(rows, cols, bands, &samples) && samples <= pixelLimit_DAXO()) return true;
  reportError_DAXO(who, "a picture of %llu rows x %llu columns x %llu bands is above the limit of %llu samples\n",
                   static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols),
                   static_cast<unsigned long long>(bands), static_cast<unsigned long long>(pixelLimit_DAXO()));
  return false;
}

}  // namespace daxo
