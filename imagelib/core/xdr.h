// XDR streams over stdio: the encoding of ZUM files and single-matrix files. Every item is
// big-endian and a multiple of four bytes: 8-, 16- and 32-bit numbers and enums take one 32-bit
// item (narrower values sign- or zero-extended on the way out, cut to their width on the way
// in), floats and doubles their IEEE bits in four and eight bytes, opaque data a count, the
// bytes and zero bytes up to a multiple of four.
// The stream reads and writes the stdio stream directly, item by item (arrays in blocks), so
// that after a decoding the stdio stream stands right after the last item read.
#pragma once

#include <cstdint>
#include <cstdio>

namespace daxo {

enum class XdrDirection { Encode, Decode };

class XdrStream {
 public:
  XdrStream(FILE* file, XdrDirection direction) : file_(file), direction_(direction) {}
  bool decoding() const { return direction_ == XdrDirection::Decode; }
  FILE* file() const { return file_; }

  // Each filter encodes *value or decodes into it; false when the stdio stream failed or ended.
  bool u32(uint32_t* value);
  bool i32(int32_t* value);
  bool enumeration(int* value);
  bool u8(unsigned char* value);  // decoding keeps the low 8 bits of the item
  bool i16(int16_t* value);       // decoding keeps the low 16 bits of the item
  bool f32(float* value);
  bool f64(double* value);

  // Counted opaque data: the count, the bytes, zero bytes up to a multiple of four. Decoding
  // reads the count into *count and fails above limit before it reads the bytes into data,
  // which must hold limit bytes; padding bytes are skipped whatever they hold.
  bool bytes(unsigned char* data, uint32_t* count, uint32_t limit);

  // count items without a count of their own, from or into values.
  bool i16s(int16_t* values, uint32_t count);
  bool i32s(int32_t* values, uint32_t count);
  bool f32s(float* values, uint32_t count);
  bool f64s(double* values, uint32_t count);

  // Encoding: flushes the stdio stream; true when everything written so far went out.
  bool flush();

 private:
  bool put(const unsigned char* data, size_t count);
  bool get(unsigned char* data, size_t count);
  template <typename T, size_t ItemBytes>
  bool items(T* values, uint32_t count);

  FILE* file_;
  XdrDirection direction_;
};

}  // namespace daxo
