// The block fractal codec (image format FRA, "ZUM/FRA").
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes an 8-bit image (REAL DAXO_BYTE, 1 to 30 bands, at least 2 * side pixels each way)
// into the file at path: every range block of side x side pixels (2 to 16) is mapped from the
// domain block of twice its side, averaged down, that a contrast and an offset fit best.
// Consumes the image. Returns 0, or -1 after a message.
int compressFRA(Image* image, const char* path, int side);

// Decodes a FRA stream from the stream's position by iterating the block maps from a flat
// picture: a new DAXO_BYTE image of the size the stream records, with image_format FRA; null
// after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressFRA(FILE* stream);

DAXO_END_DECLS
