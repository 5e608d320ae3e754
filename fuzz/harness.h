// What every fuzz target shares: the input written to a temporary file, the library's
// termination routine turned into a jump back into the target, a check that each input leaves
// no file descriptor open (LeakSanitizer sees memory only), and a check that a picture that came
// back is whole. A reader target needs nothing else (read_target.cpp); a target with its own
// entry point (a codec stream, a dialogue) calls these pieces itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/intercept.h"

struct Image;

namespace fuzz {

// Once per process, before the first input: the library is made quiet and its pixel limit
// lowered to 2^22 samples, the standard input reads an empty file (a prompt gets end of file,
// never the terminal), a private copy of the error stream is kept for the harness's own
// reports, and the temporary file is created, its name ending in suffix ("" for none; the
// extension matters for formats found by it).
void initialise(const char* suffix);

// Writes one input over the temporary file and returns its path.
const char* writeInput(const uint8_t* data, size_t size);

// Points the standard input at the temporary file, from its first byte.
void feedStandardInput();
// Makes the standard input a pipe that holds the input and then ends, as when a picture is piped
// into a program; false (nothing changed) when the input is larger than a pipe can hold.
bool pipeStandardInput(const uint8_t* data, size_t size);

// intercepted(body) runs body and returns true when it returned, false when the library ended
// the program through its termination routine, whose call was turned into a jump back here.
using daxo::intercepted;

// The descriptors open when it is made; check() aborts, after listing the difference, when
// they are not the same any more (what: the call that was checked, for the report).
class OpenDescriptors {
 public:
  OpenDescriptors();
  void check(const char* what) const;

 private:
  std::vector<int> open_;
};

// Aborts when the picture is not what the library promises its callers: at least one band,
// all bands alike, known types, and every element of every row readable.
void checkImage(const Image* image, const char* what);

// Where a reader target's read_Image finds the input: the temporary file by its name, or the
// standard input (path "-") reading that file or a pipe.
enum class Source { file, standardInputFile, standardInputPipe };

// The whole of a reader target: writes the input, reads it with read_Image from source, checks
// and frees what came back, and checks the descriptors. An input too large for a pipe is read
// from the file instead.
void readOnce(const uint8_t* data, size_t size, Source source);

// The harness's own report stream (the error stream as it was at initialise()).
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fuzz
