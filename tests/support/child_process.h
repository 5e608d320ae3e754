// Runs a piece of test code in a child process with a given standard input (fed through a
// pipe) and collects what it printed, so prompts and process-wide streams can be tested without
// disturbing the test runner's own streams.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdio_ext.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

struct ChildResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// body runs in the child; its return value is the child's exit status.
inline ChildResult runInChild(const std::string& input, const std::function<int()>& body) {
  char outName[] = "/tmp/daxo-child-out-XXXXXX";
  char errName[] = "/tmp/daxo-child-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  int feed[2];
  if (outFd < 0 || errFd < 0 || pipe(feed) != 0) return {};
  // The input is small; the pipe's buffer holds it. Written before the child starts, so that a
  // child that ends without reading can not make the write fail with a broken pipe.
  if (!input.empty() && write(feed[1], input.data(), input.size()) < 0) perror("write");
  close(feed[1]);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(feed[0], 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // The stream reads the pipe afresh, whatever an earlier test left in its buffer or flags
    // (an answers file read to its end, say).
    __fpurge(stdin);
    clearerr(stdin);
    int status = body();
    fflush(nullptr);
    _exit(status);
  }
  close(feed[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ChildResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = readWholeFile(outName);
  result.err = readWholeFile(errName);
  close(outFd);
  close(errFd);
  unlink(outName);
  unlink(errName);
  return result;
}
