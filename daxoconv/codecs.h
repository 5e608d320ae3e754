// The codecs daxoconv can put into a compressed ZUM file, and the format names it takes: both
// as the library's format modules tell them, so that a format added to the library is known
// here too. A codec runs its encoder into the codec output file that the write dispatcher then
// copies as the ZUM file's payload.
#pragma once

#include <string>

#include "conversion.h"
#include "daxo.h"

namespace daxo {
struct FormatModule;
}

namespace daxoconv {

struct Codec {
  const char* name;    // as given to --codec: the codec's short extension
  ImageFormat format;  // the compressed ZUM format it makes
  const daxo::FormatModule* module;
  // Encodes image (consumed) into path with the options given (defaults where unset). Returns 0
  // on success, -1 after the encoder's message.
  int encode(Image* image, const char* path, const Options& options) const;
};

// Returns the codec called name, or null when there is none of that name.
const Codec* findCodec(const std::string& name);

// Returns the names of every codec of --codec, for the usage text: "glr|btc|...".
std::string codecNames();

// Returns the format value that name (an output's extension or --to, any case) stands for, or -1.
// "pnm" stands for kPnmByPicture.
constexpr int kPnmByPicture = -2;
int formatNamed(const std::string& name);

// Returns every format name formatNamed takes, separated by spaces, in format order.
std::string formatNames();

}  // namespace daxoconv
