// PBM, PGM and PPM files (plain and raw) read and written through libnetpbm.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads a PBM, PGM or PPM file from stream. name is used in messages only; magic is the
// two-byte magic number already consumed from the stream, and is used only when stream is the
// standard input. Returns a new DAXO_BYTE Image the caller frees with delete_Image; null when
// it can not be allocated or, after a message, when the header is over the pixel limit;
// malformed input ends the program with status 1.
Image* pnmtodaxo(const char* name, FILE* stream, int magic, int verbose);

// Writes image as raw PBM (BINARY), PGM (GRAY_SCALE) or PPM (RGB) to stream; other colour
// spaces write nothing. Neither frees the image nor closes the stream. Returns nothing: a null
// image, too few bands or no memory is reported and writes nothing; the caller checks the stream
// for write errors.
void daxotopnm(Image* image, const char* name, FILE* stream, int verbose);

DAXO_END_DECLS
