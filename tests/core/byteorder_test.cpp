// Byte order of header numbers, on buffers and on streams.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/byteorder.h"

namespace {

// Checks big-endian and little-endian numbers first in plain buffers, then through stream writers
// and readers on a temporary file. Both stream classes remember a failure, so callers can handle
// several numbers and ask ok() once at the end.
TEST(ByteOrder, LoadsAndStoresOnBuffers) {
  const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(daxo::loadBE16(bytes), 0x1234u);
  EXPECT_EQ(daxo::loadLE16(bytes), 0x3412u);
  EXPECT_EQ(daxo::loadBE32(bytes), 0x12345678u);
  EXPECT_EQ(daxo::loadLE32(bytes), 0x78563412u);

  unsigned char out[4] = {};
  daxo::storeBE32(out, 0xA1B2C3D4u);
  EXPECT_EQ(daxo::loadBE32(out), 0xA1B2C3D4u);
  // The first byte is checked too, since a store and a load that shared the same wrong order would
  // still round trip.
  EXPECT_EQ(out[0], 0xA1);
  daxo::storeLE32(out, 0xA1B2C3D4u);
  EXPECT_EQ(out[0], 0xD4);
  EXPECT_EQ(daxo::loadLE32(out), 0xA1B2C3D4u);
  daxo::storeBE16(out, 0xBEEF);
  EXPECT_EQ(out[0], 0xBE);
  daxo::storeLE16(out, 0xBEEF);
  EXPECT_EQ(out[0], 0xEF);
  // Each call shifts the value up by one byte: 'P' is 0x50, then '5' gives 0x5035.
  EXPECT_EQ(daxo::shiftInByte(daxo::shiftInByte(0, 'P'), '5'), 0x5035u);
}

TEST(ByteOrder, StreamNumbersRoundTripAndAShortReadFails) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  daxo::StreamWriter writer(file);
  // The values are chosen so that the file holds 1 to 13 in order, whatever the byte order of each
  // number.
  writer.u8(0x01);
  writer.be16(0x0203);
  writer.le16(0x0504);
  writer.be32(0x06070809);
  writer.le32(0x0D0C0B0A);
  EXPECT_TRUE(writer.ok());
  std::rewind(file);
  unsigned char raw[13];
  ASSERT_EQ(std::fread(raw, 1, sizeof raw, file), sizeof raw);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(raw[i], i + 1) << i;

  std::rewind(file);
  daxo::StreamReader reader(file);
  EXPECT_EQ(reader.u8(), 0x01);
  EXPECT_EQ(reader.be16(), 0x0203);
  EXPECT_EQ(reader.le16(), 0x0504);
  EXPECT_EQ(reader.be32(), 0x06070809u);
  // Nine bytes are read so far; skipping two leaves two of the thirteen, too few for the next
  // 32-bit number.
  EXPECT_TRUE(reader.skip(2));
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.be32(), 0u);  // two bytes left: the value is 0 and the reader has failed
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.u8(), 0u);    // and stays failed
  std::fclose(file);
}

TEST(ByteOrder, AWriteThatFailsIsRemembered) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "/dev/full is not available";
  // Without a buffer the write fails at once instead of at fclose, after ok() has been checked.
  std::setvbuf(full, nullptr, _IONBF, 0);
  daxo::StreamWriter writer(full);
  writer.be32(1);
  EXPECT_FALSE(writer.ok());
  std::fclose(full);
}

}  // namespace
