// Bit streams for the run-length, dictionary and codec streams: codes of 1 to 32 bits packed
// into bytes most-significant-bit first (the codec streams); the writer also packs them
// least-significant-bit first (GIF's LZW codes, which the GIF reader unpacks itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace daxo {

enum class BitOrder {
  MsbFirst,  // the first bit of a code goes to the highest free bit of the byte
  LsbFirst,  // the first bit goes to the lowest free bit; a code's low bits come first
};

// Where the bytes of a bit stream come from: next returns 0..255, or -1 at the end.
struct ByteSource {
  int (*next)(void* context);
  void* context;
  static ByteSource of(FILE* stream);
};

// Where the bytes of a bit stream go: put returns false when the byte could not be written.
struct ByteSink {
  bool (*put)(void* context, unsigned char byte);
  void* context;
  static ByteSink of(FILE* stream);
};

// Reads codes most-significant-bit first.
class BitReader {
 public:
  explicit BitReader(ByteSource source) : source_(source) {}
  // Reads a code of count bits (1 to 32). False when the source ended before the code was
  // complete; the missing bits are then 0.
  bool get(int count, uint32_t* code);
  // Drops the bits left of the current byte.
  void align() { held_ = 0; filled_ = 0; }
  // Bytes taken from the source so far.
  uint64_t bytesTaken() const { return taken_; }

 private:
  ByteSource source_;
  uint64_t held_ = 0;  // bits not yet handed out
  int filled_ = 0;     // how many
  uint64_t taken_ = 0;
};

class BitWriter {
 public:
  BitWriter(ByteSink sink, BitOrder order) : sink_(sink), order_(order) {}
  // Appends the low count bits (1 to 32) of code.
  void put(uint32_t code, int count);
  // Writes out a partial last byte, padded with 0 bits.
  void flush();
  // False once the sink refused a byte.
  bool ok() const { return ok_; }
  uint64_t bytesWritten() const { return written_; }

 private:
  void emit(unsigned char byte);
  ByteSink sink_;
  BitOrder order_;
  uint64_t held_ = 0;
  int filled_ = 0;
  bool ok_ = true;
  uint64_t written_ = 0;
};

}  // namespace daxo
