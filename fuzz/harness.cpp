// The shared fuzz harness; see harness.h.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "daxo_internal.h"

namespace fuzz {
namespace {

constexpr uint64_t kFuzzPixelLimit = uint64_t{1} << 22;

// Set once by initialise() and left unchanged after that, so the pointer writeInput() returns
// stays valid from one input to the next.
std::string inputPath;
FILE* reportStream = stderr;

void reportList(const char* format, va_list args) {
  std::vfprintf(reportStream, format, args);
  // Flushed at once because fail() goes on to abort(), which need not write out buffered text.
  std::fflush(reportStream);
}

// Reports and stops the run: libFuzzer keeps the input that got here as a crash.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportList(format, args);
  va_end(args);
  std::abort();
}

// Registered with atexit, so it runs on a normal exit; abort() skips such handlers, and a run
// stopped by fail() leaves its last input on disk.
void removeInput() {
  if (!inputPath.empty()) unlink(inputPath.c_str());
}

std::vector<int> listDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) fail("fuzz harness: cannot list /proc/self/fd: %s\n", std::strerror(errno));
  const int own = dirfd(dir);
  std::vector<int> open;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    // The listing's own descriptor is closed before the return; counting it would report a number
    // that is no longer open.
    if (fd != own) open.push_back(fd);
  }
  closedir(dir);
  // Sorted because readdir promises no order, while check() compares lists with == and searches
  // them with binary_search.
  std::sort(open.begin(), open.end());
  return open;
}

std::string target(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buffer[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. A
  // descriptor that can't be resolved shows as "?", which keeps the report going.
  const ssize_t n = readlink(link, buffer, sizeof buffer - 1);
  return n < 0 ? std::string("?") : std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportList(format, args);
  va_end(args);
}

void initialise(const char* suffix) {
  setQuiet_DAXO();
  // Pictures near the library's own limit take a second each to decode under the sanitizers; a
  // lower limit keeps the run fast and still takes the same paths (the check, the refusal).
  setPixelLimit_DAXO(kFuzzPixelLimit);
  // libFuzzer may point the error stream at /dev/null (-close_fd_mask); the harness's own
  // reports must still be seen.
  if (const int copy = dup(2); copy >= 0) {
    // The copy stays open for the whole process. It is made before the first OpenDescriptors
    // snapshot, so it stands in both lists and never counts as a leak. If fdopen fails, reports
    // stay on stderr.
    if (FILE* stream = fdopen(copy, "w")) reportStream = stream;
  }
  if (std::freopen("/dev/null", "rb", stdin) == nullptr) fail("fuzz harness: cannot open /dev/null\n");

  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/daxo-fuzz-XXXXXX" + suffix;
  // mkstemps overwrites the XXXXXX in place, so it needs a writable, zero-terminated array; the
  // suffix length (4 for ".bin") tells it how many characters to leave alone after them.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) fail("fuzz harness: cannot create %s: %s\n", pattern.c_str(), std::strerror(errno));
  close(fd);
  inputPath = name.data();
  std::atexit(removeInput);
}

const char* writeInput(const uint8_t* data, size_t size) {
  // Mode "wb" truncates, so a short input keeps no tail of a longer one before it.
  FILE* file = std::fopen(inputPath.c_str(), "wb");
  if (file == nullptr) fail("fuzz harness: cannot write %s: %s\n", inputPath.c_str(), std::strerror(errno));
  if (size > 0 && std::fwrite(data, 1, size, file) != size) fail("fuzz harness: short write to %s\n", inputPath.c_str());
  // Buffered bytes may reach the disk only here, so a full disk can show up as a failing close
  // after a good fwrite.
  if (std::fclose(file) != 0) fail("fuzz harness: cannot close %s\n", inputPath.c_str());
  return inputPath.c_str();
}

void feedStandardInput() {
  if (std::freopen(inputPath.c_str(), "rb", stdin) == nullptr)
    fail("fuzz harness: cannot read %s as the standard input: %s\n", inputPath.c_str(), std::strerror(errno));
}

bool pipeStandardInput(const uint8_t* data, size_t size) {
  int ends[2];
  if (pipe(ends) != 0) fail("fuzz harness: pipe: %s\n", std::strerror(errno));
  // The whole input goes in before anything reads it, so it must fit in the pipe's buffer.
  const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
  if (capacity < 0 || size > static_cast<size_t>(capacity)) {
    // The cap keeps the size within int. The kernel may round the request up, for example 100000
    // bytes to 131072, so a result of at least wanted is success; the -1 of a refusal falls below
    // it.
    const int wanted = static_cast<int>(std::min<size_t>(size, 1u << 30));
    if (fcntl(ends[1], F_SETPIPE_SZ, wanted) < wanted) {
      close(ends[0]);
      close(ends[1]);
      return false;
    }
  }
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(ends[1], data + written, size - written);
    if (n <= 0) fail("fuzz harness: writing the pipe: %s\n", std::strerror(errno));
    written += static_cast<size_t>(n);
  }
  // With the last write end closed, the reader gets end of file after the final byte instead of
  // waiting for more.
  close(ends[1]);
  // Descriptor 0 now refers to the pipe, and what it referred to before is closed by the same
  // call. The stdin record itself is not reopened, hence the purge below.
  if (dup2(ends[0], 0) < 0) fail("fuzz harness: dup2: %s\n", std::strerror(errno));
  close(ends[0]);
  // What the previous input left in the stream's buffer, and its end-of-file mark, go.
  __fpurge(stdin);
  std::clearerr(stdin);
  return true;
}

OpenDescriptors::OpenDescriptors() : open_(listDescriptors()) {}

void OpenDescriptors::check(const char* what) const {
  const std::vector<int> now = listDescriptors();
  if (now == open_) return;
  std::string opened, closed;
  std::vector<int> leftOpen;
  // Example: with 0 1 2 3 open before and 0 1 2 5 now, 5 is listed as left open, with its link
  // target, and 3 as closed.
  for (int fd : now)
    if (!std::binary_search(open_.begin(), open_.end(), fd)) {
      opened += " " + std::to_string(fd) + " (" + target(fd) + ")";
      leftOpen.push_back(fd);
    }
  for (int fd : open_)
    if (!std::binary_search(now.begin(), now.end(), fd)) closed += " " + std::to_string(fd);
  // While a known leak is being fixed, a run may look for other faults past it: descriptors left
  // open are then closed (their FILE records stay leaked) and only what was closed stops the run.
  static const bool closeLeftovers = std::getenv("DAXO_FUZZ_CLOSE_LEFTOVERS") != nullptr;
  if (closeLeftovers && closed.empty()) {
    for (int fd : leftOpen) close(fd);
    return;
  }
  fail("fuzz harness: %s changed the open file descriptors: left open:%s; closed what it did not open:%s\n", what,
       opened.empty() ? " none" : opened.c_str(), closed.empty() ? " none" : closed.c_str());
}

// Each test guards the next: the band count before band 0 is fetched, band 0 before its type is
// used, and the likeness of a band to band 0 before its rows are walked with band 0's element
// size.
void checkImage(const Image* image, const char* what) {
  if (image->bands == 0 || image->image_ptr == nullptr) fail("fuzz harness: %s returned a picture without bands\n", what);
  const Matrix* first = image->image_ptr[0];
  if (first == nullptr) fail("fuzz harness: %s returned a null band 0\n", what);
  const size_t elementSize = dataTypeSize(first->data_type);
  if (elementSize == 0 || (first->data_format != REAL && first->data_format != COMPLEX))
    fail("fuzz harness: %s returned band 0 of type %d, format %d\n", what, first->data_type, first->data_format);
  // The volatile sink keeps the compiler from dropping the reads, whose purpose is to touch each
  // byte so that a sanitizer can stop on a bad one.
  volatile unsigned sink = 0;
  for (uint32_t b = 0; b < image->bands; ++b) {
    const Matrix* m = image->image_ptr[b];
    if (m == nullptr) fail("fuzz harness: %s returned a null band %u\n", what, b);
    if (m->rows != first->rows || m->cols != first->cols || m->data_type != first->data_type ||
        m->data_format != first->data_format)
      fail("fuzz harness: %s returned band %u (%ux%u, type %d, format %d) unlike band 0 (%ux%u, type %d, format %d)\n",
           what, b, m->rows, m->cols, m->data_type, m->data_format, first->rows, first->cols, first->data_type,
           first->data_format);
    const size_t rowBytes = m->cols * elementSize;
    // A complex band has a second set of rows, reached through the same row table: 4 rows of 5
    // eight-byte elements are walked as 8 rows of 40 bytes.
    const size_t rowCount = static_cast<size_t>(m->rows) * (m->data_format == COMPLEX ? 2 : 1);
    if (rowCount > 0 && rowBytes > 0 && m->real_rows == nullptr) fail("fuzz harness: %s returned band %u without rows\n", what, b);
    unsigned sum = 0;
    for (size_t r = 0; r < rowCount; ++r)
      for (size_t i = 0; i < rowBytes; ++i) sum += m->real_rows[r][i];
    sink = sink + sum;
  }
}

void readOnce(const uint8_t* data, size_t size, Source source) {
  const char* path = writeInput(data, size);
  // A refused pipe changes source before the next test, so the input just written to the file is
  // then fed from there.
  if (source == Source::standardInputPipe && !pipeStandardInput(data, size)) source = Source::standardInputFile;
  if (source == Source::standardInputFile) feedStandardInput();
  const char* readPath = source == Source::file ? path : "-";
  // Taken after the standard input is redirected, so the harness's own changes to descriptors are
  // not blamed on read_Image.
  const OpenDescriptors before;
  // Stays null when the library's termination routine jumps out of read_Image, so nothing is
  // checked or freed then, but the descriptors still are compared.
  Image* image = nullptr;
  intercepted([&] { image = read_Image(readPath, 0); });
  if (image != nullptr) {
    checkImage(image, "read_Image");
    delete_Image(image);
  }
  before.check("read_Image");
}

}  // namespace fuzz
