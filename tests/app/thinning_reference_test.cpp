// The thinning against its former, plain implementation: on every picture below both must leave
// the same pixels and print the same report, with and without inversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "thinning_reference.h"

namespace {

using Draw = std::function<unsigned char(uint32_t y, uint32_t x, std::mt19937& random)>;

// The dimensions also seed the generator in drawScene, so a scene gives the same bytes each time
// it is drawn; the comparison of the two thinnings rests on that.
struct Scene {
  std::string name;
  uint32_t rows;
  uint32_t cols;
  Draw draw;
};

Image* drawScene(const Scene& scene) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, scene.rows, scene.cols, DAXO_BYTE, REAL);
  // Scenes of equal size share a seed. The three 64 x 97 noise pictures therefore see the same
  // random numbers, and a pixel that is ink at 10 per cent is ink at 50 and 85 too.
  std::mt19937 random(scene.rows * 7919u + scene.cols);
  for (uint32_t y = 0; y < scene.rows; ++y)
    for (uint32_t x = 0; x < scene.cols; ++x) image->image_ptr[0]->real_rows[y][x] = scene.draw(y, x, random);
  return image;
}

std::string thinReported(Image* image, int invert, bool reference) {
  // Both implementations print to stdout, so the text is captured around the call; the expectation
  // below holds them to working in place and handing back the image they were given.
  testing::internal::CaptureStdout();
  Image* thinned = reference ? thinning_reference::thin(image, invert) : thin_Image(image, invert);
  std::string report = testing::internal::GetCapturedStdout();
  EXPECT_EQ(thinned, image);
  return report;
}

// Ink (dark, 0) where inside says so: the pictures are thinned inverted, as the pipeline does.
Draw ink(std::function<bool(double y, double x)> inside) {
  return [inside](uint32_t y, uint32_t x, std::mt19937&) -> unsigned char { return inside(y, x) ? 0 : 255; };
}

Draw noise(unsigned percent) {
  return [percent](uint32_t, uint32_t, std::mt19937& random) -> unsigned char {
    return random() % 100 < percent ? 0 : 255;
  };
}

// Rectangles and discs at random places, some across the border.
Draw blobs(uint32_t rows, uint32_t cols, int count, unsigned seed) {
  // For a rectangle y and x are the top left corner and height and width its extent; for a disc
  // they are the centre and the two half axes.
  struct Blob {
    double y, x, height, width;
    bool disc;
  };
  std::mt19937 random(seed);
  // The shapes are fixed here by their own generator and copied into the lambda, so the pixels
  // draw no further random numbers. With 23 rows the height is 1 + (0 to 7); being at least 1, it
  // also keeps the divisions for discs defined.
  std::vector<Blob> shapes;
  for (int i = 0; i < count; ++i)
    shapes.push_back({double(random() % rows), double(random() % cols), 1.0 + random() % (rows / 3 + 1),
                      1.0 + random() % (cols / 3 + 1), random() % 2 == 0});
  return ink([shapes](double y, double x) {
    return std::any_of(shapes.begin(), shapes.end(), [&](const Blob& b) {
      if (b.disc) return std::hypot((y - b.y) / b.height, (x - b.x) / b.width) < 1.0;
      return y >= b.y && y < b.y + b.height && x >= b.x && x < b.x + b.width;
    });
  });
}

std::vector<Scene> scenes() {
  std::vector<Scene> list = {
      {"1x1 ink", 1, 1, ink([](double, double) { return true; })},
      {"2x2 ink", 2, 2, ink([](double, double) { return true; })},
      {"3x3 ink", 3, 3, ink([](double, double) { return true; })},
      {"3x3 centre", 3, 3, ink([](double y, double x) { return y == 1 && x == 1; })},
      {"1x40 ink", 1, 40, ink([](double, double) { return true; })},
      {"40x1 ink", 40, 1, ink([](double, double) { return true; })},
      {"empty", 37, 53, ink([](double, double) { return false; })},
      {"full", 37, 53, ink([](double, double) { return true; })},
      {"4x70 full", 4, 70, ink([](double, double) { return true; })},
      {"one-pixel lines", 60, 75, ink([](double y, double x) {
         return y == 7 || x == 11 || y == x || y + x == 70 || (y > 30 && std::fmod(x * 0.37 + y, 9.0) < 1.0);
       })},
      {"thick bars touching the border", 50, 67, ink([](double y, double x) {
         return y < 6 || x > 58 || (y > 20 && y < 31 && x < 40);
       })},
      {"disc too thick for the pass limit", 140, 150,
       ink([](double y, double x) { return std::hypot(y - 70, x - 72) < 62; })},
      {"rings", 203, 211, ink([](double y, double x) {
         // The remainder below 7 gives a disc in the middle and rings starting at radius 20, 40,
         // 60 and 80, each about seven pixels thick.
         const double d = std::hypot(y - 101.5, x - 105.5);
         return d < 99 && std::fmod(d, 20.0) < 7.0;
       })},
      {"strokes", 190, 257, ink([](double y, double x) {
         return std::fmod(y, 32) < 4 || std::fmod(x, 48) < 5 || std::fmod(x + y, 75) < 3;
       })},
      {"letter", 230, 230, ink([](double y, double x) {
         const double d = std::hypot(y - 115, x - 115);
         bool inside = d > 69 && d < 87 && !(x > 138 && std::abs(y - 115) < 34);
         return inside || (std::abs(y - 115) < 7 && x > 57 && x < 126);
       })},
      {"sparse noise", 64, 97, noise(10)},
      {"even noise", 64, 97, noise(50)},
      {"dense noise", 64, 97, noise(85)},
      {"blobs", 120, 131, blobs(120, 131, 12, 5)},
      {"many small blobs", 99, 160, blobs(99, 160, 60, 6)},
      // Grey levels, among them the values the passes use as labels, KEPT and ON.
      {"grey noise", 70, 83,
       [](uint32_t, uint32_t, std::mt19937& random) -> unsigned char { return static_cast<unsigned char>(random()); }},
      {"labels on blobs", 90, 101, [draw = blobs(90, 101, 10, 7)](uint32_t y, uint32_t x, std::mt19937& random) {
         const unsigned char levels[] = {255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 41, 42, 43, 200, 252, 253};
         const unsigned char v = draw(y, x, random);
         // About a quarter of the paper pixels get a level from the list, while ink stays 0. The
         // random numbers are drawn for paper alone, which is repeatable because the blobs beneath
         // are fixed.
         return v == 255 && random() % 4 == 0 ? levels[random() % std::size(levels)] : v;
       }},
  };
  // The widths lie around multiples of 16; 18, 34 and 66 leave 16, 32 and 64 columns inside the
  // one-pixel frame. Each width is also the seed of its blobs.
  for (uint32_t cols : {15u, 16u, 17u, 18u, 31u, 33u, 34u, 47u, 64u, 65u, 66u}) {
    list.push_back({"blobs, " + std::to_string(cols) + " wide", 23, cols, blobs(23, cols, 5, cols)});
  }
  return list;
}

TEST(ThinningReference, SamePixelsAndReportAsTheFormerThinning) {
  for (const Scene& scene : scenes())
    for (int invert : {1, 0}) {
      // Thinning overwrites its picture, so each implementation gets its own drawing of the scene.
      Image* fast = drawScene(scene);
      Image* plain = drawScene(scene);
      const std::string report = thinReported(fast, invert, false);
      const std::string expected = thinReported(plain, invert, true);
      EXPECT_EQ(report, expected) << scene.name << ", invert " << invert;
      const size_t bytes = static_cast<size_t>(scene.rows) * scene.cols;
      const unsigned char* got = fast->image_ptr[0]->real_rows[0];
      const unsigned char* want = plain->image_ptr[0]->real_rows[0];
      // The pixels are compared as one block, which needs the rows to lie back to back from
      // real_rows[0]. The offset of the first difference is turned back into a position: 110 in a
      // picture 53 wide is row 2, column 4.
      const auto [at, _] = std::mismatch(got, got + bytes, want);
      EXPECT_EQ(at, got + bytes) << scene.name << ", invert " << invert << ": first difference at row "
                                 << (at - got) / scene.cols << ", column " << (at - got) % scene.cols;
      delete_Image(fast);
      delete_Image(plain);
    }
}

}  // namespace
