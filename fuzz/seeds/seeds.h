// Shared by the seed programs: each is run at build time as `PROGRAM FOLDER` and writes small
// valid files of its format into FOLDER, which seed the fuzzing corpus.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace seeds {

using Bytes = std::vector<unsigned char>;

inline std::string folder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    std::exit(2);
  }
  return argv[1];
}

inline void write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

inline void write(const std::string& folder, const std::string& name, const std::string& text) {
  write(folder, name, Bytes(text.begin(), text.end()));
}

}  // namespace seeds
