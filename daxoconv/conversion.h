// daxoconv: converts a picture from any format the library reads into any format it writes,
// optionally through one of the codecs of compressed ZUM files.
#pragma once

#include <string>
#include <vector>

#include "formats/format_module.h"

namespace daxoconv {

// The codec options (--block, --tolerance, --planes, --rho, --bits, --clip, --vertical, --method,
// --sigma) are the library's own; below 0 means the codec's default.
struct Options : daxo::CodecOptions {
  std::string input;
  std::string output;
  // Batch mode (batch.h): --to FORMAT with one file or more than two, or with --out-dir or --jobs.
  bool batch = false;
  std::vector<std::string> inputs;
  std::string outDir;  // --out-dir DIR; empty: each output beside its input
  int jobs = 0;        // --jobs N; 0: one for each core the program may run on
  std::string to;       // --to FORMAT; empty: by the output's extension
  std::string codec;    // --codec NAME; empty: none
  bool ask = false;     // --ask: the format's console dialogue
  bool info = false;    // --info: describe the input, write nothing
  bool quiet = false;   // --quiet: no progress messages from the library
  bool whole = false;   // --whole: hold the whole picture also where rows could stream
  bool keepValues = false;  // --keep-values: samples written as read, not stretched to 0-255
  int quality = -1;     // --quality N for JPEG; -1: the library's default (75)
};

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Parses the command line into options. Returns kSuccess, or kUsage after printing the usage
// error on the standard error stream; --help and --version print and set done.
int parseArguments(int argc, char** argv, Options* options, bool* done);

// Runs the conversion; returns an exit status. Nothing is left under the output's name when it
// fails.
int run(const Options& options);

}  // namespace daxoconv
