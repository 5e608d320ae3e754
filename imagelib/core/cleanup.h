// What the library must release when it ends the process: open streams, decoder states,
// buffers, temporary files. exit_DAXO runs every registered release, newest first, before the
// termination handler, so a caller whose handler jumps back (a test, a fuzzer) finds nothing of
// the library's still open or allocated.
//
// Code that can reach exit_DAXO (libnetpbm and libjpeg errors, prompts) keeps what it owns in
// plain memory or under a CleanupGuard: objects whose destructors free memory are skipped by
// the caller's jump and would leak.
#pragma once

#include <cstdint>
#include <utility>

namespace daxo {

using ReleaseFunction = void (*)(void* context);

// Registers a release and returns its ticket; the release runs at most once.
uint64_t pushCleanup(ReleaseFunction release, void* context);
// Forgets the release of ticket without running it (the owner let go normally).
void dropCleanup(uint64_t ticket);
// Runs every registered release, newest first, and forgets them all. Called by exit_DAXO.
void unwindCleanups();
// Number of releases registered now (for tests).
int pendingCleanups();

// Scope guard around a release: registered on construction, forgotten (or run, with
// releaseNow) when the scope ends normally.
template <typename Release>
class CleanupGuard {
 public:
  explicit CleanupGuard(Release release) : release_(std::move(release)) {
    ticket_ = pushCleanup(&CleanupGuard::run, this);
  }
  ~CleanupGuard() { dismiss(); }
  CleanupGuard(const CleanupGuard&) = delete;
  CleanupGuard& operator=(const CleanupGuard&) = delete;

  // Releases now and forgets the registration.
  void releaseNow() {
    if (!armed_) return;
    dismiss();
    release_();
  }
  // Forgets the registration without releasing (ownership passed on).
  void dismiss() {
    if (!armed_) return;
    armed_ = false;
    dropCleanup(ticket_);
  }

 private:
  static void run(void* self) {
    auto* guard = static_cast<CleanupGuard*>(self);
    guard->armed_ = false;
    guard->release_();
  }
  Release release_;
  uint64_t ticket_ = 0;
  bool armed_ = true;
};

}  // namespace daxo
