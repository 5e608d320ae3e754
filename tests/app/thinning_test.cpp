// Thresholding and thinning on small pictures drawn in the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture.h"
#include "polyga.h"

namespace {

using Rows = std::vector<std::string>;

// Thins a picture drawn with '#' for ON (255) and '.' for OFF without inversion; returns the
// printed report and leaves the result in *result as text.
std::string thinText(const Rows& rows, Rows* result) {
  Image* image = picture::fromText(rows, 255, 0);
  testing::internal::CaptureStdout();
  Image* thinned = thin_Image(image, 0);
  std::string report = testing::internal::GetCapturedStdout();
  EXPECT_EQ(thinned, image);
  // A caller interested in the report alone passes nullptr; the text has to be taken before the
  // image is deleted.
  if (result != nullptr) *result = picture::toText(image, 255);
  delete_Image(image);
  return report;
}

// Number of 8-connected groups of '#' pixels.
int components(Rows rows) {
  int count = 0;
  // A flood fill that erases what it has counted, which is why the rows are taken by value. There
  // must be at least one row, and the first one sets the width for all.
  const int height = static_cast<int>(rows.size()), width = static_cast<int>(rows[0].size());
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      if (rows[r][c] != '#') continue;
      ++count;
      std::vector<std::pair<int, int>> stack{{r, c}};
      rows[r][c] = '.';
      while (!stack.empty()) {
        auto [y, x] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int ny = y + dy, nx = x + dx;
            if (ny >= 0 && nx >= 0 && ny < height && nx < width && rows[ny][nx] == '#') {
              // Erasing on push rather than on pop puts a pixel on the stack at most once. It also
              // makes the step dy = dx = 0 harmless, since the centre is already '.'.
              rows[ny][nx] = '.';
              stack.push_back({ny, nx});
            }
          }
      }
    }
  return count;
}

// True when no 2 x 2 block is wholly ON: the skeleton is one pixel wide.
bool onePixelWide(const Rows& rows) {
  // Written as r + 1 < size because size() - 1 would wrap round for an empty picture.
  for (size_t r = 0; r + 1 < rows.size(); ++r)
    for (size_t c = 0; c + 1 < rows[r].size(); ++c)
      if (rows[r][c] == '#' && rows[r][c + 1] == '#' && rows[r + 1][c] == '#' && rows[r + 1][c + 1] == '#')
        return false;
  return true;
}

TEST(Threshold, LevelItselfBecomesOff) {
  const unsigned char input[] = {0, 1, 127, 128, 129, 200, 255};
  // Only values above the level turn ON: 128 at level 128 gives 0, 129 gives 255.
  const unsigned char expected[] = {0, 0, 0, 0, 255, 255, 255};
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 1, sizeof input, DAXO_BYTE, REAL);
  std::memcpy(image->image_ptr[0]->real_rows[0], input, sizeof input);
  EXPECT_EQ(threshold_Image(image, 128), image);
  EXPECT_EQ(std::memcmp(image->image_ptr[0]->real_rows[0], expected, sizeof expected), 0);
  threshold_Image(image, 0);  // the 255s stay, the 0s stay
  EXPECT_EQ(std::memcmp(image->image_ptr[0]->real_rows[0], expected, sizeof expected), 0);
  delete_Image(image);
}

TEST(Threshold, RefusesImagesThatAreNotBytes) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 2, 2, DAXO_SHORT, REAL);
  testing::internal::CaptureStderr();
  EXPECT_EQ(threshold_Image(image, 128), nullptr);
  // Both calls refuse with nullptr and a message under their own name; the image stays with the
  // caller, who deletes it below.
  EXPECT_EQ(thin_Image(image, 1), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("<threshold_Image-error>: band 0 must hold one byte per pixel"), std::string::npos);
  EXPECT_NE(err.find("<thin_Image-error>: band 0 must hold one byte per pixel"), std::string::npos);
  delete_Image(image);
}

// Shapes whose pixels all become KEPT in pass 1: nothing is removed, pass 2 still runs.
TEST(Thinning, EndPointsJunctionsAndLinesAreKept) {
  struct Case {
    const char* name;
    Rows rows;
    int ons;
  };
  // An end point or an isolated pixel has at most one neighbour present and is kept for that. A
  // pixel inside a line has two separate neighbours, so its connectivity is 2, which also keeps
  // it; this holds for the diagonal as well.
  const Case cases[] = {
      {"horizontal line", {".........", ".#######.", "........."}, 7},
      {"isolated pixel", {".....", "..#..", "....."}, 1},
      {"diagonal line", {"......", ".#....", "..#...", "...#..", "....#.", "......"}, 4},
  };
  for (const Case& c : cases) {
    Rows result;
    const std::string report = thinText(c.rows, &result);
    const std::string count = std::to_string(c.ons);
    EXPECT_EQ(report, "iteration  1:\t 3)   0;  \niteration  2:\t 3)   0;  \n" + count + " thinned out of " + count +
                          " original ONs (100%)\n")
        << c.name;
    EXPECT_EQ(result, c.rows) << c.name;
  }
}

// The arms go in pass 1; their labels still count as present later in the pass, so the centre
// sees its four edge neighbours present and its corners absent and is kept.
TEST(Thinning, PlusKeepsItsCentre) {
  Rows result;
  const std::string report = thinText({".......", "...#...", "..###..", "...#...", "......."}, &result);
  // All five pixels are counted as original ONs and the four arms are removed, so 1 * 100 / 5
  // gives 20 per cent.
  EXPECT_EQ(report, "iteration  1:\t 3)   4;  \niteration  2:\t 3)   0;  \n1 thinned out of 5 original ONs (20%)\n");
  EXPECT_EQ(result, (Rows{".......", ".......", "...#...", ".......", "......."}));
}

TEST(Thinning, RectangleOutlineLosesItsCornersInPassOne) {
  Rows result;
  const std::string report = thinText({"...........", "..#######..", "..#.....#..", "..#.....#..", "..#.....#..",
                                       "..#######..", "..........."},
                                      &result);
  // The outline has 2 * 7 + 2 * 3 = 20 pixels. A corner has two neighbours on adjacent sides and
  // can go without breaking the outline, as those two still touch diagonally; 16 of 20 remain.
  EXPECT_EQ(report, "iteration  1:\t 3)   4;  \niteration  2:\t 3)   0;  \n16 thinned out of 20 original ONs (80%)\n");
  const Rows expected = {"...........", "...#####...", "..#.....#..", "..#.....#..",
                         "..#.....#..", "...#####...", "..........."};
  EXPECT_EQ(result, expected);
}

// Two rows of a thick bar face each other; the side test keeps the pass from removing both.
TEST(Thinning, ThickBarsThinToOneConnectedLine) {
  const Rows bars[] = {
      {"............", ".##########.", ".##########.", "............"},
      {"............", ".##########.", ".##########.", ".##########.", ".##########.", ".##########.", "............"},
      {"........", ".####...", ".####...", ".####...", ".####...", ".####...", ".####...", ".####...", ".####...",
       "........"},
  };
  for (const Rows& bar : bars) {
    Rows result;
    thinText(bar, &result);
    // The two checks belong together: a broken line would pass the width check, and an untouched
    // bar would pass the count of components.
    EXPECT_EQ(components(result), 1) << testing::PrintToString(result);
    EXPECT_TRUE(onePixelWide(result)) << testing::PrintToString(result);
  }
}

TEST(Thinning, ReportCountsRemovalsPerPass) {
  const std::string report =
      thinText({"............", ".##########.", ".##########.", ".##########.", ".##########.", ".##########.",
                "............"},
               nullptr);
  // Each pass peels one layer: the border of the 5 x 10 bar is 26 pixels, that of the remaining 3
  // x 8 is 18, and the line of 6 left over has nothing to remove. The count is padded to three
  // places, hence the two spaces before 26.
  EXPECT_EQ(report,
            "iteration  1:\t 3)  26;  \niteration  2:\t 3)  18;  \niteration  3:\t 3)   0;  \n"
            "6 thinned out of 50 original ONs (12%)\n");
}

TEST(Thinning, FramePixelsAreClearedAndNeverCounted) {
  Rows result;
  // The 16 pixels of the frame are ON at first but are cleared before counting, which leaves the
  // centre as the single original ON.
  const std::string report = thinText({"#####", "#...#", "#.#.#", "#...#", "#####"}, &result);
  EXPECT_EQ(result, (Rows{".....", ".....", "..#..", ".....", "....."}));
  EXPECT_NE(report.find("1 thinned out of 1 original ONs (100%)"), std::string::npos);
}

TEST(Thinning, EmptyPicturesReportZeroPerCent) {
  // The 2 x 2 and 1 x 9 pictures have no interior pixel at all; they must still report two passes,
  // and a count of zero must not lead to a division by zero.
  for (auto [rows, cols] : {std::pair{6u, 7u}, std::pair{2u, 2u}, std::pair{1u, 9u}}) {
    Image* image = picture::blank(rows, cols, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(thin_Image(image, 0), image);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "iteration  1:\t 3)   0;  \niteration  2:\t 3)   0;  \n0 thinned out of 0 original ONs (0%)\n")
        << rows << "x" << cols;
    delete_Image(image);
  }
}

TEST(Thinning, StopsAfterTwentyOnePassesWithNuts) {
  // The square of 60 x 60 keeps a margin of two, so clearing the frame takes nothing from it. At
  // about one layer a pass, 21 passes leave a block roughly 18 pixels wide around the middle.
  Rows square(64, std::string(64, '.'));
  for (int r = 2; r < 62; ++r)
    for (int c = 2; c < 62; ++c) square[r][c] = '#';
  Rows result;
  const std::string report = thinText(square, &result);
  EXPECT_NE(report.find("iteration 21:"), std::string::npos);
  EXPECT_EQ(report.find("iteration 22:"), std::string::npos);
  // 35 is the length of the message including its newline, so this also checks that it comes last.
  EXPECT_EQ(report.substr(report.size() - 35), "Nuts -- maximum iterations reached\n");
  // The pixels still undecided at the limit are kept: the middle of the square is still there.
  EXPECT_EQ(result[32][32], '#');
  EXPECT_FALSE(onePixelWide(result));
}

// The thinning rules applied the plain way: every pass visits every interior pixel, with no row
// runs and no rows passed over. Returns the report thin_Image(image, 0) should print.
std::string thinEveryPixel(std::vector<std::vector<int>>& px) {
  const int rows = static_cast<int>(px.size()), cols = static_cast<int>(px[0].size());
  // With the frame cleared and left out of the scans below, all eight neighbours of a visited
  // pixel exist. The picture comes in as 0 and 255 and is overwritten with the thinned one.
  for (int y = 0; y < rows; ++y) px[y][0] = px[y][cols - 1] = 0;
  for (int x = 0; x < cols; ++x) px[0][x] = px[rows - 1][x] = 0;
  long initial = 0, total = 0, inPass = 0;
  // Decides one undecided pixel (255) in the pass with threshold p. Neighbours of at least p count
  // as present: undecided and kept (254) ones, and those labelled p or p + 1 earlier in this pass.
  // Labels of former passes lie below p and count as absent.
  auto test = [&](int y, int x, int p) {
    // Clockwise from the top left, so odd indices are edge neighbours and even ones corners; the
    // gap and connectivity counts below depend on this order.
    const int n[8] = {px[y - 1][x - 1], px[y - 1][x], px[y - 1][x + 1], px[y][x + 1],
                      px[y + 1][x + 1], px[y + 1][x], px[y + 1][x - 1], px[y][x - 1]};
    int present = 0;
    for (int v : n) present += v >= p;
    // A pixel wholly surrounded is inside the shape and stays undecided for a later pass.
    if (present == 8) return;
    int gap = 0;
    for (int s = 0; s < 8; ++s) {
      int length = 0;
      while (length < 8 && n[(s + length) % 8] < p) ++length;
      // The longest run of absent neighbours, taken round the circle so that a run across index 7
      // to 0 is not split.
      gap = std::max(gap, length);
    }
    int connectivity = 0;
    const int edges[4] = {1, 3, 5, 7};
    // Counts the separate groups of neighbours: each step from an absent edge to a present next
    // edge starts one, and the corners below add those standing alone between two absent edges.
    // With just the left and right neighbours present the result is 2, and removing the pixel
    // would cut the line.
    for (int i = 0; i < 4; ++i) connectivity += n[edges[i]] < p && n[edges[(i + 1) % 4]] >= p;
    const int corners[4][3] = {{2, 1, 3}, {4, 3, 5}, {6, 5, 7}, {0, 7, 1}};
    for (const auto& c : corners) connectivity += n[c[0]] >= p && n[c[1]] < p && n[c[2]] < p;
    if (connectivity == 1 && gap >= 2 && present >= 2) {
      auto labelled = [p](int v) { return v == p || v == p + 1; };
      // Without an undecided or kept neighbour the shape would vanish with this pixel. In a lone 2
      // x 2 block three pixels are labelled and the fourth stops here; in the next pass it finds
      // no neighbour present and is kept.
      bool stays = std::none_of(n, n + 8, [](int v) { return v >= 254; });
      // The side tests spare a pixel whose opposite side was labelled in this same pass. In a bar
      // two rows high the upper row goes first; a pixel in the middle of the lower row then sees a
      // labelled neighbour above and present ones on the left and right, and stays.
      stays |= (n[6] >= 254 || n[5] >= p) && labelled(n[7]) && (n[0] >= p + 1 || n[1] >= p);
      stays |= (n[2] >= 254 || n[3] >= p) && labelled(n[1]) && (n[0] >= p + 1 || n[7] >= p);
      stays |= (n[2] >= 254 || n[1] >= p) && labelled(n[3]) && (n[4] >= 254 || n[5] >= p);
      if (!stays) {
        // The label records the side: p + 1 when nothing is present above or to the left, p
        // otherwise. The tests on n[0] above tell the two apart.
        px[y][x] = n[0] < p && n[1] < p && n[2] < p && n[7] < p ? p + 1 : p;
        ++inPass;
        ++total;
      }
      return;
    }
    // Junctions, end points and the centre of a plus are fixed for good: passes visit 255 alone,
    // and 254 is above any label, the highest being 42 in pass 21.
    if (connectivity >= 2 || present <= 1 || (connectivity == 0 && present == 4)) px[y][x] = 254;
  };
  std::string report;
  char line[128];
  for (int y = 1; y < rows - 1; ++y)
    for (int x = 1; x < cols - 1; ++x) {
      // Counting during the scan is sound because a test changes no pixel but its own, so those
      // ahead still hold their original values.
      initial += px[y][x] >= 1;
      if (px[y][x] == 255) test(y, x, 1);
    }
  std::snprintf(line, sizeof line, "iteration  1:\t 3) %3ld;  \n", inPass);
  report += line;
  int passes = 1;
  // The second pass runs even if the first removed nothing. p grows by 2 since each pass uses two
  // labels: 1 and 2 in the first, 3 and 4 in the second.
  for (int p = 3; passes < 21 && (passes == 1 || inPass > 0); p += 2) {
    inPass = 0;
    for (int y = 1; y < rows - 1; ++y)
      for (int x = 1; x < cols - 1; ++x)
        if (px[y][x] == 255) test(y, x, p);
    std::snprintf(line, sizeof line, "iteration %2d:\t 3) %3ld;  \n", ++passes, inPass);
    report += line;
  }
  const long remaining = initial - total;
  std::snprintf(line, sizeof line, "%ld thinned out of %ld original ONs (%ld%%)\n", remaining, initial,
                initial > 0 ? remaining * 100 / initial : 0);
  report += line;
  // Reaching pass 21 is not enough; the message needs that pass to have still removed something.
  if (passes == 21 && inPass > 0) report += "Nuts -- maximum iterations reached\n";
  // Undecided pixels end up ON like the kept ones; labelled ones become 0.
  for (int y = 1; y < rows - 1; ++y)
    for (int x = 1; x < cols - 1; ++x) px[y][x] = px[y][x] >= 254 ? 255 : 0;
  return report;
}

// Later passes only visit the row runs of pass 1 (merged across short gaps) and skip rows
// without an undecided pixel; on any picture that must give what visiting every pixel gives.
TEST(Thinning, RowRunsGiveTheSameResultAsVisitingEveryPixel) {
  // The fixed seed makes a trial number in a failure message repeatable.
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    // At least 3 x 3, so there is always an interior pixel.
    const int rows = 3 + static_cast<int>(random() % 40), cols = 3 + static_cast<int>(random() % 60);
    std::vector<std::vector<int>> expected(rows, std::vector<int>(cols, 0));
    const unsigned scatter = random() % 30;  // per cent of scattered single pixels
    for (auto& row : expected)
      for (int& v : row) v = random() % 100 < scatter ? 255 : 0;
    for (int blob = static_cast<int>(random() % 7); blob > 0; --blob) {
      const int top = static_cast<int>(random() % rows), left = static_cast<int>(random() % cols);
      const int height = 1 + static_cast<int>(random() % 25), width = 1 + static_cast<int>(random() % 30);
      for (int y = top; y < std::min(rows, top + height); ++y)
        for (int x = left; x < std::min(cols, left + width); ++x) expected[y][x] = 255;
    }
    Image* image = new_Image(PGM, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) image->image_ptr[0]->real_rows[y][x] = static_cast<unsigned char>(expected[y][x]);
    testing::internal::CaptureStdout();
    thin_Image(image, 0);
    const std::string report = testing::internal::GetCapturedStdout();
    // The image was filled from expected before this call, which turns expected from the drawn
    // picture into the thinned one.
    const std::string expectedReport = thinEveryPixel(expected);
    ASSERT_EQ(report, expectedReport) << "trial " << trial;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        ASSERT_EQ(image->image_ptr[0]->real_rows[y][x], expected[y][x]) << "trial " << trial << " at " << y << "," << x;
    delete_Image(image);
  }
}

TEST(Thinning, InversionThinsDarkShapesAndBringsThemBackDark) {
  // A dark ring, three pixels thick, on white, touching the border on the left.
  Rows rows(16, std::string(20, '.'));
  // Rows 1 to 14 and columns 0 to 17 minus the inner rows 4 to 11 and columns 3 to 14 leave three
  // pixels on each side. Column 0 belongs to the frame and is cleared by the thinning.
  for (int r = 1; r < 15; ++r)
    for (int c = 0; c < 18; ++c) {
      const bool inner = r >= 4 && r <= 11 && c >= 3 && c <= 14;
      if (!inner) rows[r][c] = '#';
    }
  Image* image = picture::fromText(rows, 0, 255);
  testing::internal::CaptureStdout();
  ASSERT_EQ(thin_Image(image, 1), image);
  testing::internal::GetCapturedStdout();
  const Matrix* band = image->image_ptr[0];
  for (uint32_t r = 0; r < band->rows; ++r)
    for (uint32_t c = 0; c < band->cols; ++c) {
      const unsigned char v = band->real_rows[r][c];
      ASSERT_TRUE(v == 0 || v == 255) << r << "," << c;
      if (r == 0 || c == 0 || r + 1 == band->rows || c + 1 == band->cols) {
        // Frame pixels are cleared to OFF while the picture is inverted, so they come back white,
        // even where the ring was dark.
        ASSERT_EQ(v, 255) << r << "," << c;
      }
    }
  const Rows skeleton = picture::toText(image, 0);
  EXPECT_EQ(components(skeleton), 1) << testing::PrintToString(skeleton);
  EXPECT_TRUE(onePixelWide(skeleton)) << testing::PrintToString(skeleton);
  // Still a ring: the hole in the middle stays white, with skeleton on both sides of it.
  EXPECT_EQ(skeleton[8][8], '.');
  // Column 8 is the hole itself; columns 0 to 7 and 9 to 19 must each hold a piece of the ring.
  EXPECT_NE(skeleton[8].substr(0, 8).find('#'), std::string::npos);
  EXPECT_NE(skeleton[8].substr(9).find('#'), std::string::npos);
  delete_Image(image);
}

}  // namespace
