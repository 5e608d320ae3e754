// daxoconv's output files and the table of temporary files that interruptions empty.
#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "daxo.h"

namespace daxoconv {

void complain(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("daxoconv: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

namespace temporaries {
namespace {

// The table a signal handler reads: names prepared before, so that it only calls unlink. A slot
// is filled before it is marked used, and marked unused before it is emptied.
constexpr int kSlots = 16;
char slotPath[kSlots][PATH_MAX];
volatile sig_atomic_t slotUsed[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void onSignal(int signalNumber) {
  const int savedErrno = errno;
  for (int i = 0; i < kSlots; ++i)
    if (slotUsed[i]) unlink(slotPath[i]);
  errno = savedErrno;
  // The default action ends the program as the signal would have.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Blocks the signals above while the table changes (and a file is made), so that a file is
// never made without being in the table.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

int slotOf(const std::string& path) {
  for (int i = 0; i < kSlots; ++i)
    if (slotUsed[i] && path == slotPath[i]) return i;
  return -1;
}

}  // namespace

bool add(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return false;
  SignalsHeld held;
  for (int i = 0; i < kSlots; ++i)
    if (!slotUsed[i]) {
      std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
      slotUsed[i] = 1;
      return true;
    }
  return false;
}

void forget(const std::string& path) {
  SignalsHeld held;
  const int i = slotOf(path);
  if (i >= 0) slotUsed[i] = 0;
}

void remove(const std::string& path) {
  SignalsHeld held;
  forget(path);
  unlink(path.c_str());
}

void removeAll() {
  SignalsHeld held;
  for (int i = 0; i < kSlots; ++i)
    if (slotUsed[i]) {
      slotUsed[i] = 0;
      unlink(slotPath[i]);
    }
}

int create(const std::string& folder, const std::string& suffix, std::string* path) {
  std::string name = folder + "/.daxoconv-XXXXXX" + suffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd;
  {
    // Made and registered with the interruptions held back: no moment leaves it unregistered.
    SignalsHeld held;
    fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    const int error = errno;
    if (fd >= 0 && !add(buffer.data())) {
      close(fd);
      unlink(buffer.data());
      fd = -1;
    }
    errno = fd >= 0 ? 0 : (error != 0 ? error : ENFILE);
  }
  if (fd >= 0) *path = buffer.data();
  return fd;
}

void removeOnSignals() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (int s : kSignals) {
    // A signal the caller chose to ignore stays ignored (nohup, a shell's background job).
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

}  // namespace temporaries

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The extension of the last component with its dot, or "".
std::string extensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

// The file a chain of symbolic links ends at (which need not exist yet); false after a message
// when the chain loops or a link can not be read.
bool followLinks(const std::string& target, std::string* resolved, struct stat* status, bool* exists) {
  std::string path = target;
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(path.c_str(), status) != 0) {
      if (errno != ENOENT) {
        complain("can not write %s: %s", target.c_str(), std::strerror(errno));
        return false;
      }
      *exists = false;
      *resolved = path;
      return true;
    }
    if (!S_ISLNK(status->st_mode)) {
      *exists = true;
      *resolved = path;
      return true;
    }
    std::vector<char> link(static_cast<size_t>(status->st_size > 0 ? status->st_size : PATH_MAX) + 1);
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<size_t>(length) >= link.size()) {
      complain("can not follow the link %s: %s", path.c_str(), std::strerror(length < 0 ? errno : ENAMETOOLONG));
      return false;
    }
    std::string next(link.data(), static_cast<size_t>(length));
    path = !next.empty() && next[0] == '/' ? next : folderOf(path) + "/" + next;
  }
  complain("can not write %s: %s", target.c_str(), std::strerror(ELOOP));
  return false;
}

// Whether the process may write path as the shell would open it (the effective user's rights).
bool mayWrite(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Copies the bytes of from into to (opened, truncated); false with errno set.
bool copyInto(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    close(in);
    errno = error;
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < got && ok;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ok = false;
      else done += put;
    }
    if (!ok) break;
  }
  const int error = errno;
  close(in);
  if (close(out) != 0 && ok) return false;
  errno = error;
  return ok;
}

}  // namespace

OutputFile::~OutputFile() { abort(); }

bool OutputFile::open(const std::string& target) {
  abort();
  target_ = target;
  if (target == "-") {
    kind_ = Kind::StandardOutput;
    writePath_ = "-";
    return true;
  }
  if (target.empty()) {
    complain("the output's name is empty");
    return false;
  }
  struct stat status {};
  bool exists = false;
  if (!followLinks(target, &resolved_, &status, &exists)) return false;
  const std::string folder = folderOf(resolved_);
  if (exists && S_ISDIR(status.st_mode)) {
    complain("can not write %s: it is a directory", target.c_str());
    return false;
  }
  if (!exists) {
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)) {
      complain("can not write %s: the folder %s does not exist", target.c_str(), folder.c_str());
      return false;
    }
    if (!mayWrite(folder)) {
      complain("can not write %s: %s", target.c_str(), std::strerror(EACCES));
      return false;
    }
  } else if (!mayWrite(resolved_)) {
    complain("can not write %s: %s", target.c_str(), std::strerror(errno));
    return false;
  }

  if (exists && !S_ISREG(status.st_mode)) {
    // A device, a FIFO or a socket is written as it is, never replaced.
    kind_ = Kind::InPlace;
    writePath_ = resolved_;
  } else {
    // A file with other hard links keeps them: the picture is copied into it at the end. So is
    // one in a folder the process may not write.
    const bool copy = exists && (status.st_nlink > 1 || !mayWrite(folder));
    const std::string tempFolder = copy && !mayWrite(folder) ? (getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp")
                                                            : folder;
    // The temporary name keeps the output's extension when that is short, so that the longest
    // names the system accepts are still accepted.
    const std::string extension = extensionOf(resolved_);
    const int fd = temporaries::create(tempFolder, extension.size() <= 16 ? extension : "", &writePath_);
    if (fd < 0) {
      complain("can not create a file beside %s: %s", target.c_str(), std::strerror(errno));
      return false;
    }
    if (exists && !copy) {
      // The replacement keeps the file's owner, group (where the process may set them) and mode.
      // A file that can not keep its owner does not keep set-user or set-group rights either.
      mode_t mode = status.st_mode & 07777;
      if (fchown(fd, status.st_uid, status.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        (void)fchown(fd, static_cast<uid_t>(-1), status.st_gid);
      }
      fchmod(fd, mode);
    } else if (!exists) {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fd, 0666 & ~mask);
    }
    close(fd);
    kind_ = copy ? Kind::CopyInto : Kind::Replace;
    existed_ = exists;
  }
  if (writePath_ != target_) setOutputName_DAXO(writePath_.c_str(), target_.c_str());
  return true;
}

bool OutputFile::commit(const std::string& writtenPath) {
  bool ok = true;
  std::string written = writtenPath.empty() ? writePath_ : writtenPath;
  if (temporary()) {
    std::string destination = resolved_;
    if (written != writePath_) {
      // The dialogue chose another kind of file: the output takes its extension.
      temporaries::add(written);
      written_ = written;
      temporaries::remove(writePath_);
      const std::string extension = extensionOf(written);
      const std::string oldExtension = extensionOf(destination);
      destination = destination.substr(0, destination.size() - oldExtension.size()) + extension;
    }
    const bool renamed = kind_ == Kind::Replace && std::rename(written.c_str(), destination.c_str()) == 0;
    // A file that may be written but not replaced (another user's, in a folder whose sticky bit
    // keeps it) is written into, as the shell would.
    const int renameError = errno;
    ok = renamed || ((kind_ == Kind::CopyInto || (existed_ && (renameError == EPERM || renameError == EACCES))) &&
                     copyInto(written, destination));
    if (!ok && !renamed && kind_ == Kind::Replace && !existed_) errno = renameError;
    if (!ok) complain("can not write %s: %s", target_.c_str(), std::strerror(errno));
    if (renamed)
      temporaries::forget(written);
    else
      temporaries::remove(written);
    written_.clear();
  }
  if (writePath_ != target_) setOutputName_DAXO(writePath_.c_str(), nullptr);
  kind_ = Kind::None;
  return ok;
}

void OutputFile::abort() {
  if (kind_ == Kind::None) return;
  if (temporary()) temporaries::remove(writePath_);
  if (!written_.empty()) temporaries::remove(written_);
  written_.clear();
  if (writePath_ != target_) setOutputName_DAXO(writePath_.c_str(), nullptr);
  kind_ = Kind::None;
}

}  // namespace daxoconv
