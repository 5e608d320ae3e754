// daxoconv's batch mode: many files converted to one format, each by a conversion of its own.
#pragma once

#include "conversion.h"

namespace daxoconv {

// Takes the files of a batch command line into options->inputs and checks what a batch can not
// do. Returns kSuccess, or what usageError (which prints the usage) returned.
int checkBatch(int count, char** files, Options* options, int (*usageError)(const char* format, const char* detail));

// Converts every file of options.inputs, options.jobs at a time, each in a process of its own
// that runs the single conversion (so that every file gets its rules: temporary names, nothing
// half-written, the library's globals fresh). A file that fails is named on the error stream and
// counted; the others are done. Returns kSuccess when every file was converted, else kFailure.
int runBatch(const Options& options);

}  // namespace daxoconv
