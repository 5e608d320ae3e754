// XDR items over stdio streams.
#include "core/xdr.h"

#include <cstring>
#include <type_traits>

#include "core/byteorder.h"

namespace daxo {
namespace {

// The bits of one value as its item holds them, and back.
template <typename T>
uint64_t itemBits(T value) {
  // memcpy takes over the bit pattern without converting the number: 1.0f becomes 0x3F800000.
  if constexpr (std::is_same_v<T, float>) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  } else if constexpr (std::is_same_v<T, double>) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  } else {
    // Integers are sign-extended to the item's 32 bits.
    return static_cast<uint32_t>(static_cast<int32_t>(value));
  }
}

// Undoes itemBits. A 16-bit -2 travels as 0xFFFFFFFE, and its low half 0xFFFE is -2 again.
template <typename T>
T valueOfBits(uint64_t bits) {
  if constexpr (std::is_same_v<T, float>) {
    const uint32_t narrow = static_cast<uint32_t>(bits);
    float value;
    std::memcpy(&value, &narrow, sizeof value);
    return value;
  } else if constexpr (std::is_same_v<T, double>) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  } else {
    return static_cast<T>(static_cast<uint32_t>(bits));  // the low bits of the item
  }
}

// An eight-byte item goes out with its high word first, so the whole item is big-endian.
template <size_t ItemBytes>
void storeItem(unsigned char* p, uint64_t bits) {
  if constexpr (ItemBytes == 8) {
    storeBE32(p, static_cast<uint32_t>(bits >> 32));
    storeBE32(p + 4, static_cast<uint32_t>(bits));
  } else {
    storeBE32(p, static_cast<uint32_t>(bits));
  }
}

template <size_t ItemBytes>
uint64_t loadItem(const unsigned char* p) {
  // The first word is widened before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  if constexpr (ItemBytes == 8) return uint64_t{loadBE32(p)} << 32 | loadBE32(p + 4);
  return loadBE32(p);
}

}  // namespace

// A count of 0 succeeds, which bytes() relies on when no padding is due.
bool XdrStream::put(const unsigned char* data, size_t count) {
  return std::fwrite(data, 1, count, file_) == count;
}

bool XdrStream::get(unsigned char* data, size_t count) {
  return std::fread(data, 1, count, file_) == count;
}

// Works through a buffer of 8192 bytes, 2048 four-byte or 1024 eight-byte items: 5000 floats go as
// 2048, 2048 and 904. When a read fails, the values of earlier blocks are already stored. A count
// of 0 returns true without touching the stream.
template <typename T, size_t ItemBytes>
bool XdrStream::items(T* values, uint32_t count) {
  unsigned char block[8192];
  constexpr uint32_t kPerBlock = sizeof block / ItemBytes;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < kPerBlock ? count - done : kPerBlock;
    if (decoding()) {
      if (!get(block, size_t{n} * ItemBytes)) return false;
      for (uint32_t i = 0; i < n; ++i) values[done + i] = valueOfBits<T>(loadItem<ItemBytes>(block + i * ItemBytes));
    } else {
      for (uint32_t i = 0; i < n; ++i) storeItem<ItemBytes>(block + i * ItemBytes, itemBits(values[done + i]));
      if (!put(block, size_t{n} * ItemBytes)) return false;
    }
    done += n;
  }
  return true;
}

bool XdrStream::u32(uint32_t* value) { return items<uint32_t, 4>(value, 1); }
bool XdrStream::i32(int32_t* value) { return items<int32_t, 4>(value, 1); }
bool XdrStream::i16(int16_t* value) { return items<int16_t, 4>(value, 1); }
bool XdrStream::f32(float* value) { return items<float, 4>(value, 1); }
bool XdrStream::f64(double* value) { return items<double, 8>(value, 1); }

// Decodes into a local item, so *value keeps its old content when the read fails.
bool XdrStream::enumeration(int* value) {
  int32_t item = *value;
  if (!i32(&item)) return false;
  *value = item;
  return true;
}

// The value is widened unsigned, so 200 is written as 00 00 00 C8.
bool XdrStream::u8(unsigned char* value) {
  uint32_t item = *value;
  if (!u32(&item)) return false;
  *value = static_cast<unsigned char>(item);
  return true;
}

bool XdrStream::bytes(unsigned char* data, uint32_t* count, uint32_t limit) {
  if (!u32(count) || *count > limit) return false;
  static constexpr unsigned char kZeros[4] = {};
  unsigned char padding[4];
  // The outer remainder turns a pad of 4 into 0: 5 bytes need 3 more, 8 bytes need none.
  const size_t pad = (4 - *count % 4) % 4;
  if (decoding()) return get(data, *count) && get(padding, pad);
  return put(data, *count) && put(kZeros, pad);
}

// Each 16-bit value fills a whole item, so count values take 4 * count bytes in the stream.
bool XdrStream::i16s(int16_t* values, uint32_t count) { return items<int16_t, 4>(values, count); }
bool XdrStream::i32s(int32_t* values, uint32_t count) { return items<int32_t, 4>(values, count); }
bool XdrStream::f32s(float* values, uint32_t count) { return items<float, 4>(values, count); }
bool XdrStream::f64s(double* values, uint32_t count) { return items<double, 8>(values, count); }

// ferror also catches a write that failed before this flush.
bool XdrStream::flush() { return decoding() || (std::fflush(file_) == 0 && !std::ferror(file_)); }

}  // namespace daxo
