// The cleanup stack: what an intercepted end of the program releases, and what it leaves alone.
#include <gtest/gtest.h>

#include <csetjmp>
#include <string>

#include "core/messages.h"
#include "core/cleanup.h"

namespace {

// Control comes back to the test through this buffer: setjmp fills it and returns 0, the guarded
// block runs, and the handler's longjmp makes the same setjmp return 1, so the block is skipped
// and the checks follow. It must be filled before exit_DAXO is called.
std::jmp_buf backToTest;
void jumpBack(int) { std::longjmp(backToTest, 1); }

TEST(CleanupStack, AnInterceptedEndReleasesNewestFirstAndOnlyWhatIsStillHeld) {
  std::string order;
  ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
  if (setjmp(backToTest) == 0) {
    daxo::CleanupGuard outer([&order] { order += "outer "; });
    daxo::CleanupGuard passedOn([&order] { order += "passed-on "; });
    passedOn.dismiss();
    daxo::CleanupGuard early([&order] { order += "early "; });
    early.releaseNow();
    daxo::CleanupGuard inner([&order] { order += "inner "; });
    // By now early has run and passedOn is dismissed, so only inner and outer are left to release,
    // newest first.
    exit_DAXO(1);
  }
  setExitHandler_DAXO(previous);
  EXPECT_EQ(order, "early inner outer ");
  EXPECT_EQ(daxo::pendingCleanups(), 0);
}

TEST(CleanupStack, GuardsThatEndNormallyLeaveNothingRegistered) {
  int released = 0;
  {
    daxo::CleanupGuard a([&released] { ++released; });
    daxo::CleanupGuard b([&released] { ++released; });
    EXPECT_EQ(daxo::pendingCleanups(), 2);
    a.releaseNow();
    a.releaseNow();  // once only
    EXPECT_EQ(daxo::pendingCleanups(), 1);
  }
  // The one release is a's explicit one; b reaches the end of its scope and is unregistered
  // without running.
  EXPECT_EQ(released, 1);
  EXPECT_EQ(daxo::pendingCleanups(), 0);
}

TEST(CleanupStack, AReleaseThatEndsTheProgramAgainDoesNotRunTwice) {
  // Static, so the lambda needs no capture and the count stays defined after the longjmp.
  static int runs;
  runs = 0;
  ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
  if (setjmp(backToTest) == 0) {
    daxo::CleanupGuard ending([] {
      ++runs;
      exit_DAXO(1);  // unwinding again finds this entry already gone
    });
    exit_DAXO(1);
  }
  setExitHandler_DAXO(previous);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(daxo::pendingCleanups(), 0);
}

TEST(CleanupStack, TheDefaultEndReleasesBeforeExiting) {
  // The statement runs in a child process with the default handler, and the anchored pattern
  // allows the message once and nothing else on stderr.
  EXPECT_EXIT(
      {
        daxo::CleanupGuard last([] { fputs("released\n", stderr); });
        exit_DAXO(3);
      },
      ::testing::ExitedWithCode(3), "^released\n$");
}

}  // namespace
