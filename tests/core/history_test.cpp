// Processing history: appending, checks for forward and inverse transforms, printing, copies
// and stored sizes.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "daxo_internal.h"

namespace {

// Runs the body with stderr redirected and returns all it wrote. The body must return normally,
// since the capture is only ended after it, and captures of the same stream can't be nested.
std::string captureStderr(const std::function<void()>& body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

// Builds an entry whose values are all declared DAXO_INTEGER. The pointers lead into the
// initializer list, which is gone once the caller's full expression ends, so the tests depend on
// the entry keeping its own copies. The loop takes references because the address of a loop copy
// would not outlast its iteration.
HistoryEntry* intEntry(int32_t id, std::initializer_list<int32_t> values) {
  std::vector<DataType> types(values.size(), DAXO_INTEGER);
  std::vector<const void*> pointers;
  for (const int32_t& v : values) pointers.push_back(&v);
  return history_newEntry(id, static_cast<uint32_t>(values.size()), types.data(), pointers.data());
}

// A zero-padding entry that keeps its four sizes (old rows, old cols, new rows, new cols).
HistoryEntry* paddingEntry(std::array<int32_t, 4> sizes) {
  // One slot is declared as a single integer, while its pointer leads to all four sizes. The array
  // is a by-value parameter that ends with this call, so the entry has to hold a copy of the whole
  // datum.
  const DataType type = DAXO_INTEGER;
  const void* value = sizes.data();
  return history_newEntryWithData(HIST_ZERO_PADDING, 1, &type, &value);
}

// Gives each test a fresh 2 by 2 gray image with no history. TearDown accepts a null image because
// a test may delete it early, and it turns verbose output back on so that a test which went quiet
// does not affect the next one.
class HistoryTest : public testing::Test {
 protected:
  void SetUp() override { image = new_Image(PGM, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL); }
  void TearDown() override {
    if (image != nullptr) delete_Image(image);
    setVerbose_DAXO();
  }
  Image* image = nullptr;
};

TEST_F(HistoryTest, ForwardTransformInForceUntilItsInverse) {
  // The pointer is kept so that history_get can be checked to return the stored entry itself and
  // not a copy.
  HistoryEntry* fft = intEntry(HIST_FFT, {8});
  history_add(image, intEntry(HIST_DCT, {4}));
  history_add(image, fft);
  EXPECT_EQ(history_check(HIST_FFT, image), 1);
  EXPECT_EQ(history_get(image, HIST_FFT), fft);
  EXPECT_EQ(history_check(HIST_IFFT, image), 0);
  // The history is now DCT, FFT, IFFT. The inverse cancels the FFT but not the older DCT, which
  // history_get1 then finds as the transform still in force.
  history_add(image, intEntry(HIST_IFFT, {8}));
  EXPECT_EQ(history_check(HIST_FFT, image), 0);
  EXPECT_EQ(history_get(image, HIST_FFT), nullptr);
  EXPECT_EQ(history_check(HIST_IFFT, image), 0);  // only forward identities count
  EXPECT_EQ(history_check(HIST_DCT, image), 1);
  EXPECT_EQ(history_check(HIST_MEDIAN_FILTER, image), 0);
  EXPECT_EQ(history_get1(image)->program_id, HIST_DCT);
  EXPECT_EQ(history_check1(image), 1);
}

TEST_F(HistoryTest, EmptyHistory) {
  EXPECT_EQ(history_check1(image), 0);
  EXPECT_EQ(history_get1(image), nullptr);
  EXPECT_EQ(history_check(HIST_FFT, image), 0);
  EXPECT_EQ(getAllSize_Hist(image), 0);
  EXPECT_EQ(captureStderr([&] { history_show(image); }), "\nNo Processing history for the image\n");
}

TEST_F(HistoryTest, NullImageIsReported) {
  EXPECT_EQ(captureStderr([] { EXPECT_EQ(history_check(HIST_FFT, nullptr), 0); }),
            "<history_check-error>: NULL pointer passed.\n\n");
  EXPECT_EQ(captureStderr([] { EXPECT_EQ(getAllSize_Hist(nullptr), 0); }),
            "<getAllSize_Hist-error>: NULL pointer passed.\n\n");
}

TEST_F(HistoryTest, StoredSizes) {
  history_add(image, intEntry(HIST_BAND_ASSEMBLY, {3}));
  // The expected sizes fit 24 bytes per entry, 8 per value and the value's own bytes: 24 + 8 + 4 =
  // 36 here. The entry with two doubles below adds 24 + 16 + 16 = 56, which makes 92.
  EXPECT_EQ(getAllSize_Hist(image), 36);
  double a = 1, b = 2;
  DataType types[2] = {DAXO_DOUBLE, DAXO_DOUBLE};
  const void* values[2] = {&a, &b};
  history_add(image, history_newEntry(HIST_MEDIAN_FILTER, 2, types, values));
  EXPECT_EQ(getAllSize_Hist(image), 92);
}

TEST_F(HistoryTest, ShowPrintsEveryEntryAndUnknownIdentities) {
  history_add(image, intEntry(HIST_BAND_ASSEMBLY, {3}));
  // The second value sets the band count in the expected text: 3 gives 3 * 3 + 1 = 10 bands.
  history_add(image, intEntry(HIST_WAVELET, {2, 3}));
  history_add(image, paddingEntry({5, 6, 8, 8}));
  std::string expected =
      "\n\n<history_print-error>: ** Unidentified Operation Performed: Program identity: 26\n\n"
      "\n** Wavelet Transform:\n     - Basis: daub4 wavelet\n     - # of frequency bands: 10\n"
      "\n** Zero-padding: 5 by 6 image extended to 8 rows by 8 cols\n"
      "End of processing history.\n";
  EXPECT_EQ(captureStderr([&] { history_show(image); }), expected);
  // Quiet mode drops the descriptions and the closing line, but the error about the unknown
  // identity is still printed.
  setQuiet_DAXO();
  EXPECT_EQ(captureStderr([&] { history_show(image); }),
            "<history_print-error>: ** Unidentified Operation Performed: Program identity: 26\n\n");
}

// One row of the print table: the values become integer slots of an entry with this id, and
// expected is the complete stderr text. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct PrintCase {
  const char* name;
  int32_t id;
  std::vector<int32_t> values;
  const char* expected;
};

class HistoryPrintTest : public testing::TestWithParam<PrintCase> {};

TEST_P(HistoryPrintTest, Description) {
  const PrintCase& c = GetParam();
  std::vector<DataType> types(c.values.size(), DAXO_INTEGER);
  std::vector<const void*> pointers;
  for (const int32_t& v : c.values) pointers.push_back(&v);
  HistoryEntry* entry = history_newEntry(c.id, static_cast<uint32_t>(c.values.size()), types.data(), pointers.data());
  EXPECT_EQ(captureStderr([&] { history_print(entry); }), c.expected);
  // The entry was never added to an image, so the test has to free it itself.
  history_freeEntry(entry);
}

// For the inverse filter the first value picks the rule for H(u,v)=0 (1 keeps G, 2 gives 0) and
// the second is the cutoff, with 0 for none. The pair 3, -1 is wrong in both places and gives two
// separate messages. One wavelet level gives 3 * 1 + 1 = 4 bands.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryPrintTest,
    testing::Values(
        PrintCase{"Dct", HIST_DCT, {8}, "\n** Discrete Cosine Transform. Blocksize: 8\n"},
        PrintCase{"InverseHaar", HIST_IHAAR, {4}, "\n** Inverse Haar Transform. Blocksize: 4\n"},
        PrintCase{"InverseWaveletUnknownBasis", HIST_IWAVELET, {11, 1},
                  "\n** Inverse Wavelet Transform:\n     - Basis: unknown wavelet basis\n     - # of frequency bands: 4\n"},
        PrintCase{"InverseFilterKeep", HIST_INVERSE_FILTER, {1, 30},
                  "\n** Inverse Filter\nWhen H(u,v)=0: F(u,v)=G(u,v)\nFilter Cutoff: 30\n"},
        PrintCase{"InverseFilterZeroNoCutoff", HIST_INVERSE_FILTER, {2, 0},
                  "\n** Inverse Filter\nWhen H(u,v)=0: F(u,v)=0\nNo Filter Cutoff\n"},
        PrintCase{"InverseFilterBadParameters", HIST_INVERSE_FILTER, {3, -1},
                  "\n** Inverse Filter\n<history_print-error>: Unexpected history parameter.\n\n"
                  "<history_print-error>: Unexpected history parameter\n\n"},
        PrintCase{"Median", HIST_MEDIAN_FILTER, {3}, "\nMedian Filter.  Filter Window Size: 3\n"},
        PrintCase{"TransformFilter", HIST_TRANSFORM_FILTER, {}, "\n** Transform-domain filter\n"},
        // Made from plain scalars, as a file gives them back: the larger datum is not there.
        PrintCase{"ZeroPaddingFromScalar", HIST_ZERO_PADDING, {5},
                  "\n** Zero-padding: image sizes not kept with this entry\n"},
        PrintCase{"ZeroPaddingWithoutValues", HIST_ZERO_PADDING, {},
                  "\n** Zero-padding: image sizes not kept with this entry\n"},
        PrintCase{"PrincipalComponentsFromScalar", HIST_PCT, {5},
                  "\n** Principal Components Transform.  Transform matrix:\n   (not kept with this entry)\n"}),
    [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

// The destination starts with two entries and must end with exactly the source's one. The value
// pointers must differ while the values agree, because each image frees its own history.
TEST_F(HistoryTest, CopyReplacesTheDestinationHistory) {
  history_add(image, intEntry(HIST_FFT, {16}));
  Image* other = new_Image(PGM, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL);
  history_add(other, intEntry(HIST_DCT, {4}));
  history_add(other, intEntry(HIST_IDCT, {4}));
  history_copy(image, other);
  ASSERT_NE(other->history, nullptr);
  EXPECT_EQ(other->history->program_id, HIST_FFT);
  EXPECT_EQ(other->history->next, nullptr);
  EXPECT_NE(other->history->packet->values[0], image->history->packet->values[0]);
  EXPECT_EQ(*static_cast<int32_t*>(other->history->packet->values[0]), 16);

  // An empty source leaves the destination as it is.
  Image* empty = new_Image(PGM, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL);
  history_copy(empty, other);
  EXPECT_EQ(other->history->program_id, HIST_FFT);
  delete_Image(empty);
  delete_Image(other);
}

// Zero padding and the principal components transform keep a larger datum in their first slot.
// Copies hold their own datum, freed with them; an entry that only has the declared scalar
// (the way a file gives it back) stays so in its copies and prints without the datum.
TEST_F(HistoryTest, LargerDataAreCopiedWholeAndFreedWithTheirImage) {
  Matrix* transform = new_Matrix(2, 2, DAXO_INTEGER, REAL);
  // Fills both rows through the first row pointer, which relies on the elements lying in one
  // block: indexes 2 and 3 land in row 1 and print as 3 and 4.
  for (int i = 0; i < 4; ++i) reinterpret_cast<int32_t*>(transform->real_rows[0])[i] = i + 1;
  const DataType type = DAXO_INTEGER;
  const void* matrixValue = transform;
  history_add(image, history_newEntryWithData(HIST_PCT, 1, &type, &matrixValue));
  // Changes the source after the entry was made; the expected text below still starts row 0 with
  // 1, not 99.
  elementRow<int32_t>(transform, 0)[0] = 99;  // the entry took a copy
  delete_Matrix(transform);
  history_add(image, paddingEntry({5, 6, 8, 8}));
  history_add(image, intEntry(HIST_ZERO_PADDING, {5}));
  // The datum is not stored: every slot counts its declared type.
  EXPECT_EQ(getAllSize_Hist(image), 3 * 36);

  const std::string expected =
      "\n\n** Principal Components Transform.  Transform matrix:\n"
      "\nRow  0:      1      2\nRow  1:      3      4\n"
      "\n** Zero-padding: 5 by 6 image extended to 8 rows by 8 cols\n"
      "\n** Zero-padding: image sizes not kept with this entry\n"
      "End of processing history.\n";
  EXPECT_EQ(captureStderr([&] { history_show(image); }), expected);

  Image* copy = duplicate_Image(image);
  ASSERT_NE(copy, nullptr);
  // Walks both lists in step; no value pointer may be shared, or deleting one image would leave
  // the other with freed memory.
  for (const HistoryEntry *a = image->history, *b = copy->history; a != nullptr; a = a->next, b = b->next) {
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->packet->values[0], a->packet->values[0]);
  }
  // A copy into an image that already has such entries frees them before taking the new ones.
  Image* second = new_Image(PGM, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL);
  history_add(second, paddingEntry({1, 2, 3, 4}));
  history_copy(copy, second);
  // The source goes before its copy is printed, so a copy that still leaned on the source's data
  // would show up here. Clearing the pointer keeps TearDown from deleting the image twice. The
  // same order is repeated below with copy and second.
  delete_Image(image);
  image = nullptr;
  EXPECT_EQ(captureStderr([&] { history_show(copy); }), expected);
  delete_Image(copy);
  EXPECT_EQ(captureStderr([&] { history_show(second); }), expected);
  EXPECT_EQ(getAllSize_Hist(second), 3 * 36);
  delete_Image(second);
}

TEST_F(HistoryTest, MatrixWithoutElementsIsNoDatum) {
  // With 0 rows there is nothing to copy, even though the column count is 3. The call must then
  // give no entry at all, so there is nothing to free.
  Matrix empty{DAXO_INTEGER, REAL, 0, 3, nullptr, nullptr};
  const DataType type = DAXO_INTEGER;
  const void* value = &empty;
  EXPECT_EQ(history_newEntryWithData(HIST_PCT, 1, &type, &value), nullptr);
}

TEST_F(HistoryTest, UnknownValueTypesKeepTheirCodeButNoValue) {
  // Code 9 stands for no known type, so its size is unknown and its value pointer may be null. The
  // stored size still counts 8 bytes for each of the two slots, but value bytes only for the
  // short: 24 + 16 + 2.
  DataType types[2] = {static_cast<DataType>(9), DAXO_SHORT};
  int16_t s = 5;
  const void* values[2] = {nullptr, &s};
  history_add(image, history_newEntry(HIST_MEDIAN_FILTER, 2, types, values));
  EXPECT_EQ(getAllSize_Hist(image), 24 + 16 + 2);
  Image* copy = duplicate_Image(image);
  ASSERT_NE(copy->history, nullptr);
  EXPECT_EQ(copy->history->packet->value_types[0], 9);
  // The copy keeps the unknown slot in place with a null value, so the short stays at index 1.
  EXPECT_EQ(copy->history->packet->values[0], nullptr);
  EXPECT_EQ(*static_cast<int16_t*>(copy->history->packet->values[1]), 5);
  delete_Image(copy);
}

TEST_F(HistoryTest, LastTransformInForce) {
  // The candidates to look for; the result is the identity of one of them, or 0 when none is in
  // force.
  const int transforms[] = {HIST_DCT, HIST_FFT, HIST_WALSH};
  EXPECT_EQ(getlast_Hist(image, transforms, 3), 0);
  history_add(image, intEntry(HIST_FFT, {8}));
  EXPECT_EQ(getlast_Hist(image, transforms, 3), HIST_FFT);
  history_add(image, intEntry(HIST_WALSH, {8}));
  // Both in force: the one recorded last wins.
  EXPECT_EQ(getlast_Hist(image, transforms, 3), HIST_WALSH);
  // The inverse cancels only the Walsh transform, so the answer falls back to the FFT recorded
  // before it.
  history_add(image, intEntry(HIST_IWALSH, {8}));
  EXPECT_EQ(getlast_Hist(image, transforms, 3), HIST_FFT);
}

}  // namespace
