// The palette histogram against libnetpbm's own on the whole pixel array: same colours in the
// same order with the same counts, the same refusals, and the same indices.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "daxo_internal.h"
#include "formats/netpbm.h"
#include "formats/palette.h"

namespace {

// The same picture held twice: as planar byte bands for the code under test and as interleaved
// pixels for libnetpbm. The struct has no destructor, so whoever receives it must pass image to
// delete_Image.
struct Picture {
  Image* image;
  std::vector<pixel> pixels;  // the same picture as libnetpbm holds it
};

// rows x cols pixels drawn from `colours` random colours, in runs as pictures have them.
Picture randomPicture(uint32_t rows, uint32_t cols, int colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<pixel> palette(colours);
  for (pixel& p : palette) PPM_ASSIGN(p, random() & 0xFF, random() & 0xFF, random() & 0xFF);
  Picture picture{new_Image(PPM, RGB, 3, rows, cols, DAXO_BYTE, REAL), {}};
  const size_t count = size_t{rows} * cols;
  for (size_t i = 0; i < count;) {
    const pixel p = palette[i < palette.size() ? i : random() % palette.size()];  // every colour appears
    // A run is 1 to 5 pixels long and is cut off at the picture's end. This loop advances i, which
    // is why the outer loop has no step of its own.
    for (size_t run = 1 + random() % 5; run > 0 && i < count; --run, ++i) {
      picture.pixels.push_back(p);
      // Row 0 is indexed past its own width, which relies on a band's rows lying one after
      // another: with 9 columns, i = 10 lands on row 1, column 1.
      picture.image->image_ptr[0]->real_rows[0][i] = static_cast<unsigned char>(PPM_GETR(p));
      picture.image->image_ptr[1]->real_rows[0][i] = static_cast<unsigned char>(PPM_GETG(p));
      picture.image->image_ptr[2]->real_rows[0][i] = static_cast<unsigned char>(PPM_GETB(p));
    }
  }
  return picture;
}

TEST(Palette, HistogramIsLibnetpbmsWithoutItsPixelArray) {
  pm_init("palette_test", 0);
  struct Case {
    uint32_t rows, cols;
    int colours, maxColors;
  };
  const Case cases[] = {{1, 1, 1, 256},     {7, 9, 2, 256},   {40, 33, 17, 256}, {64, 64, 200, 256},
                        {64, 64, 256, 256}, {64, 64, 257, 256}, {30, 30, 3, 2},    {50, 50, 5000, 256}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    Picture picture = randomPicture(c.rows, c.cols, c.colours, seed++);
    std::vector<pixel*> rows(c.rows);
    // libnetpbm takes row pointers, so these point into the flat vector and stay valid only while
    // pixels is not resized.
    for (uint32_t r = 0; r < c.rows; ++r) rows[r] = picture.pixels.data() + size_t{r} * c.cols;
    std::vector<unsigned char> scratch(3 * c.cols);
    int theirCount = -1, ourCount = -1;
    colorhist_vector theirs = nullptr, ours = nullptr;
    daxo::underNetpbm([&] {
      theirs = ppm_computecolorhist(rows.data(), static_cast<int>(c.cols), static_cast<int>(c.rows), c.maxColors,
                                    &theirCount);
      ours = daxo::colorHistogram(picture.image, c.maxColors, scratch.data(), &ourCount);
    });
    // Once both results are known to be null or non-null together, testing one of them is enough
    // below.
    ASSERT_EQ(ours == nullptr, theirs == nullptr) << c.colours << " colours";
    if (theirs != nullptr) {
      ASSERT_EQ(ourCount, theirCount);
      // The index is built from our histogram and the hash from libnetpbm's, so equal lookups also
      // confirm the entry order.
      const daxo::PaletteIndex index(ours, ourCount);
      colorhash_table hash = ppm_colorhisttocolorhash(theirs, theirCount);
      for (int i = 0; i < theirCount; ++i) {
        EXPECT_TRUE(PPM_EQUAL(ours[i].color, theirs[i].color)) << "entry " << i << " of " << c.colours;
        EXPECT_EQ(ours[i].value, theirs[i].value) << "entry " << i;
      }
      for (size_t i = 0; i < picture.pixels.size(); i += 7) {
        pixel p = picture.pixels[i];
        ASSERT_EQ(index.find(PPM_GETR(p), PPM_GETG(p), PPM_GETB(p)), ppm_lookupcolor(hash, &p));
      }
      // An absent colour gives a negative index on both sides. The lambda is there because
      // PPM_ASSIGN needs a variable to fill.
      EXPECT_EQ(index.find(1, 2, 3) < 0, [&] {
        pixel p;
        PPM_ASSIGN(p, 1, 2, 3);
        return ppm_lookupcolor(hash, &p) < 0;
      }());
      ppm_freecolorhash(hash);
      ppm_freecolorhist(theirs);
      // Our histogram is released by libnetpbm too, so colorHistogram must return memory that this
      // call can free.
      ppm_freecolorhist(ours);
    }
    delete_Image(picture.image);
  }
}

}  // namespace
