// The bit reader, and bit writers in both bit orders.
#include "core/bitio.h"

namespace daxo {

namespace {
int nextFromStream(void* context) { return std::getc(static_cast<FILE*>(context)); }
bool putToStream(void* context, unsigned char byte) { return std::putc(byte, static_cast<FILE*>(context)) != EOF; }
}  // namespace

ByteSource ByteSource::of(FILE* stream) { return ByteSource{nextFromStream, stream}; }
ByteSink ByteSink::of(FILE* stream) { return ByteSink{putToStream, stream}; }

// Fewer than 8 bits remain between calls, so even a 32-bit code fits easily in held_. A first
// 9-bit code takes two bytes and leaves 7 bits for the next call.
bool BitReader::get(int count, uint32_t* code) {
  bool complete = true;
  while (filled_ < count) {
    // Once the source has ended it is not asked again; zero bytes fill up the code without
    // counting as taken.
    int byte = complete ? source_.next(source_.context) : -1;
    if (byte < 0) {
      complete = false;
      byte = 0;
    } else {
      ++taken_;
    }
    held_ = held_ << 8 | static_cast<uint64_t>(byte);
    filled_ += 8;
  }
  const uint64_t mask = (uint64_t{1} << count) - 1;
  *code = static_cast<uint32_t>(held_ >> (filled_ - count) & mask);
  filled_ -= count;
  held_ &= (uint64_t{1} << filled_) - 1;
  // Discards leftover padding so that it cannot enter a later code.
  if (!complete) align();
  return complete;
}

// After the first refused byte all later ones are dropped, so written_ counts only accepted bytes.
void BitWriter::emit(unsigned char byte) {
  if (!ok_) return;
  if (sink_.put(sink_.context, byte)) ++written_;
  else ok_ = false;
}

void BitWriter::put(uint32_t code, int count) {
  const uint64_t bits = code & ((uint64_t{1} << count) - 1);
  if (order_ == BitOrder::MsbFirst) {
    held_ = held_ << count | bits;
    filled_ += count;
    while (filled_ >= 8) {
      filled_ -= 8;
      // The cast keeps the 8 bits due now; bits already written sit above them.
      emit(static_cast<unsigned char>(held_ >> filled_));
    }
    held_ &= (uint64_t{1} << filled_) - 1;
  } else {
    held_ |= bits << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      emit(static_cast<unsigned char>(held_));
      held_ >>= 8;
      filled_ -= 8;
    }
  }
}

void BitWriter::flush() {
  if (filled_ == 0) return;
  // Three pending bits move up by 5, leaving zeros below.
  if (order_ == BitOrder::MsbFirst) emit(static_cast<unsigned char>(held_ << (8 - filled_)));
  else emit(static_cast<unsigned char>(held_));
  held_ = 0;
  filled_ = 0;
}

}  // namespace daxo
