// Byte order of the numbers in file headers and streams: loads and stores on buffers, and a
// reader and a writer on stdio streams that remember whether every transfer succeeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace daxo {

inline uint16_t loadBE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint16_t loadLE16(const unsigned char* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
inline uint32_t loadBE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint32_t loadLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}
inline void storeBE16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void storeLE16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void storeBE32(unsigned char* p, uint32_t v) {
  storeBE16(p, static_cast<uint16_t>(v >> 16));
  storeBE16(p + 2, static_cast<uint16_t>(v));
}
inline void storeLE32(unsigned char* p, uint32_t v) {
  storeLE16(p, static_cast<uint16_t>(v));
  storeLE16(p + 2, static_cast<uint16_t>(v >> 16));
}

// A code built from the bytes of a stream as they arrive, first byte most significant: the
// code of "P5" is 0x5035. Only the last four bytes are kept.
inline uint32_t shiftInByte(uint32_t code, unsigned char byte) { return code << 8 | byte; }

// Reads numbers from a stream. A short read makes the value 0 and the reader failed for good;
// callers check ok() once after a group of reads.
class StreamReader {
 public:
  explicit StreamReader(FILE* stream) : stream_(stream) {}
  uint8_t u8();
  uint16_t be16();
  uint16_t le16();
  uint32_t be32();
  uint32_t le32();
  // Reads count bytes into destination; false (and failed) on a short read.
  bool bytes(void* destination, size_t count);
  // Skips count bytes; false (and failed) when the stream ends first.
  bool skip(uint64_t count);
  bool ok() const { return ok_; }
  FILE* stream() const { return stream_; }

 private:
  bool fill(unsigned char* buffer, size_t count);
  FILE* stream_;
  bool ok_ = true;
};

// Writes numbers to a stream; ok() is false once any write failed.
class StreamWriter {
 public:
  explicit StreamWriter(FILE* stream) : stream_(stream) {}
  void u8(uint8_t v);
  void be16(uint16_t v);
  void le16(uint16_t v);
  void be32(uint32_t v);
  void le32(uint32_t v);
  void bytes(const void* source, size_t count);
  bool ok() const { return ok_; }
  FILE* stream() const { return stream_; }

 private:
  FILE* stream_;
  bool ok_ = true;
};

}  // namespace daxo
