// SAFVR images: a header of five big-endian 32-bit words, then the pixel planes from byte 24.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads a SAFVR file from stream. Returns a new DAXO_BYTE image of format PGM (one gray band, or
// three RGB bands filled from the three planes of a colour file) the caller frees with
// delete_Image, or null after a message (a header that ends early or announces no pixels).
// Pixels missing at the end of the file are 0.
Image* safvrtodaxo(const char* name, FILE* stream, int verbose);

DAXO_END_DECLS
