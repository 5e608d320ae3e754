// Bit streams in both orders: the bytes a sequence of codes packs into, and codes read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/bitio.h"

namespace {

using daxo::BitOrder;
using daxo::BitReader;
using daxo::BitWriter;
using daxo::ByteSink;
using daxo::ByteSource;
using Bytes = std::vector<unsigned char>;

// Packs codes into bytes and reads them back through small callbacks, so the bit streams run on
// vectors as well as on stdio files. A sink callback takes one byte and returns whether it was
// accepted; a source callback returns the next byte or -1 at the end. The tests compare exact
// bytes for both bit orders, but codes are read back only most significant bit first. A writer
// must be flushed before its output is complete, since a partial byte is held until then.
bool putToVector(void* context, unsigned char byte) {
  static_cast<Bytes*>(context)->push_back(byte);
  return true;
}
// Accepts the first byte and refuses all later ones: the counter is compared with 0 before it is
// incremented.
bool refuseAfterOne(void* context, unsigned char) { return (*static_cast<int*>(context))++ == 0; }

// Read position over a vector it does not own, so the vector has to outlive the reader.
struct Memory {
  const Bytes* bytes;
  size_t next = 0;
};
int nextFromMemory(void* context) {
  auto* m = static_cast<Memory*>(context);
  return m->next < m->bytes->size() ? (*m->bytes)[m->next++] : -1;
}

struct Code {
  uint32_t value;
  int bits;
};

// Returns the bytes the codes occupy in the given order, including a zero-padded last byte. It
// uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
Bytes pack(BitOrder order, const std::vector<Code>& codes) {
  Bytes out;
  BitWriter writer(ByteSink{putToVector, &out}, order);
  for (const Code& c : codes) writer.put(c.value, c.bits);
  writer.flush();
  EXPECT_TRUE(writer.ok());
  EXPECT_EQ(writer.bytesWritten(), out.size());
  return out;
}

TEST(BitStreams, CodesPackIntoTheBytesOfTheirOrder) {
  // In the nine-bit LSB case, 0x100 fills byte 0 with 0x00 and puts its top bit at the bottom of
  // byte 1; 0x41 follows shifted by one, 0x82 | 1 = 0x83, and its last bit, 0, starts byte 2.
  struct Case {
    const char* label;
    BitOrder order;
    std::vector<Code> codes;
    Bytes bytes;
  } cases[] = {
      {"msb_first_fills_from_the_top", BitOrder::MsbFirst, {{0b101, 3}, {0b11111, 5}}, {0xBF}},
      {"msb_first_pads_the_last_byte_with_zeros", BitOrder::MsbFirst, {{1, 1}}, {0x80}},
      {"msb_first_code_across_bytes", BitOrder::MsbFirst, {{0x3, 2}, {0x1FF, 9}}, {0xFF, 0xE0}},
      {"lsb_first_nine_bit_codes", BitOrder::LsbFirst, {{0x100, 9}, {0x41, 9}}, {0x00, 0x83, 0x00}},
      {"lsb_first_fills_from_the_bottom", BitOrder::LsbFirst, {{0b101, 3}, {0b11, 2}}, {0x1D}},
      {"only_the_low_bits_of_a_code_count", BitOrder::MsbFirst, {{0xFFFFFFF0u, 4}, {0, 4}}, {0x00}},
      {"thirty_two_bit_code", BitOrder::MsbFirst, {{0x12345678u, 32}}, {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(pack(c.order, c.codes), c.bytes);
  }
}

TEST(BitStreams, RandomCodesComeBack) {
  // The fixed seed gives the same codes in every run.
  std::mt19937 random(7);
  std::vector<Code> codes;
  for (int i = 0; i < 2000; ++i) {
    const int bits = 1 + static_cast<int>(random() % 32);
    // Shifting a 32-bit 1 by 32 is undefined, so the full width has its own mask. Masking matters
    // because the reader returns only the bits that were written.
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    codes.push_back({static_cast<uint32_t>(random()) & mask, bits});
  }
  {
    const Bytes bytes = pack(BitOrder::MsbFirst, codes);
    Memory memory{&bytes};
    BitReader reader(ByteSource{nextFromMemory, &memory});
    for (size_t i = 0; i < codes.size(); ++i) {
      uint32_t value = 0;
      // ASSERT stops at the first bad code, as every later one would then start at the wrong bit.
      ASSERT_TRUE(reader.get(codes[i].bits, &value)) << i;
      ASSERT_EQ(value, codes[i].value) << "code " << i << " of " << codes[i].bits << " bits";
    }
    EXPECT_EQ(reader.bytesTaken(), bytes.size());
  }
}

TEST(BitStreams, ReadingPastTheEndFailsWithZeroBits) {
  const Bytes bytes{0xA5};
  Memory memory{&bytes};
  BitReader reader(ByteSource{nextFromMemory, &memory});
  uint32_t value = 0;
  ASSERT_TRUE(reader.get(4, &value));
  EXPECT_EQ(value, 0xAu);
  EXPECT_FALSE(reader.get(8, &value));
  EXPECT_EQ(value, 0x50u);  // the four bits that were there, then zeros
  EXPECT_FALSE(reader.get(1, &value));
  EXPECT_EQ(value, 0u);
}

TEST(BitStreams, AlignDropsTheRestOfTheByte) {
  const Bytes bytes{0xFF, 0x0F};
  Memory memory{&bytes};
  BitReader reader(ByteSource{nextFromMemory, &memory});
  uint32_t value = 0;
  ASSERT_TRUE(reader.get(3, &value));
  // Drops the five bits left of 0xFF. Without this the next eight bits would be 11111 and 000, or
  // 0xF8.
  reader.align();
  ASSERT_TRUE(reader.get(8, &value));
  EXPECT_EQ(value, 0x0Fu);
}

TEST(BitStreams, ARefusedByteMakesTheWriterFail) {
  int calls = 0;
  BitWriter writer(ByteSink{refuseAfterOne, &calls}, BitOrder::MsbFirst);
  writer.put(0xFFFF, 16);
  EXPECT_FALSE(writer.ok());
  // The 16 bits make two whole bytes that go out without a flush; only the accepted one is
  // counted.
  EXPECT_EQ(writer.bytesWritten(), 1u);
}

TEST(BitStreams, StreamsOfStdio) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  BitWriter writer(ByteSink::of(file), BitOrder::MsbFirst);
  writer.put(0x1FF, 9);
  // Nine bits fill one byte and start a second, which reaches the file only through the flush.
  writer.flush();
  // C requires repositioning between writing and reading on the same stream; this also returns to
  // the first byte.
  std::rewind(file);
  BitReader reader(ByteSource::of(file));
  uint32_t value = 0;
  ASSERT_TRUE(reader.get(9, &value));
  EXPECT_EQ(value, 0x1FFu);
  std::fclose(file);
}

}  // namespace
