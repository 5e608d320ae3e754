// Raw binary (BIN) files: pixel bytes without a header, one gray band or three colour bands in
// one of six colour orders and three interleave schemes.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Colour orders: 0 RGB, 1 RBG, 2 GRB, 3 GBR, 4 BRG, 5 BGR (the components in file order).
// Interleaves: 0 INTERPLANE (plane after plane), 1 INTERLINE (each row of each component in
// turn), 2 INTERPIXEL (the components of each pixel side by side).

// Reads rows x cols x bands bytes (bands 1 or 3) from stream, which must be seekable: the bytes
// from its position to its end must be exactly that many. Returns a new DAXO_BYTE image of
// format BIN (GRAY_SCALE or RGB) the caller frees with delete_Image, or null after a message.
Image* bintodaxo(const char* name, FILE* stream, int bands, int order, int interleave, int rows, int cols,
                 int verbose);

// Writes the bands of a one- or three-band image to stream as raw bytes in the colour order and
// interleave given (both ignored for one band). Returns 1 when the file was written, 0 when
// nothing (more) was written after a message. Neither frees the image nor closes the stream.
int daxotobin(Image* image, const char* path, FILE* stream, int order, int interleave, int verbose);

DAXO_END_DECLS
