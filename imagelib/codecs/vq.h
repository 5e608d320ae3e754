// The block vector quantiser (image format VQ, "ZUM/VQ").
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes an 8-bit image (REAL DAXO_BYTE, 1 to 30 bands) into the file at path: blocks of
// side x side pixels (1 to 8) of every band, each replaced by the nearest of at most codewords
// (1 to 256) vectors trained on the picture's own blocks. Consumes the image. Returns 0, or -1
// after a message.
int compressVQ(Image* image, const char* path, int side, int codewords);

// Decodes a VQ stream from the stream's position: a new DAXO_BYTE image of the size the stream
// records, with image_format VQ; null after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressVQ(FILE* stream);

DAXO_END_DECLS
