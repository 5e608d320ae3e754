// The library's pixel limit: no reader allocates anything for a picture whose header announces
// more than this many samples (rows x cols x bands); it reports the file and returns null instead.
#pragma once

#include "core/api.h"

#include <stdint.h>

DAXO_BEGIN_DECLS

// Sets the limit (the default is 2^28 samples; 0 restores it). Returns the previous limit.
uint64_t setPixelLimit_DAXO(uint64_t samples);
// Returns the limit in force.
uint64_t pixelLimit_DAXO();

DAXO_END_DECLS
