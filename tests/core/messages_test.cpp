// Messages, prompts, file routines and the termination routine.
#include <gtest/gtest.h>

#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "daxo_internal.h"

namespace {

// Checks, for message reporting, program termination, prompts and file and text helpers, the exact
// text written and the status returned. Routines that return run in the test process with stderr
// captured, while those that end the program run under EXPECT_EXIT or behind a handler that jumps
// back. Prompts run through runInChild, which feeds them answers and hands back status, output and
// errors. The tests share process-wide state such as the verbose flag, errno and the exit handler,
// so a test that changes the flag or the handler has to put it back.
std::string captureStderr(const std::function<void()>& body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

// The verbose flag outlives a test, so TearDown turns it on again. Without that, a test that went
// quiet would silence messages expected by later ones.
class VerboseRestored : public testing::Test {
 protected:
  void TearDown() override { setVerbose_DAXO(); }
};

using Reporting = VerboseRestored;

TEST_F(Reporting, ErrorPrefixAndNewline) {
  // The routine adds its own newline after the formatted text, so a message that already ends in
  // one yields two.
  EXPECT_EQ(captureStderr([] { reportError_DAXO("read_Image", "bad %d\n", 7); }), "<read_Image-error>: bad 7\n\n");
  EXPECT_EQ(captureStderr([] { reportError_DAXO("new_Image", "Unable to allocate memory.\n"); }),
            "<new_Image-error>: Unable to allocate memory.\n\n");
}

TEST_F(Reporting, VerboseFlagSilencesMessagesButNotErrors) {
  EXPECT_EQ(captureStderr([] { reportMsg_DAXO("name", "text %s", "x"); }), "name: text x");
  EXPECT_EQ(captureStderr([] { reportText_DAXO("plain %d", 3); }), "plain 3");
  // Quiet stays in force for both captures below: the two message routines print nothing, the
  // error still appears.
  setQuiet_DAXO();
  EXPECT_EQ(captureStderr([] {
              reportMsg_DAXO("name", "text");
              reportText_DAXO("plain");
            }),
            "");
  EXPECT_EQ(captureStderr([] { reportError_DAXO("x", "still"); }), "<x-error>: still\n");
}

TEST_F(Reporting, SysErrorAddsTheSystemText) {
  // The reported system text comes from errno, so it has to be set just before the call.
  errno = ENOENT;
  EXPECT_EQ(captureStderr([] { reportSysError_DAXO("f", "open"); }),
            std::string("<f-error>: open - ") + strerror(ENOENT) + "\n");
  // With an empty text the " - " separator is dropped too, not only the text.
  errno = ENOENT;
  EXPECT_EQ(captureStderr([] { reportSysError_DAXO("f", ""); }), std::string("<f-error>: ") + strerror(ENOENT) + "\n");
}

TEST_F(Reporting, ConverterRoutinesUseTheProgramName) {
  // The name is kept between calls and prefixes what the converter routines print. The second
  // argument decides whether converterMsg_DAXO prints: 1 shows the note, 0 suppresses it, and
  // errors appear even after 0.
  setProgram_DAXO("pnmtodaxo", 1);
  EXPECT_EQ(captureStderr([] { converterError_DAXO("bad %s", "magic"); }), "DAXO ERROR/pnmtodaxo: bad magic\n");
  EXPECT_EQ(captureStderr([] { converterMsg_DAXO("note"); }), "pnmtodaxo: note\n");
  setProgram_DAXO("pnmtodaxo", 0);
  EXPECT_EQ(captureStderr([] { converterMsg_DAXO("note"); }), "");
  errno = EACCES;
  EXPECT_EQ(captureStderr([] { converterSysError_DAXO("out.pgm"); }),
            std::string("DAXO ERROR/pnmtodaxo: out.pgm - ") + strerror(EACCES) + "\n");
}

TEST(Termination, UsageEndsWithStatusOne) {
  // EXPECT_EXIT runs the call in a separate process, so the test program survives the exit. The
  // last argument is a pattern matched against that process's stderr.
  EXPECT_EXIT(printUsage_DAXO("prog", "file"), testing::ExitedWithCode(1), "usage:  prog file\n");
}

TEST(Termination, VersionEndsWithStatusZero) {
  // The null entry ends the array and is not counted in argc. The expected text starts with
  // "tool", so the folder part of argv[0] must be dropped.
  std::vector<char*> argv = {const_cast<char*>("/usr/bin/tool"), const_cast<char*>("-version"), nullptr};
  int argc = 2;
  EXPECT_EXIT(parseStdOptions_DAXO(&argc, argv.data()), testing::ExitedWithCode(0), "tool: Version of 1.1");
}

// The handler receives nothing but the status, so the jump target and the recorded status live
// outside the test.
std::jmp_buf interceptedExit;
int interceptedStatus = -1;
// A handler that returned would let the termination go on. The jump instead makes setjmp return a
// second time, now with 1.
[[noreturn]] void jumpBack(int status) {
  interceptedStatus = status;
  std::longjmp(interceptedExit, 1);
}

TEST(Termination, AHandlerCanInterceptTheEnd) {
  ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
  testing::internal::CaptureStderr();
  // The first pass gets 0 and calls printUsage_DAXO, whose end runs jumpBack. The second pass gets
  // 1, skips the call and goes on below. The variable previous is not changed in between, so its
  // value is still valid after the jump.
  if (setjmp(interceptedExit) == 0) printUsage_DAXO("prog", "args");
  testing::internal::GetCapturedStderr();
  // Restored before the check, so that later tests end the normal way.
  setExitHandler_DAXO(previous);
  EXPECT_EQ(interceptedStatus, 1);
}

TEST_F(VerboseRestored, ParseStdOptionsRemovesEveryQuiet) {
  // Two adjacent options matter here: a loop that shifts the array and then steps on would miss
  // the second. The four entries shrink to "prog" and "file".
  std::vector<char*> argv = {const_cast<char*>("prog"), const_cast<char*>("-quiet"), const_cast<char*>("-quiet"),
                             const_cast<char*>("file"), nullptr};
  int argc = 4;
  parseStdOptions_DAXO(&argc, argv.data());
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "prog");
  EXPECT_STREQ(argv[1], "file");
  EXPECT_EQ(verbose_DAXO, 0);
}

// Prompts run in a child process that reads the given answers from a pipe.
TEST(Prompts, GetIntRetriesUntilInRange) {
  // 7 lies outside 1...5, x is no number and 3 is accepted. The value travels back as the child's
  // exit status, so these tests use small non-negative results.
  ChildResult r = runInChild("7\nx\n3\n", [] { return static_cast<int>(getInt_DAXO(10, 1, 5)); });
  EXPECT_EQ(r.status, 3);
  errno = EINVAL;
  // One error and one new prompt for each refused answer, in order: the range error for 7, then
  // the system text for x.
  std::string expected = "<getInt_DAXO-error>: value must be in the range 1...5.\n"
                         "getInt_DAXO: please enter another value: "
                         "<getInt_DAXO-error>: the following problem has occurred - " +
                         std::string(strerror(EINVAL)) +
                         "\n"
                         "getInt_DAXO: please enter another value: ";
  EXPECT_EQ(r.err, expected);
}

// Errors are counted for callers, except the answers a prompt asks again for: a call whose
// prompt got its answer in the end reported no error.
TEST(Prompts, AnswersAskedAgainAreNotCountedAsErrors) {
  ChildResult r = runInChild("7\nx\n3\n", [] {
    const unsigned long before = errorsReported_DAXO();
    const long value = getInt_DAXO(10, 1, 5);
    // 100 lies outside 1...5, so a changed error count can't be mistaken for an answer.
    return errorsReported_DAXO() == before ? static_cast<int>(value) : 100;
  });
  EXPECT_EQ(r.status, 3);
  // Reporting, converter error and bare note add one each, so the difference is 3.
  ChildResult counted = runInChild("", [] {
    const unsigned long before = errorsReported_DAXO();
    reportError_DAXO("test", "one");
    converterError_DAXO("two");
    noteError_DAXO();
    return static_cast<int>(errorsReported_DAXO() - before);
  });
  EXPECT_EQ(counted.status, 3);
}

TEST(Prompts, InvalidLimitsReturnZeroWithoutReading) {
  // An answer is waiting in the input, yet the result is 0 and not 4, because the limits are
  // checked first.
  ChildResult limits = runInChild("4\n", [] { return static_cast<int>(getInt_DAXO(10, 5, 1)); });
  EXPECT_EQ(limits.status, 0);
  EXPECT_EQ(limits.err, "<getInt_DAXO-error>: \nLimit error, lower > upper\n");
  ChildResult base = runInChild("4\n", [] { return static_cast<int>(getInt_DAXO(37, 1, 5)); });
  EXPECT_EQ(base.err, "<getInt_DAXO-error>: \nbase must be between 2 and 36 inclusive.\n");
  ChildResult floats = runInChild("4\n", [] { return static_cast<int>(getFloat_DAXO(2.0, 1.0)); });
  // The float prompt's limit message is expected on stdout, unlike those of the integer prompt,
  // and carries no error prefix.
  EXPECT_EQ(floats.out, "\nLimit error, lower > upper\n");
  EXPECT_EQ(floats.status, 0);
}

TEST(Prompts, NumbersInOtherBasesAndTrailingText) {
  // Base 16 accepts the 0x prefix: 1 * 16 + 15 = 31.
  EXPECT_EQ(runInChild("0x1f\n", [] { return static_cast<int>(getInt_DAXO(16, 0, 100)); }).status, 31);
  // Leading blanks are skipped. Adding 10 turns -2 into 8, since an exit status can't be negative.
  EXPECT_EQ(runInChild("  -2\n", [] { return static_cast<int>(getInt_DAXO(10, -5, 5) + 10); }).status, 8);
  // A trailing blank is not accepted; the next line is.
  ChildResult r = runInChild("4 \n5\n", [] { return static_cast<int>(getUInt_DAXO(10, 0, 9)); });
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("<getUInt_DAXO-error>: the following problem has occurred"), std::string::npos);
  ChildResult range = runInChild("10\n2\n", [] { return static_cast<int>(getUInt_DAXO(10, 0, 9)); });
  EXPECT_NE(range.err.find("value must be in the range 0...9."), std::string::npos);
  // 9.5 is refused, then 0.25 * 100 gives exactly 25, because 0.25 has an exact binary form and
  // the cast loses nothing.
  ChildResult f = runInChild("9.5\n0.25\n", [] { return static_cast<int>(getFloat_DAXO(0.0, 1.0) * 100); });
  EXPECT_EQ(f.status, 25);
  EXPECT_NE(f.err.find("<getFloat_DAXO-error>: value must be in the range 0...1."), std::string::npos);
}

// Answers that convert completely but lie outside the range, including numbers too large for
// the type and a NaN, get the range error and another try.
TEST(Prompts, ValuesBeyondTheTypeAreJudgedByTheRange) {
  struct Case {
    const char* name;
    const char* input;
    std::function<int()> ask;
    int status;
    std::string err;
  };
  const std::string again = "please enter another value: ";
  // 99999999999999999999 is about 1e20, beyond a 64-bit long and its unsigned form, and 1e999 is
  // beyond a double. With LONG_MAX as the upper limit such an answer counts as LONG_MAX and passes
  // silently. A NaN compares false with both limits, so a test for "below or above" alone would
  // let it through.
  const Case cases[] = {
      {"IntegerOverflow", "99999999999999999999\n3\n", [] { return static_cast<int>(getInt_DAXO(10, 1, 5)); }, 3,
       "<getInt_DAXO-error>: value must be in the range 1...5.\ngetInt_DAXO: " + again},
      {"IntegerUnderflow", "-99999999999999999999\n-4\n",
       [] { return static_cast<int>(getInt_DAXO(10, -5, 5) + 10); }, 6,
       "<getInt_DAXO-error>: value must be in the range -5...5.\ngetInt_DAXO: " + again},
      {"OverflowAtTheTypesLimitIsAccepted", "99999999999999999999\n",
       [] { return getInt_DAXO(10, 0, LONG_MAX) == LONG_MAX ? 0 : 1; }, 0, ""},
      {"UnsignedOverflow", "99999999999999999999\n4\n", [] { return static_cast<int>(getUInt_DAXO(10, 0, 9)); }, 4,
       "<getUInt_DAXO-error>: value must be in the range 0...9.\ngetUInt_DAXO: " + again},
      {"FloatOverflow", "1e999\n0.5\n", [] { return static_cast<int>(getFloat_DAXO(0.0, 1.0) * 100); }, 50,
       "<getFloat_DAXO-error>: value must be in the range 0...1.\ngetFloat_DAXO: " + again},
      {"FloatNotANumber", "nan\n0.25\n", [] { return static_cast<int>(getFloat_DAXO(0.0, 1.0) * 100); }, 25,
       "<getFloat_DAXO-error>: value must be in the range 0...1.\ngetFloat_DAXO: " + again},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = runInChild(c.input, c.ask);
    EXPECT_EQ(r.status, c.status);
    // The whole error text is compared, so a second retry or a system error message would fail the
    // case.
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Prompts, EndOfInputEndsTheProgram) {
  // x is refused, and the next read meets the end of the input. The program ends there with status
  // 1, so the return of 0 is not reached.
  ChildResult r = runInChild("x\n", [] {
    getInt_DAXO(10, 0, 9);
    return 0;
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("<getString_DAXO-error>: \nerror occured while reading from \"stdin\".\n"), std::string::npos);
}

TEST(Prompts, LongLineKeepsFirst79AndDropsTheRest) {
  // Of the 100 letters 79 are kept and 21 dropped. If those stayed in the input, the second call
  // would return them instead of "next".
  std::string input = std::string(100, 'a') + "\nnext\n";
  ChildResult r = runInChild(input, [] {
    char* first = getString_DAXO();
    char* second = getString_DAXO();
    bool ok = first != nullptr && std::string(first) == std::string(79, 'a') && second != nullptr &&
              std::string(second) == "next";
    // The caller owns the returned strings and releases them with free.
    std::free(first);
    std::free(second);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(r.status, 0);
}

TEST(Files, StandardStreamsAreNeverClosed) {
  EXPECT_EQ(openWrite_DAXO("-", 0), stdout);
  EXPECT_EQ(openWrite_DAXO("+", 0), stderr);
  EXPECT_EQ(openREAD_DAXO("-"), stdin);
  // Closing a standard stream must leave it usable, which the write and the flush below confirm.
  close_DAXO(stdout);
  EXPECT_NE(fprintf(stdout, "%s", ""), -1);
  EXPECT_NE(fflush(stdout), EOF);
}

TEST(Files, OverwriteQuestionRefusedByNo) {
  char name[] = "/tmp/daxo-exists-XXXXXX";
  // mkstemp creates the file, so the overwrite question is bound to come up. Its content "keep"
  // shows later whether it was touched.
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "keep", 4), 4);
  close(fd);
  std::string path = name;
  // Leading blanks before the answer are ignored; "no" yields a null stream and leaves the file as
  // it was.
  ChildResult refused = runInChild("  no\n", [path] { return openWrite_DAXO(path.c_str(), 1) == nullptr ? 0 : 1; });
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.err, "warning: file " + path + " exists, overwrite?");
  EXPECT_EQ(readWholeFile(path), "keep");
  // Accepting opens the file for writing and empties it. Nothing is written, so it ends up with no
  // content.
  ChildResult accepted = runInChild("y\n", [path] {
    FILE* f = openWrite_DAXO(path.c_str(), 1);
    if (f == nullptr) return 1;
    close_DAXO(f);
    return 0;
  });
  EXPECT_EQ(accepted.status, 0);
  EXPECT_EQ(readWholeFile(path), "");
  unlink(name);
}

TEST(Files, FailedOpenReportsThePath) {
  std::string err = captureStderr([] { EXPECT_EQ(openREAD_DAXO("/nonexistent/x.pgm"), nullptr); });
  EXPECT_EQ(err, std::string("<openREAD_DAXO-error>: /nonexistent/x.pgm - ") + strerror(ENOENT) + "\n");
}

TEST(TextValues, TokensOfALine) {
  char name[] = "/tmp/daxo-values-XXXXXX";
  int fd = mkstemp(name);
  const char text[] = "  rows 12 3.5\nbad 12x\n";
  ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(fd);
  FILE* f = fopen(name, "r");
  int ok = -1;
  // Tokens count from 1 and leading blanks make no empty token: "rows" is 1 and "12" is 2.
  EXPECT_EQ(fGetInt_DAXO(f, &ok, 2, " "), 12);
  EXPECT_EQ(ok, 1);
  // Each call takes the next line. "12x" does not convert completely, so the result is -1; as -1
  // could also be a real value, ok tells the two apart.
  std::string err = captureStderr([&] { EXPECT_EQ(fGetInt_DAXO(f, &ok, 2, " "), -1); });
  EXPECT_EQ(ok, 0);
  EXPECT_NE(err.find("<fGetInt_DAXO-error>: the following problem has occurred"), std::string::npos);
  fclose(f);
  unlink(name);

  EXPECT_DOUBLE_EQ(strGetFloat_DAXO("a,2.25,c", &ok, 2, ","), 2.25);
  EXPECT_EQ(strGetInt_DAXO("a,7,c", &ok, 2, ","), 7);
  // "a,7" has no third token, which is reported like a bad number: -1 with ok at 0.
  captureStderr([&] { EXPECT_EQ(strGetInt_DAXO("a,7", &ok, 3, ","), -1); });
  EXPECT_EQ(ok, 0);
}

TEST(TextValues, LineReaderAndEndOfFile) {
  char name[] = "/tmp/daxo-lines-XXXXXX";
  int fd = mkstemp(name);
  const char text[] = "   hello\n \t \nlast\n";
  ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(fd);
  FILE* f = fopen(name, "r");
  char line[80];
  EXPECT_EQ(readLine_DAXO(f, line), 1);
  EXPECT_STREQ(line, "hello");
  // A line of blanks alone is a successful read of an empty string, distinct from the -1 at the
  // end of the file.
  EXPECT_EQ(readLine_DAXO(f, line), 1);
  EXPECT_STREQ(line, "");
  // Skipping uses up "last", so the following read finds the end.
  EXPECT_EQ(skipLines_DAXO(f, 1), 1);
  EXPECT_EQ(readLine_DAXO(f, line), -1);
  fclose(f);
  unlink(name);
}

TEST(TextValues, PathAndListSplitters) {
  char dir[80], file[80];
  // The split is at the last slash, which goes into neither part.
  EXPECT_EQ(splitPath_DAXO("a/b/c.pgm", dir, file), 1);
  EXPECT_STREQ(dir, "a/b");
  EXPECT_STREQ(file, "c.pgm");
  EXPECT_EQ(splitPath_DAXO("plain", dir, file), 0);
  // 80 characters and a terminator need 81 bytes, more than either buffer has.
  EXPECT_EQ(splitPath_DAXO(std::string(80, '/').c_str(), dir, file), 0);

  // Starts at -1 so that the counts checked below must have been written by the calls.
  int count = -1;
  char** list = splitList_DAXO("x:yy:z", ':', &count);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(list[0], "x");
  EXPECT_STREQ(list[1], "yy");
  EXPECT_STREQ(list[2], "z");
  freeList_DAXO(list);
  EXPECT_EQ(splitList_DAXO(nullptr, ':', &count), nullptr);
  EXPECT_EQ(count, 0);
}

}  // namespace
