// What the daxoconv tests share: running the built program through the shell with its error
// stream caught, and listing a folder to check what a run left behind.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"

namespace formats_test {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the shell command (one that starts daxoconv) with its error stream in a file of dir;
// returns its exit status, standard output and error stream.
inline Result runCatchingErrors(const std::string& command, const std::string& dir) {
  const std::string err = dir + "/.stderr";
  Result run;
  run.out = formats_test::run(command + " 2>'" + err + "'", &run.status);
  const Bytes errBytes = readFile(err);
  run.err.assign(errBytes.begin(), errBytes.end());
  std::filesystem::remove(err);
  return run;
}

// Every file of the folder, sorted, for checking that nothing was left behind.
inline std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace formats_test
