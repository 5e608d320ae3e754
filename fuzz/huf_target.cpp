// The HUF decoders: the stream decoder fed each input from the first byte of an open file, then
// the file decoder reading it by name.
#include "byte_codec_target.h"

DAXO_BYTE_CODEC_FUZZ_TARGET(decompressHUF, decompressFileHUF)
