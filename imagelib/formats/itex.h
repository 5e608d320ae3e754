// ITEX gray images: a 63-byte header, a comment and one byte per pixel.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads an ITEX file from stream (on the standard input its magic "IM" has already been taken).
// Returns a new one-band DAXO_BYTE image of format ITX the caller frees with delete_Image, or
// null after a message (not ITEX, compressed, a header that ends early). Pixels missing at the
// end of the file are 0.
Image* itextodaxo(const char* name, FILE* stream, int verbose);

// Writes band 0 of image to stream as an uncompressed ITEX file carrying comment (and its
// terminating zero byte). Returns 1 when the file was written, 0 when nothing was (after a
// message: a picture wider or taller than 65535 pixels). Neither frees the image nor closes the
// stream.
int daxotoitex(Image* image, const char* path, FILE* stream, const char* comment, int verbose);

// The comment the write dispatcher passes when no dialogue asked for one.
extern const char* const kItexDefaultComment_DAXO;

DAXO_END_DECLS
