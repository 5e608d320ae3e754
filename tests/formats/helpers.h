// Small tools shared by the format tests: a scratch directory per test, byte files, images made
// by hand, and the external netpbm and libjpeg programs used to check what the library writes.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdio_ext.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "daxo_internal.h"

namespace formats_test {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void writeFile(const std::string& path, const std::string& text) { writeFile(path, bytesOf(text)); }

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Full path of an installed program, or "" when it is missing.
inline std::string tool(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

#define REQUIRE_TOOL(var, name)                                  \
  const std::string var = ::formats_test::tool(name);            \
  if (var.empty()) GTEST_SKIP() << name << " is not installed"

// Runs a shell command line built by the test (paths are the test's own), returning its
// standard output; status receives the exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int rc = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

// A scratch directory per test, removed afterwards; the verbose flag is restored.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/formats_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    setVerbose_DAXO();
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// Image of DAXO_BYTE bands from row-major samples, one vector per band.
inline Image* makeImage(int format, int space, uint32_t rows, uint32_t cols,
                        std::initializer_list<std::vector<int>> bands) {
  Image* image = new_Image(format, space, static_cast<int>(bands.size()), rows, cols, DAXO_BYTE, REAL);
  int b = 0;
  for (const auto& samples : bands) {
    for (uint32_t i = 0; i < rows * cols; ++i) image->image_ptr[b]->real_rows[0][i] = static_cast<unsigned char>(samples[i]);
    ++b;
  }
  return image;
}

// Image whose samples follow a formula of (band, row, col).
template <typename F>
Image* patternImage(int format, int space, int bands, uint32_t rows, uint32_t cols, F sample) {
  Image* image = new_Image(format, space, bands, rows, cols, DAXO_BYTE, REAL);
  for (int b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) image->image_ptr[b]->real_rows[r][c] = static_cast<unsigned char>(sample(b, r, c));
  return image;
}

inline std::vector<int> band(const Image* image, int b) {
  const Matrix* m = image->image_ptr[b];
  std::vector<int> out(m->rows * m->cols);
  for (size_t i = 0; i < out.size(); ++i) out[i] = m->real_rows[0][i];
  return out;
}

// The standard input reads from a file holding text (for dialogues and standard-input readers).
inline void feedStandardInput(const std::string& path, const Bytes& bytes) {
  writeFile(path, bytes);
  ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
}

// The standard input reads from a pipe holding bytes (at most a pipe's capacity), so that the
// reader can not learn the size of what is coming.
inline void feedStandardInputThroughPipe(const Bytes& bytes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_LE(bytes.size(), 60000u);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  __fpurge(stdin);
  ASSERT_EQ(dup2(fds[0], 0), 0);
  close(fds[0]);
  std::clearerr(stdin);
}

// Number of descriptors the process has open now (for checking that a read left none behind).
inline int openDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Owns an Image for the length of a test.
struct ImageHolder {
  Image* image = nullptr;
  explicit ImageHolder(Image* i) : image(i) {}
  ~ImageHolder() { if (image != nullptr) delete_Image(image); }
  ImageHolder(const ImageHolder&) = delete;
  ImageHolder& operator=(const ImageHolder&) = delete;
  Image* operator->() const { return image; }
  Image* get() const { return image; }
};

}  // namespace formats_test
