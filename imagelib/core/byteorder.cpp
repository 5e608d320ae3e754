// Stream readers and writers of big- and little-endian numbers.
#include "core/byteorder.h"

#include <cstring>

namespace daxo {

// Once a read has failed, ok_ keeps the stream from being read again. The whole buffer is zeroed,
// including bytes that did arrive, so be32() with three bytes left in the stream gives 0, not a
// partial number.
bool StreamReader::fill(unsigned char* buffer, size_t count) {
  if (ok_ && std::fread(buffer, 1, count, stream_) == count) return true;
  ok_ = false;
  std::memset(buffer, 0, count);
  return false;
}

uint8_t StreamReader::u8() {
  unsigned char b[1];
  fill(b, 1);
  return b[0];
}
uint16_t StreamReader::be16() {
  unsigned char b[2];
  fill(b, 2);
  return loadBE16(b);
}
uint16_t StreamReader::le16() {
  unsigned char b[2];
  fill(b, 2);
  return loadLE16(b);
}
uint32_t StreamReader::be32() {
  unsigned char b[4];
  fill(b, 4);
  return loadBE32(b);
}
uint32_t StreamReader::le32() {
  unsigned char b[4];
  fill(b, 4);
  return loadLE32(b);
}

bool StreamReader::bytes(void* destination, size_t count) {
  return fill(static_cast<unsigned char*>(destination), count);
}

// Reads and discards, so it also works on streams that can not seek. A count of 10000 takes steps
// of 4096, 4096 and 1808.
bool StreamReader::skip(uint64_t count) {
  unsigned char scratch[4096];
  while (ok_ && count > 0) {
    const size_t step = count < sizeof scratch ? static_cast<size_t>(count) : sizeof scratch;
    fill(scratch, step);
    count -= step;
  }
  return ok_;
}

void StreamWriter::bytes(const void* source, size_t count) {
  // After a failure nothing more is written, and a count of 0 touches neither source nor the
  // stream.
  if (ok_ && count > 0 && std::fwrite(source, 1, count, stream_) != count) ok_ = false;
}
void StreamWriter::u8(uint8_t v) { bytes(&v, 1); }
void StreamWriter::be16(uint16_t v) {
  unsigned char b[2];
  storeBE16(b, v);
  bytes(b, 2);
}
void StreamWriter::le16(uint16_t v) {
  unsigned char b[2];
  storeLE16(b, v);
  bytes(b, 2);
}
void StreamWriter::be32(uint32_t v) {
  unsigned char b[4];
  storeBE32(b, v);
  bytes(b, 4);
}
void StreamWriter::le32(uint32_t v) {
  unsigned char b[4];
  storeLE32(b, v);
  bytes(b, 4);
}

}  // namespace daxo
