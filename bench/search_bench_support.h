// What the search and exact-optimum benchmarks and bench/tools/polygon_table share: the standard
// output silenced while a run prints its progress, and the total error of a polygon.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "search.h"

namespace bench {

// Points the standard output at /dev/null while it lives: the search prints a line per
// generation, which would drown the table.
class SilencedOutput {
 public:
  SilencedOutput() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    close(sink);
  }
  ~SilencedOutput() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

 private:
  int saved_;
};

// The sum of the errors of the k segments.
inline float totalError(const Segment* segments, int k) {
  float sum = 0.0f;
  for (int s = 0; s < k; ++s) sum += segments[s].error;
  return sum;
}

}  // namespace bench
