// The standard input copied to a temporary file for readers that must seek. The file is made
// without a name (or unlinked at once where the system can not do so), so nothing is left
// behind however the program ends: on a signal, through exit_DAXO or a crash.
#include "formats/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/cleanup.h"

namespace daxo {
namespace {

constexpr const char* kWho = "read_Image";

// The folder for the copy: TMPDIR when it names an absolute folder, else /tmp.
std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder != nullptr && folder[0] == '/') return folder;
  return "/tmp";
}

// An open read-write descriptor of a new file that has no name; -1 when none can be made.
int unnamedFile() {
  const std::string folder = temporaryFolder();
#ifdef O_TMPFILE
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = folder + "/daxo-stdin-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -1;
  unlink(name.c_str());
  return named;
}

bool writeAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t done = write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

bool isRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool SeekableStandardInput::prepare(const unsigned char* lead, size_t count, long long start) {
  if (start >= 0 && isRegularFile(0)) {
    // A file already: only the identification's bytes are given back.
    base_ = start;
    return fseeko(stdin, static_cast<off_t>(start), SEEK_SET) == 0;
  }
  const int copy = unnamedFile();
  if (copy < 0) {
    reportSysError_DAXO(kWho, "can not make a temporary file for the standard input");
    return false;
  }
  bool ok = writeAll(copy, lead, count);
  unsigned char block[1 << 16];
  while (ok) {
    const size_t got = std::fread(block, 1, sizeof block, stdin);
    if (got == 0) break;
    ok = writeAll(copy, block, got);
  }
  if (!ok || std::ferror(stdin)) {
    reportSysError_DAXO(kWho, "can not copy the standard input to a temporary file");
    close(copy);
    clearerr(stdin);
    return false;
  }
  saved_ = dup(0);
  if (saved_ < 0 || dup2(copy, 0) < 0) {
    reportSysError_DAXO(kWho, "can not read the standard input's copy");
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    close(copy);
    return false;
  }
  close(copy);
  ticket_ = pushCleanup([](void* self) { static_cast<SeekableStandardInput*>(self)->restore(); }, this);
  base_ = 0;
  clearerr(stdin);
  return fseeko(stdin, 0, SEEK_SET) == 0;
}

size_t SeekableStandardInput::header(unsigned char* bytes, size_t size) const {
  size_t got = 0;
  while (got < size) {
    const ssize_t done = pread(0, bytes + got, size - got, static_cast<off_t>(base_ + static_cast<long long>(got)));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    got += static_cast<size_t>(done);
  }
  return got;
}

long long SeekableStandardInput::size() const {
  struct stat status;
  if (fstat(0, &status) != 0) return -1;
  return static_cast<long long>(status.st_size) - base_;
}

void SeekableStandardInput::restore() {
  if (ticket_ != 0) dropCleanup(ticket_);
  ticket_ = 0;
  if (saved_ < 0) return;
  // The stream's buffer holds bytes of the copy: dropped before the pipe comes back.
  fseeko(stdin, 0, SEEK_END);
  dup2(saved_, 0);
  close(saved_);
  saved_ = -1;
  clearerr(stdin);
}

}  // namespace daxo
