// Thins a PGM picture (dark strokes on a light ground) the way polyga does, and prints the
// seconds the thinning took, without the file's reading: the comparison's own timer.
#include <chrono>
#include <cstdio>

#include "daxo_internal.h"
#include "polyga.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: thin_file PICTURE.pgm\n");
    return 2;
  }
  setQuiet_DAXO();
  Image* image = read_Image(argv[1], 0);
  if (image == nullptr) return 1;
  // The thinning prints a report per pass; it is not part of what is timed.
  std::FILE* report = std::freopen("/dev/null", "w", stdout);
  const auto start = std::chrono::steady_clock::now();
  Image* thinned = thin_Image(image, 1);
  const auto stop = std::chrono::steady_clock::now();
  if (report == nullptr || thinned == nullptr) return 1;
  std::fprintf(stderr, "%.6f\n", std::chrono::duration<double>(stop - start).count());
  return 0;
}
