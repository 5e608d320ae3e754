// Interleaved samples to planar bands and back, for the band counts the formats use, on counts
// that are not a multiple of any vector width.
#include <gtest/gtest.h>

#include <vector>

#include "formats/samples.h"

namespace {

// With count 0 nothing but the guard bytes exists, and they must stay as they were.
TEST(Samples, SplitThenJoinGivesBackEveryByte) {
  for (unsigned bands : {1u, 2u, 3u, 4u}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{31}, size_t{1000}, size_t{4099}}) {
      std::vector<unsigned char> interleaved(bands * count);
      // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256
      // is 9472 + 1, kept as 1.
      for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = static_cast<unsigned char>(i * 37 + i / 251);
      // Each band gets one byte more than it needs; 0xEE there shows a write past the end.
      std::vector<std::vector<unsigned char>> planes(bands, std::vector<unsigned char>(count + 1, 0xEE));
      std::vector<unsigned char*> out;
      for (auto& p : planes) out.push_back(p.data());
      daxo::splitSamples(interleaved.data(), count, bands, out.data());
      for (unsigned b = 0; b < bands; ++b) {
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(planes[b][i], interleaved[i * bands + b]) << bands << " " << count;
        EXPECT_EQ(planes[b][count], 0xEE) << "wrote past the band row";
      }
      std::vector<unsigned char> joined(bands * count + 1, 0xEE);
      std::vector<const unsigned char*> in(out.begin(), out.end());
      daxo::joinSamples(in.data(), count, bands, joined.data());
      // The guard byte is left out of this comparison and checked on its own.
      EXPECT_EQ(std::vector<unsigned char>(joined.begin(), joined.end() - 1), interleaved) << bands << " " << count;
      EXPECT_EQ(joined.back(), 0xEE);
    }
  }
}

}  // namespace
