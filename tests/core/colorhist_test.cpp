// Colour histograms, hash tables and median-cut quantisation on small images made in the test.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "daxo_internal.h"

namespace {

using Rgb = std::tuple<int, int, int>;

// One row of pixels.
Image* rowImage(const std::vector<Rgb>& pixels) {
  Image* image = new_Image(PPM, RGB, 3, 1, static_cast<uint32_t>(pixels.size()), DAXO_BYTE, REAL);
  for (size_t i = 0; i < pixels.size(); ++i) {
    image->image_ptr[0]->real_rows[0][i] = static_cast<unsigned char>(std::get<0>(pixels[i]));
    image->image_ptr[1]->real_rows[0][i] = static_cast<unsigned char>(std::get<1>(pixels[i]));
    image->image_ptr[2]->real_rows[0][i] = static_cast<unsigned char>(std::get<2>(pixels[i]));
  }
  return image;
}

std::vector<Rgb> pixelsOf(const Image* image) {
  std::vector<Rgb> out;
  const size_t n = static_cast<size_t>(image->image_ptr[0]->rows) * image->image_ptr[0]->cols;
  for (size_t i = 0; i < n; ++i)
    out.emplace_back(image->image_ptr[0]->real_rows[0][i], image->image_ptr[1]->real_rows[0][i],
                     image->image_ptr[2]->real_rows[0][i]);
  return out;
}

// A histogram made by hand: colour and count per entry.
ColorHist* histOf(const std::vector<std::tuple<int, int, int, uint32_t>>& entries) {
  ColorHist* hist = new_ColorHist();
  hist->entries = static_cast<uint32_t>(entries.size());
  hist->hist = static_cast<ColorHistEntry*>(std::malloc(entries.size() * sizeof(ColorHistEntry) + 1));
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [r, g, b, count] = entries[i];
    hist->hist[i] = ColorHistEntry{static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                   static_cast<unsigned char>(b), count};
  }
  return hist;
}

std::vector<Rgb> colorsOf(const ColorHist* hist) {
  std::vector<Rgb> out;
  for (uint32_t i = 0; i < hist->entries; ++i) out.emplace_back(hist->hist[i].red, hist->hist[i].green, hist->hist[i].blue);
  return out;
}

unsigned bucketOf(int r, int g, int b) { return static_cast<unsigned>(r * 33023 + g * 30013 + b * 27011) % 20023; }

// Two colours of the same bucket, for the order within a bucket's list.
std::pair<Rgb, Rgb> collidingColours() {
  const unsigned target = bucketOf(1, 2, 3);
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b)
        if (bucketOf(r, g, b) == target && Rgb{r, g, b} != Rgb{1, 2, 3}) return {{1, 2, 3}, {r, g, b}};
  return {};
}

class Quiet : public ::testing::Test {
 protected:
  void SetUp() override { setQuiet_DAXO(); }
  void TearDown() override { setVerbose_DAXO(); }
};

using ColorHashTable = Quiet;

TEST_F(ColorHashTable, NewEntriesGoToTheFrontOfTheirBucket) {
  ColorHT* table = new_ColorHT(20023);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->buckets, 20023u);
  const uint32_t color = packColor_DAXO(10, 20, 30);
  EXPECT_EQ(color, 10u + 20u * 256 + 30u * 65536);
  EXPECT_EQ(lookup_ColorHT(table, color), -1);
  ASSERT_EQ(addObject_ColorHT(table, color, 7), 1);
  ASSERT_EQ(addObject_ColorHT(table, color, 9), 1);
  EXPECT_EQ(lookup_ColorHT(table, color), 9);  // the newer entry is found first
  // The top byte of a packed colour is not part of it.
  EXPECT_EQ(lookup_ColorHT(table, color | 0xAB000000u), 9);
  const ColorHTEntry* head = table->table[bucketOf(10, 20, 30)];
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->value, 9u);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->value, 7u);
  delete_ColorHT(table);
}

// The histogram follows the buckets in order, each list from the front, with the counts of the
// pixels; one colour over the limit gives no histogram.
TEST_F(ColorHashTable, HistogramListsBucketsInOrderWithTheirCounts) {
  const auto [first, second] = collidingColours();
  ASSERT_NE(first, second);
  // (0,0,0) is in bucket 0 and comes first; the colliding pair comes newest first.
  const Rgb black{0, 0, 0}, high{200, 100, 50};
  Image* image = rowImage({first, high, second, first, black, first, high});
  ColorHist* hist = new_ColorHist();
  ASSERT_EQ(compute_ColorHist(hist, image, 4), 1);
  ASSERT_EQ(hist->entries, 4u);
  std::vector<Rgb> listed = colorsOf(hist);
  EXPECT_EQ(listed.front(), black);
  // The colliding pair sits next to each other, the one seen last in front.
  size_t at = 0;
  while (at < listed.size() && listed[at] != second) ++at;
  ASSERT_LT(at + 1, listed.size());
  EXPECT_EQ(listed[at + 1], first);
  for (uint32_t i = 0; i + 1 < hist->entries; ++i) {
    const ColorHistEntry& a = hist->hist[i];
    const ColorHistEntry& b = hist->hist[i + 1];
    EXPECT_LE(bucketOf(a.red, a.green, a.blue), bucketOf(b.red, b.green, b.blue)) << i;
  }
  uint32_t counts[4];
  for (uint32_t i = 0; i < 4; ++i) counts[i] = hist->hist[i].count;
  EXPECT_EQ(counts[0], 1u);  // black
  EXPECT_EQ(counts[at], 1u);
  EXPECT_EQ(counts[at + 1], 3u);
  EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 7u);  // high: 2
  delete_ColorHist(hist);

  hist = new_ColorHist();
  EXPECT_EQ(compute_ColorHist(hist, image, 3), 0);
  EXPECT_EQ(hist->hist, nullptr);
  EXPECT_EQ(computeHash_ColorHist(image, 3), nullptr);
  delete_ColorHist(hist);
  delete_Image(image);
}

TEST_F(ColorHashTable, HistogramToTableMapsColoursToTheirIndex) {
  ColorHist* hist = histOf({{1, 1, 1, 5}, {2, 2, 2, 1}, {0, 0, 9, 2}});
  ColorHT* table = hist2Hash_ColorHT(hist);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(lookup_ColorHT(table, packColor_DAXO(1, 1, 1)), 0);
  EXPECT_EQ(lookup_ColorHT(table, packColor_DAXO(2, 2, 2)), 1);
  EXPECT_EQ(lookup_ColorHT(table, packColor_DAXO(0, 0, 9)), 2);
  EXPECT_EQ(lookup_ColorHT(table, packColor_DAXO(9, 0, 0)), -1);
  delete_ColorHT(table);
  delete_ColorHist(hist);
}

TEST_F(ColorHashTable, ImagesOtherThanThreeByteBandsAreRefused) {
  Image* gray = new_Image(PGM, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL);
  Image* wide = new_Image(PPM, RGB, 3, 2, 2, DAXO_SHORT, REAL);
  for (Image* image : {gray, wide}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(computeHash_ColorHist(image, 100), nullptr);
    EXPECT_EQ(median_cut_segment(image, 4, 0, 0), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("three byte bands"), std::string::npos);
    delete_Image(image);
  }
}

using ColorHistogram = Quiet;

TEST_F(ColorHistogram, TrimRemovesOneColourAndKeepsTheOrder) {
  ColorHist* hist = histOf({{1, 0, 0, 4}, {0, 0, 0, 6}, {0, 2, 0, 3}});
  uint32_t count = 99;
  EXPECT_EQ(trim_ColorHist(hist, packColor_DAXO(0, 0, 0), &count), 1);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(colorsOf(hist), (std::vector<Rgb>{{1, 0, 0}, {0, 2, 0}}));
  EXPECT_EQ(hist->hist[1].count, 3u);
  // Absent: 0, a count of 0 and the histogram as it was.
  EXPECT_EQ(trim_ColorHist(hist, packColor_DAXO(0, 0, 7), &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(colorsOf(hist), (std::vector<Rgb>{{1, 0, 0}, {0, 2, 0}}));
  delete_ColorHist(hist);
}

TEST_F(ColorHistogram, PrintSortsByCountLargestFirst) {
  // Equal counts keep the order they had.
  ColorHist* hist = histOf({{1, 2, 3, 2}, {40, 50, 60, 9}, {7, 8, 9, 2}, {255, 0, 0, 10}});
  setVerbose_DAXO();
  ::testing::internal::CaptureStderr();
  print_ColorHist(hist);
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "print: \nTOTAL NUMBER OF UNIQUE COLORS = 4.\n\n"
            "print: RED GRN BLU\tCOUNT\n"
            "print: --- --- ---\t-----\n"
            "print: 255   0   0\t10\n"
            "print:  40  50  60\t9\n"
            "print:   1   2   3\t2\n"
            "print:   7   8   9\t2\n"
            "print: \n");
  EXPECT_EQ(colorsOf(hist), (std::vector<Rgb>{{255, 0, 0}, {40, 50, 60}, {1, 2, 3}, {7, 8, 9}}));
  delete_ColorHist(hist);
}

using MedianCut = Quiet;

// Hand-worked splits: which component sorts a box, where the median falls, which box is split
// next and how a box becomes its weighted average.
TEST_F(MedianCut, BoxesSplitAtTheMedianOfTheirWidestComponent) {
  struct Case {
    const char* label;
    std::vector<std::tuple<int, int, int, uint32_t>> hist;
    int colors;
    std::vector<Rgb> palette;
  } cases[] = {
      // Half of 8 is 4: the lower sum grows 1, 2, 3 and the loop ends before the last entry.
      {"median_leaves_the_heavy_last_entry", {{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}, {30, 0, 0, 5}}, 2,
       {{30, 0, 0}, {10, 0, 0}}},
      // The lower sum reaches half at once: the first entry alone.
      {"heavy_first_entry_alone", {{0, 0, 0, 6}, {10, 0, 0, 1}, {20, 0, 0, 1}}, 2, {{0, 0, 0}, {15, 0, 0}}},
      // Green spans most: sorted by green, not by the order given; the box average is weighted.
      {"green_widest", {{9, 200, 0, 1}, {0, 0, 0, 3}, {3, 100, 0, 1}, {6, 10, 0, 3}}, 2, {{3, 5, 0}, {6, 150, 0}}},
      // Blue spans most; equal sums keep the lower box first.
      {"blue_widest", {{0, 0, 90, 2}, {1, 1, 0, 2}}, 2, {{1, 1, 0}, {0, 0, 90}}},
      // Equal ranges sort by red: (0,9,0) has the lowest red and goes first.
      {"equal_ranges_sort_by_red", {{9, 0, 0, 1}, {0, 9, 0, 1}, {4, 4, 9, 2}}, 2, {{2, 5, 6}, {9, 0, 0}}},
      // After the first split both boxes hold 4 pixels: the first of them (red 0 and 10) is split again.
      {"equal_sums_split_the_first", {{0, 0, 0, 2}, {10, 0, 0, 2}, {100, 0, 0, 2}, {110, 0, 0, 2}}, 3,
       {{105, 0, 0}, {0, 0, 0}, {10, 0, 0}}},
      // Red sorts (0,4,0) and (0,0,4) alike: they keep their order, and the split falls between them.
      {"equal_keys_keep_their_order", {{0, 4, 0, 2}, {0, 0, 4, 2}, {10, 0, 0, 1}}, 2, {{3, 0, 2}, {0, 4, 0}}},
      // Fewer entries than colours: the rest of the palette is black.
      {"fewer_colours_than_asked", {{5, 6, 7, 1}, {50, 60, 70, 2}}, 4, {{50, 60, 70}, {5, 6, 7}, {0, 0, 0}, {0, 0, 0}}},
      {"one_colour", {{5, 6, 7, 3}, {50, 60, 70, 2}}, 1, {{23, 27, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ColorHist* hist = histOf(c.hist);
    uint32_t total = 0;
    for (const auto& e : c.hist) total += std::get<3>(e);
    ColorHist* palette = mediancut(hist, total, c.colors);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(colorsOf(palette), c.palette);
    for (uint32_t i = 0; i < palette->entries; ++i) EXPECT_EQ(palette->hist[i].count, 0u);
    delete_ColorHist(palette);
    delete_ColorHist(hist);
  }
}

TEST_F(MedianCut, FiveColoursQuantisedToSixteenKeepTheirColours) {
  const std::vector<Rgb> colours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {128, 128, 128}};
  std::vector<Rgb> pixels;
  for (int i = 0; i < 23; ++i) pixels.push_back(colours[(i * 7) % 5]);
  Image* image = rowImage(pixels);
  setVerbose_DAXO();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(median_cut_segment(image, 16, 0, 0), image);
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pixelsOf(image), pixels);
  EXPECT_NE(out.find("median_cut_segment: making histogram...\n"
                     "median_cut_segment: 5 colors found\n"
                     "median_cut_segment: choosing 16 colors...\n"
                     "median_cut_segment: mapping image to new colors...\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("TOTAL NUMBER OF UNIQUE COLORS = 16."), std::string::npos);
  // 16 table rows: the 5 colours with their counts and 11 black entries with 0.
  size_t rows = 0, blackRows = 0;
  for (size_t at = out.find("print: "); at != std::string::npos; at = out.find("print: ", at + 1)) {
    const std::string line = out.substr(at + 7, out.find('\n', at) - at - 7);
    if (line.find('\t') != std::string::npos && line[0] != 'R' && line[0] != '-') ++rows;
    if (line == "  0   0   0\t0") ++blackRows;
  }
  EXPECT_EQ(rows, 16u);
  EXPECT_EQ(blackRows, 11u);
  delete_Image(image);
}

// Each pixel becomes its nearest palette colour; palette entries at equal distance go to the
// lower index.
TEST_F(MedianCut, PixelsMapToTheNearestPaletteColour) {
  // Two heavy colours make the palette; the light ones map to their neighbours.
  std::vector<Rgb> pixels(10, Rgb{0, 0, 0});
  pixels.insert(pixels.end(), 10, Rgb{100, 0, 0});
  pixels.push_back({40, 0, 0});
  pixels.push_back({70, 5, 0});
  Image* image = rowImage(pixels);
  ASSERT_EQ(median_cut_segment(image, 2, 0, 0), image);
  std::vector<Rgb> got = pixelsOf(image);
  // The palette is the two box averages; red 40 and 70 are nearer one of them each.
  ASSERT_EQ(got.size(), 22u);
  EXPECT_EQ(got[0], got[20]);
  EXPECT_EQ(got[10], got[21]);
  EXPECT_NE(got[0], got[10]);
  delete_Image(image);

  // Red 1 is 1 away from both box averages, (0,0,0) of {0, 1} (rounded down) and (2,0,0); the
  // boxes hold 2 pixels each and keep their order, and the first entry wins the tie.
  image = rowImage({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}});
  ASSERT_EQ(median_cut_segment(image, 2, 0, 0), image);
  EXPECT_EQ(pixelsOf(image), (std::vector<Rgb>{{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}}));
  delete_Image(image);
}

TEST_F(MedianCut, ExcludedColourIsLeftAloneAndTakesNoPart) {
  std::vector<Rgb> pixels(50, Rgb{0, 0, 0});
  pixels.insert(pixels.end(), 3, Rgb{200, 10, 10});
  pixels.insert(pixels.end(), 3, Rgb{10, 200, 10});
  Image* image = rowImage(pixels);
  ASSERT_EQ(median_cut_segment(image, 2, 1, packColor_DAXO(0, 0, 0)), image);
  // Black stays; the two other colours get a palette entry each instead of one shared with black.
  EXPECT_EQ(pixelsOf(image), pixels);
  delete_Image(image);

  image = rowImage(pixels);
  ASSERT_EQ(median_cut_segment(image, 2, 0, 0), image);
  std::vector<Rgb> got = pixelsOf(image);
  EXPECT_EQ(got[50], got[53]);  // without the exclusion black takes a palette entry of its own
  delete_Image(image);
}

// More than 32767 colours: the low bits of the samples are dropped until the histogram fits.
TEST_F(MedianCut, TooManyColoursReduceTheSampleRange) {
  Image* image = new_Image(PPM, RGB, 3, 200, 200, DAXO_BYTE, REAL);
  for (uint32_t i = 0; i < 40000; ++i) {
    image->image_ptr[0]->real_rows[0][i] = static_cast<unsigned char>(i % 256);
    image->image_ptr[1]->real_rows[0][i] = static_cast<unsigned char>(i / 256);
    image->image_ptr[2]->real_rows[0][i] = static_cast<unsigned char>(i * 7 % 256);
  }
  setVerbose_DAXO();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(median_cut_segment(image, 256, 0, 0), image);
  const std::string out = ::testing::internal::GetCapturedStderr();
  const std::string first =
      "median_cut_segment: making histogram...\n"
      "median_cut_segment: too many colors!\n"
      "median_cut_segment: reducing pixel sample range to [2 - 254] to improve clustering...\n"
      "median_cut_segment: making histogram...\n";
  EXPECT_EQ(out.find(first), 0u) << out;
  EXPECT_LT(out.find("[2 - 254]"), out.find(" colors found\n"));
  ColorHist* hist = new_ColorHist();
  ASSERT_EQ(compute_ColorHist(hist, image, 256), 1);
  EXPECT_LE(hist->entries, 256u);
  delete_ColorHist(hist);
  delete_Image(image);
}

// What median_cut_segment must give, made from the public steps: samples masked one more bit at
// a time until compute_ColorHist takes the picture, mediancut over that histogram, each pixel
// the nearest palette entry (the lowest index on a tie), the excluded colour only masked.
std::vector<Rgb> quantisedByThePublicSteps(const std::vector<Rgb>& pixels, uint32_t rows, int colors, bool exclude,
                                           Rgb excluded, std::vector<Rgb>* palette) {
  Image* image = new_Image(PPM, RGB, 3, rows, static_cast<uint32_t>(pixels.size()) / rows, DAXO_BYTE, REAL);
  unsigned mask = 0xFF;
  ColorHist* hist = new_ColorHist();
  for (;;) {
    for (size_t i = 0; i < pixels.size(); ++i) {
      image->image_ptr[0]->real_rows[0][i] = static_cast<unsigned char>(std::get<0>(pixels[i]) & mask);
      image->image_ptr[1]->real_rows[0][i] = static_cast<unsigned char>(std::get<1>(pixels[i]) & mask);
      image->image_ptr[2]->real_rows[0][i] = static_cast<unsigned char>(std::get<2>(pixels[i]) & mask);
    }
    if (compute_ColorHist(hist, image, 32767)) break;
    mask = mask << 1 & 0xFF;
  }
  const auto [er, eg, eb] = excluded;
  const uint32_t excludedColor = packColor_DAXO(er, eg, eb);
  uint32_t excludedCount = 0;
  if (exclude) trim_ColorHist(hist, excludedColor, &excludedCount);
  ColorHist* chosen = mediancut(hist, static_cast<uint32_t>(pixels.size() - excludedCount), colors);
  *palette = colorsOf(chosen);
  std::vector<Rgb> out = pixelsOf(image);
  for (Rgb& p : out) {
    const auto [r, g, b] = p;
    if (exclude && packColor_DAXO(r, g, b) == excludedColor) continue;
    long best = -1, bestDistance = 0;
    for (size_t k = 0; k < palette->size(); ++k) {
      const auto [pr, pg, pb] = (*palette)[k];
      const long distance = (r - pr) * (r - pr) + (g - pg) * (g - pg) + (b - pb) * (b - pb);
      if (best < 0 || distance < bestDistance) {
        best = static_cast<long>(k);
        bestDistance = distance;
      }
    }
    p = (*palette)[static_cast<size_t>(best)];
  }
  delete_ColorHist(chosen);
  delete_ColorHist(hist);
  delete_Image(image);
  return out;
}

// The order of the histogram decides the palette (the boxes are sorted stably), so colours of
// one hash bucket, reduced sample ranges and an excluded colour all have to come out as the
// public steps make them. The printed palette counts are the pixels mapped to each entry.
TEST_F(MedianCut, QuantisesAsThePublicStepsDo) {
  const auto [first, second] = collidingColours();
  std::vector<Rgb> fewColours;
  for (int i = 0; i < 300; ++i) fewColours.push_back(i % 3 == 0 ? first : i % 3 == 1 ? second : Rgb{i % 50, 200, i % 7 * 30});
  // Two colours of one bucket with the same red, widest with the third: they sort alike, the
  // split falls between them, and the one listed first (the newer) gets a palette entry alone.
  ASSERT_EQ(bucketOf(1, 2, 3), bucketOf(1, 96, 52));
  const std::vector<Rgb> bucketMates = {{1, 2, 3}, {1, 96, 52}, {255, 0, 0}};
  std::vector<Rgb> gradient;  // 40000 colours: one bit less
  for (int i = 0; i < 40000; ++i) gradient.emplace_back(i % 256, i / 256, i * 7 % 256);
  std::vector<Rgb> noise;  // three bits less before 32767 colours are left
  uint32_t seed = 12345;
  for (int i = 0; i < 40000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.emplace_back(seed >> 8 & 0xFF, seed >> 16 & 0xFF, seed >> 24);
  }
  struct Case {
    const char* label;
    const std::vector<Rgb>* pixels;
    uint32_t rows;
    int colors;
    bool exclude;
    Rgb excluded;
  } cases[] = {
      {"bucket_mates_on_the_split", &bucketMates, 1, 2, false, {}},
      {"colliding_colours", &fewColours, 10, 8, false, {}},
      {"colliding_colours_one_excluded", &fewColours, 10, 8, true, first},
      {"gradient", &gradient, 200, 256, false, {}},
      {"noise", &noise, 160, 256, false, {}},
      // The excluded colour's pixels are masked like the others and then left alone.
      {"noise_excluded_after_masking", &noise, 160, 64, true, {0xA8, 0x40, 0x18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Rgb> palette;
    const std::vector<Rgb> expected = quantisedByThePublicSteps(*c.pixels, c.rows, c.colors, c.exclude, c.excluded, &palette);
    if (c.exclude) {
      ASSERT_GT(std::count(expected.begin(), expected.end(), c.excluded), 0);
    }
    Image* image = new_Image(PPM, RGB, 3, c.rows, static_cast<uint32_t>(c.pixels->size()) / c.rows, DAXO_BYTE, REAL);
    for (size_t i = 0; i < c.pixels->size(); ++i) {
      image->image_ptr[0]->real_rows[0][i] = static_cast<unsigned char>(std::get<0>((*c.pixels)[i]));
      image->image_ptr[1]->real_rows[0][i] = static_cast<unsigned char>(std::get<1>((*c.pixels)[i]));
      image->image_ptr[2]->real_rows[0][i] = static_cast<unsigned char>(std::get<2>((*c.pixels)[i]));
    }
    const auto [er, eg, eb] = c.excluded;
    setVerbose_DAXO();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(median_cut_segment(image, c.colors, c.exclude, packColor_DAXO(er, eg, eb)), image);
    const std::string out = ::testing::internal::GetCapturedStderr();
    setQuiet_DAXO();
    const std::vector<Rgb> got = pixelsOf(image);
    EXPECT_TRUE(got == expected);
    // Every printed row: the entry's colour and the pixels mapped to it, which the excluded
    // colour's own pixels are not. (The palettes here have no colour twice.)
    size_t rows = 0;
    for (size_t at = out.find("print: "); at != std::string::npos; at = out.find("print: ", at + 1)) {
      int r = 0, g = 0, b = 0;
      unsigned count = 0;
      if (std::sscanf(out.c_str() + at + 7, "%d %d %d\t%u", &r, &g, &b, &count) != 4) continue;
      ++rows;
      ASSERT_EQ(std::count(palette.begin(), palette.end(), Rgb{r, g, b}), 1);
      unsigned mapped = 0;
      for (size_t i = 0; i < got.size(); ++i)
        if (got[i] == Rgb{r, g, b} && !(c.exclude && expected[i] == c.excluded)) ++mapped;
      EXPECT_EQ(count, mapped) << r << " " << g << " " << b;
    }
    EXPECT_EQ(rows, static_cast<size_t>(c.colors));
    delete_Image(image);
  }
}

// In a child process: quantises under an address-space limit far below what the palette needs,
// and exits with 3 when the result is null and the pixels kept their colours.
void quantiseWithoutMemory() {
  const std::vector<Rgb> pixels = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  Image* image = rowImage(pixels);
  rlimit limit{512u << 20, 512u << 20};
  setrlimit(RLIMIT_AS, &limit);
  // A palette of 2^30 entries needs several GB.
  Image* result = median_cut_segment(image, 1 << 30, 0, 0);
  std::exit(result == nullptr && pixelsOf(image) == pixels ? 3 : 4);
}

// Without memory for the palette the image is not remapped and the result is null.
TEST_F(MedianCut, PaletteThatCanNotBeAllocatedLeavesTheImageUnmapped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not work under the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "an address-space limit does not work under the address sanitizer";
#endif
#endif
  EXPECT_EXIT(quantiseWithoutMemory(), ::testing::ExitedWithCode(3), "mediancut-error>: out of memory");
}

TEST_F(MedianCut, InteractiveAsksForTheNumberOfColours) {
  char path[] = "/tmp/colorhist_answers.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // 1 is out of range and asked again.
  ASSERT_EQ(write(fd, "1\n2\n", 4), 4);
  close(fd);
  ASSERT_NE(std::freopen(path, "rb", stdin), nullptr);
  Image* image = rowImage({{0, 0, 0}, {0, 0, 0}, {250, 0, 0}, {255, 0, 0}, {0, 0, 250}});
  setVerbose_DAXO();
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(median_cut_interactive(image), image);
  const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("\nPlease enter the number of desired colors: "), std::string::npos) << out;
  EXPECT_NE(out.find("choosing 2 colors..."), std::string::npos) << out;
  ColorHist* hist = new_ColorHist();
  ASSERT_EQ(compute_ColorHist(hist, image, 100), 1);
  EXPECT_EQ(hist->entries, 2u);
  delete_ColorHist(hist);
  delete_Image(image);
  std::remove(path);
}

}  // namespace
