// The codecs daxoconv can put into a compressed ZUM file: each runs its encoder into the codec
// output file that the write dispatcher then copies as the ZUM file's payload.
#pragma once

#include <string>

#include "conversion.h"
#include "daxo.h"

namespace daxoconv {

struct Codec {
  const char* name;    // as given to --codec
  ImageFormat format;  // the compressed ZUM format it makes
  // Encodes image (consumed) into path with the options given (defaults where unset); 0 on
  // success, -1 after the encoder's message.
  int (*encode)(Image* image, const char* path, const Options& options);
};

// The codec called name, or null when there is none of that name in this build.
const Codec* findCodec(const std::string& name);

// Names of every codec of --codec, for the usage text: "btc|btc2|...".
std::string codecNames();

}  // namespace daxoconv
