// The VQ stream decoder, fed each input from the first byte of an open file.
#include "codec_target.h"

DAXO_CODEC_FUZZ_TARGET(decompressVQ)
