// The zonal transform codec with a zone chosen per block (image format ZON2, "ZUM/ZON2").
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes an 8-bit image (REAL DAXO_BYTE, 1 to 30 bands) into the file at path: the block
// transform named by choice (1 Fourier, 2 cosine, 3 Walsh, 4 Hadamard) of blocks of B x B pixels
// (B a power of two from 2 to 64); every block keeps the smallest zone that holds its zero
// frequency and every coefficient of magnitude threshold or more. Consumes the image. Returns
// 0, or -1 after a message.
int compressZON2(Image* image, const char* path, int choice, int B, double threshold);

// Decodes a ZON2 stream from the stream's position: a new DAXO_BYTE image of the size the stream
// records, with image_format ZON2; null after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressZON2(FILE* stream);

DAXO_END_DECLS
