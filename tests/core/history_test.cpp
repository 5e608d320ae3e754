// Processing history: appending, checks for forward and inverse transforms, printing, copies
// and stored sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "daxo.h"

namespace {

std::string captureStderr(const std::function<void()>& body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

HistoryEntry* intEntry(int32_t id, std::initializer_list<int32_t> values) {
  std::vector<DataType> types(values.size(), DAXO_INTEGER);
  std::vector<const void*> pointers;
  for (const int32_t& v : values) pointers.push_back(&v);
  return history_newEntry(id, static_cast<uint32_t>(values.size()), types.data(), pointers.data());
}

class HistoryTest : public testing::Test {
 protected:
  void SetUp() override { image = new_Image(PGM, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL); }
  void TearDown() override {
    delete_Image(image);
    setVerbose_DAXO();
  }
  Image* image = nullptr;
};

TEST_F(HistoryTest, ForwardTransformInForceUntilItsInverse) {
  HistoryEntry* fft = intEntry(HIST_FFT, {8});
  history_add(image, intEntry(HIST_DCT, {4}));
  history_add(image, fft);
  EXPECT_EQ(history_check(HIST_FFT, image), 1);
  EXPECT_EQ(history_get(image, HIST_FFT), fft);
  EXPECT_EQ(history_check(HIST_IFFT, image), 0);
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
  EXPECT_EQ(getAllSize_Hist(image), 36);
  double a = 1, b = 2;
  DataType types[2] = {DAXO_DOUBLE, DAXO_DOUBLE};
  const void* values[2] = {&a, &b};
  history_add(image, history_newEntry(HIST_MEDIAN_FILTER, 2, types, values));
  EXPECT_EQ(getAllSize_Hist(image), 92);
}

TEST_F(HistoryTest, ShowPrintsEveryEntryAndUnknownIdentities) {
  history_add(image, intEntry(HIST_BAND_ASSEMBLY, {3}));
  history_add(image, intEntry(HIST_WAVELET, {2, 3}));
  // Zero padding keeps its four sizes behind the first value pointer.
  HistoryEntry* padding = intEntry(HIST_ZERO_PADDING, {0});
  const int32_t sizes[4] = {5, 6, 8, 8};
  padding->packet->values[0] = std::realloc(padding->packet->values[0], sizeof sizes);
  std::memcpy(padding->packet->values[0], sizes, sizeof sizes);
  history_add(image, padding);
  std::string expected =
      "\n\n<history_print-error>: ** Unidentified Operation Performed: Program identity: 26\n\n"
      "\n** Wavelet Transform:\n     - Basis: daub4 wavelet\n     - # of frequency bands: 10\n"
      "\n** Zero-padding: 5 by 6 image extended to 8 rows by 8 cols\n"
      "End of processing history.\n";
  EXPECT_EQ(captureStderr([&] { history_show(image); }), expected);
  setQuiet_DAXO();
  EXPECT_EQ(captureStderr([&] { history_show(image); }),
            "<history_print-error>: ** Unidentified Operation Performed: Program identity: 26\n\n");
}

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
  history_freeEntry(entry);
}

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
        PrintCase{"TransformFilter", HIST_TRANSFORM_FILTER, {}, "\n** Transform-domain filter\n"}),
    [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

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

TEST_F(HistoryTest, UnknownValueTypesKeepTheirCodeButNoValue) {
  DataType types[2] = {static_cast<DataType>(9), DAXO_SHORT};
  int16_t s = 5;
  const void* values[2] = {nullptr, &s};
  history_add(image, history_newEntry(HIST_MEDIAN_FILTER, 2, types, values));
  EXPECT_EQ(getAllSize_Hist(image), 24 + 16 + 2);
  Image* copy = duplicate_Image(image);
  ASSERT_NE(copy->history, nullptr);
  EXPECT_EQ(copy->history->packet->value_types[0], 9);
  EXPECT_EQ(copy->history->packet->values[0], nullptr);
  EXPECT_EQ(*static_cast<int16_t*>(copy->history->packet->values[1]), 5);
  delete_Image(copy);
}

TEST_F(HistoryTest, LastTransformInForce) {
  const int transforms[] = {HIST_DCT, HIST_FFT, HIST_WALSH};
  EXPECT_EQ(getlast_Hist(image, transforms, 3), 0);
  history_add(image, intEntry(HIST_FFT, {8}));
  EXPECT_EQ(getlast_Hist(image, transforms, 3), HIST_FFT);
  history_add(image, intEntry(HIST_WALSH, {8}));
  // Both in force: the one recorded last wins.
  EXPECT_EQ(getlast_Hist(image, transforms, 3), HIST_WALSH);
  history_add(image, intEntry(HIST_IWALSH, {8}));
  EXPECT_EQ(getlast_Hist(image, transforms, 3), HIST_FFT);
}

}  // namespace
