// Four-level block truncation coding: BTC2 (image format BTC2, "ZUM/BTC2") stores the four grey
// levels of every B x B block as bytes, BTC3 (format BTC3, "ZUM/BTC3") as prediction errors in a
// few bits; both store one 2-bit level index per pixel.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encode the image into a new stream at path with blocks of B x B pixels (B of at least 1) and
// print the compression report. The image is consumed, on success and on failure. Return 0, or
// -1 after a message (the unfinished file is removed).
int compressBTC2(Image* image, const char* path, int B);
int compressBTC3(Image* image, const char* path, int B);

// Decode the file at path: a new image, or null after a message.
Image* decompressFileBTC2(const char* path);
Image* decompressFileBTC3(const char* path);

// Decode a stream from the stream's position (its magic first): a new image with image_format
// BTC2 / BTC3, or null after a message.
Image* decompressBTC2(FILE* stream);
Image* decompressBTC3(FILE* stream);

DAXO_END_DECLS
