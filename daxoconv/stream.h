// daxoconv's streamed conversions: where the input's format has a row source for the file and
// the output's format a row sink for the picture it becomes, rows go from one to the other
// through a buffer of a few rows, with the colour-model changes a conversion makes (luminance of
// a colour picture for a gray format, three equal bands of a gray one for a colour-only format).
// Everything else, and anything that needs the whole picture (halftoning, a codec, a dialogue),
// goes through the Image.
#pragma once

#include <string>

#include "conversion.h"

namespace daxoconv {

enum class Streamed {
  No,      // the conversion does not stream; nothing was written or printed
  Done,    // the picture was written to the temporary file
  Failed,  // it streams but failed, after a message
};

// Whether the options allow streaming at all (a file to a file, no codec, no dialogue).
bool mayStream(const Options& options);

// Converts options.input to temporary as the output format would be written (format: the value
// the output's name or --to gives, "pnm" unresolved).
Streamed streamConversion(const Options& options, int format, const std::string& temporary);

}  // namespace daxoconv
