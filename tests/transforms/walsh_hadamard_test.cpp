// The Walsh and Hadamard block transforms: the natural and the sequency order, restoring the
// picture, the history entry of each kind and the refusals that leave the image alone.
#include <cstring>

#include "pictures.h"

namespace {

using namespace transforms_test;

// The block is 1 2 / 3 4 and the forward transform divides by B * B = 4. The origin is the mean,
// 10 / 4 = 2.5; (0, 1) is (1 - 2 + 3 - 4) / 4 = -0.5; (1, 0) is (1 + 2 - 3 - 4) / 4 = -1; the last
// one cancels to 0.
TEST(WalshHadamard, ForwardHadamardOfATwoByTwoBlock) {
  Image* image = picture(1, 2, 2, DAXO_BYTE, [](uint32_t, uint32_t r, uint32_t c) { return 1.0 + 2 * r + c; });
  // The transform works in place: the same pointer comes back and the byte band has become float.
  Output o = capture([&] { EXPECT_EQ(walshHadamard_Image(image, WHT_FORWARD_HADAMARD, 2), image); });
  EXPECT_EQ(o.out, "Calculating the WHT for spectral band #1\n");
  const Matrix* band = image->image_ptr[0];
  ASSERT_EQ(band->data_type, DAXO_FLOAT);
  EXPECT_FLOAT_EQ(at(band, 0, 0), 2.5f);
  EXPECT_FLOAT_EQ(at(band, 0, 1), -0.5f);
  EXPECT_FLOAT_EQ(at(band, 1, 0), -1.0f);
  EXPECT_FLOAT_EQ(at(band, 1, 1), 0.0f);
  delete_Image(image);
}

TEST(WalshHadamard, WalshIsTheHadamardResultInSequencyOrder) {
  // Entry k is the row of the natural 8 x 8 Hadamard matrix that has k sign changes: row 4, + + +
  // + - - - -, has one and row 1, which alternates, has seven. The order applies to rows and
  // columns alike, so Walsh (1, 2) equals Hadamard (4, 6).
  const uint32_t order[8] = {0, 4, 6, 2, 3, 7, 5, 1};
  Image* walsh = picture(1, 8, 8, DAXO_FLOAT, busy);
  Image* hadamard = duplicate_Image(walsh);
  capture([&] {
    ASSERT_NE(walshHadamard_Image(walsh, WHT_FORWARD_WALSH, 8), nullptr);
    ASSERT_NE(walshHadamard_Image(hadamard, WHT_FORWARD_HADAMARD, 8), nullptr);
  });
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 8; ++c)
      EXPECT_FLOAT_EQ(at(walsh->image_ptr[0], r, c), at(hadamard->image_ptr[0], order[r], order[c])) << r << "," << c;
  delete_Image(hadamard);
  delete_Image(walsh);
}

// Pairs the kind codes passed to the transform with the program numbers expected in the history,
// written as plain numbers so that a changed constant is noticed.
struct KindCase {
  const char* name;
  int forward, inverse;
  int32_t forwardIdentity, inverseIdentity;
};

TEST(WalshHadamard, ForwardThenInverseRestoresAndRecordsBoth) {
  const KindCase cases[] = {{"Walsh", WHT_FORWARD_WALSH, WHT_INVERSE_WALSH, 43, 44},
                            {"Hadamard", WHT_FORWARD_HADAMARD, WHT_INVERSE_HADAMARD, 45, 46}};
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image* image = picture(2, 8, 16, DAXO_BYTE, busy);
    Image* original = duplicate_Image(image);
    Output o = capture([&] {
      ASSERT_NE(walshHadamard_Image(image, c.forward, 4), nullptr);
      // Without this check, a transform that did nothing in both directions would pass the
      // restoring test.
      EXPECT_GT(largestDifference(image, original), 1.0);
      ASSERT_NE(walshHadamard_Image(image, c.inverse, 4), nullptr);
    });
    EXPECT_EQ(o.out,
              "Calculating the WHT for spectral band #1\nCalculating the WHT for spectral band #2\n"
              "Calculating the WHT for spectral band #1\nCalculating the WHT for spectral band #2\n");
    EXPECT_LT(largestDifference(image, original), 1e-3);
    // One entry per call, not per band, and in the order of the calls: forward first, then
    // inverse, then the end of the list.
    const HistoryEntry* first = image->history;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    // Both elements of the braced list must have the same type, so the second pair spells its
    // types out to match the first, whose pointer is to a const entry.
    for (const auto& [entry, identity] :
         {std::pair{first, c.forwardIdentity}, std::pair<const HistoryEntry*, int>{first->next, c.inverseIdentity}}) {
      EXPECT_EQ(entry->program_id, identity);
      ASSERT_EQ(entry->packet->value_count, 1u);
      EXPECT_EQ(entry->packet->value_types[0], DAXO_INTEGER);
      // The single recorded value is the block size.
      EXPECT_EQ(*static_cast<int32_t*>(entry->packet->values[0]), 4);
    }
    delete_Image(original);
    delete_Image(image);
  }
}

TEST(WalshHadamard, DoubleBandsStayDouble) {
  Image* image = picture(1, 4, 4, DAXO_DOUBLE, busy);
  Image* original = duplicate_Image(image);
  capture([&] {
    ASSERT_NE(walshHadamard_Image(image, WHT_FORWARD_HADAMARD, 4), nullptr);
    EXPECT_EQ(image->image_ptr[0]->data_type, DAXO_DOUBLE);
    double sum = 0;
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < 4; ++c) sum += at(original->image_ptr[0], r, c);
    // One block covers the picture, so its origin holds the mean of the sixteen values.
    EXPECT_DOUBLE_EQ(at(image->image_ptr[0], 0, 0), sum / 16);
    ASSERT_NE(walshHadamard_Image(image, WHT_INVERSE_HADAMARD, 4), nullptr);
  });
  // The bound is far tighter than the 1e-3 used for float bands.
  EXPECT_LT(largestDifference(image, original), 1e-9);
  delete_Image(original);
  delete_Image(image);
}

// With one element per block there is no sign to change and the divisor is 1, so the values stay
// exactly as they were. Any picture size is a whole number of such blocks, even 3 x 5, and the
// call is still recorded.
TEST(WalshHadamard, BlockSizeOneIsTheIdentityAndDoesNotEndTheProgram) {
  Image* image = picture(1, 3, 5, DAXO_BYTE, busy);
  Image* original = duplicate_Image(image);
  capture([&] { EXPECT_EQ(walshHadamard_Image(image, WHT_FORWARD_WALSH, 1), image); });
  EXPECT_EQ(largestDifference(image, original), 0.0);
  ASSERT_NE(image->history, nullptr);
  EXPECT_EQ(image->history->program_id, HIST_WALSH);
  delete_Image(original);
  delete_Image(image);
}

struct Refusal {
  const char* name;
  uint32_t rows, cols;
  int kind, B;
  const char* message;
};

// Sizes are chosen to isolate the reason: 6 x 6 divides evenly by 3, so the power of two is what
// fails, and the unknown kind comes with a valid size.
TEST(WalshHadamard, RefusalsLeaveTheImageUnchanged) {
  const Refusal cases[] = {
      {"BlockSizeNotPowerOfTwo", 6, 6, 1, 3, "block size 3 is not a power of two; image unchanged\n"},
      {"ZeroBlockSize", 4, 4, 1, 0, "block size 0 is not a power of two; image unchanged\n"},
      {"NegativeBlockSize", 4, 4, 3, -4, "block size -4 is not a power of two; image unchanged\n"},
      {"ColsNotWholeBlocks", 4, 6, 3, 4, "4 x 6 image is not a whole number of 4 x 4 blocks; image unchanged\n"},
      {"UnknownKind", 4, 4, 4, 4,
       "unknown kind 4 (0 inverse Walsh, 1 Walsh, 2 inverse Hadamard, 3 Hadamard); image unchanged\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Image* image = picture(1, c.rows, c.cols, DAXO_BYTE, busy);
    Image* original = duplicate_Image(image);
    Output o = capture([&] { EXPECT_EQ(walshHadamard_Image(image, c.kind, c.B), nullptr); });
    // The table leaves out the common prefix and the last line break, which are added here.
    EXPECT_EQ(o.err, std::string("<walshHadamard_Image-error>: ") + c.message + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(image->image_ptr[0]->data_type, DAXO_BYTE);
    // A refused call must not leave a history entry, or the record would list a transform that
    // never took place.
    EXPECT_EQ(image->history, nullptr);
    EXPECT_EQ(largestDifference(image, original), 0.0);
    delete_Image(original);
    delete_Image(image);
  }
}

}  // namespace
