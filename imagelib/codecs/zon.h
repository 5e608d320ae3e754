// The zonal transform codec with a fixed zone (image format ZON, "ZUM/ZON").
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes an 8-bit image (REAL DAXO_BYTE, 1 to 30 bands) into the file at path: the block
// transform named by choice (1 Fourier, 2 cosine, 3 Walsh, 4 Hadamard) of blocks of B x B pixels
// (B a power of two from 2 to 64), keeping in every block the coefficients of the zone below
// frequency sum zone (1 keeps only the zero frequency). Consumes the image. Returns 0, or -1
// after a message.
int compressZON(Image* image, const char* path, int choice, int B, int zone);

// Decodes a ZON stream from the stream's position: a new DAXO_BYTE image of the size the stream
// records, with image_format ZON; null after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressZON(FILE* stream);

DAXO_END_DECLS
