// The close routine and the magic bytes given back to readers of the standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/messages.h"
#include "formats/streams.h"

namespace {

TEST(Streams, ConsumedMagicBytesInTheOrderTheyWereRead) {
  // The value is split from its most significant byte down: 0x5035 gives 0x50 ('P'), then 0x35
  // ('5').
  const daxo::ConsumedMagic p5 = daxo::consumedMagic(0x5035, 2);
  ASSERT_EQ(p5.count, 2);
  EXPECT_EQ(p5.bytes[0], 'P');
  EXPECT_EQ(p5.bytes[1], '5');
  const daxo::ConsumedMagic ras = daxo::consumedMagic(0x59A66A95u, 4);
  EXPECT_EQ(ras.bytes[0], 0x59);
  EXPECT_EQ(ras.bytes[3], 0x95);
  // The count comes from the second argument, not from the value, so a zero byte that was read is
  // still given back.
  const daxo::ConsumedMagic zero = daxo::consumedMagic(0, 1);
  ASSERT_EQ(zero.count, 1);
  EXPECT_EQ(zero.bytes[0], 0);
}

TEST(Streams, PrependedBytesComeFirstThenTheRestOfTheStream) {
  FILE* rest = std::tmpfile();
  ASSERT_NE(rest, nullptr);
  std::fputs("89a and the rest", rest);
  // Reading must start at the beginning, and stdio requires a reposition between writing and
  // reading the same stream.
  std::rewind(rest);
  FILE* whole = daxo::prependBytes(rest, daxo::consumedMagic(0x474946, 3));  // "GIF"
  ASSERT_NE(whole, nullptr);
  char buffer[64] = {};
  // The 63 bytes asked for exceed the 19 available, so this read runs to the end of the stream.
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, whole);
  EXPECT_EQ(std::string(buffer, n), "GIF89a and the rest");
  EXPECT_EQ(std::fgetc(whole), EOF);
  std::fclose(whole);
  EXPECT_EQ(std::fgetc(rest), EOF);  // the original stays open
  std::fclose(rest);
}

TEST(Streams, TheCloseRoutineClosesFilesButNeverTheStandardStreams) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Taken before the close, because the FILE pointer may not be used afterwards; the number still
  // lets fcntl probe the descriptor.
  const int fd = fileno(file);
  EXPECT_TRUE(daxo::finishStream(file));
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed

  EXPECT_TRUE(daxo::finishStream(stdout));
  EXPECT_NE(fcntl(fileno(stdout), F_GETFD), -1);
  EXPECT_TRUE(daxo::finishStream(stdin));
  EXPECT_NE(fcntl(fileno(stdin), F_GETFD), -1);
  EXPECT_TRUE(daxo::finishStream(nullptr));
}

TEST(Streams, AWriteErrorIsReportedByTheCloseRoutine) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "/dev/full is not available";
  // So short a text normally stays in the stdio buffer, so the device's refusal shows up only when
  // the stream is flushed.
  std::fputs("more than nothing", full);
  setProgram_DAXO("writer", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(daxo::finishStream(full));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("writer: a file read or write error occurred at some point"),
            std::string::npos);
}

}  // namespace
