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
// Levels stored as bytes; consumes the image. Returns 0, or -1 after a message.
int compressBTC2(Image* image, const char* path, int B);
// Levels stored as a bit string; consumes the image. Returns 0, or -1 after a message.
int compressBTC3(Image* image, const char* path, int B);

// Decode the file at path: a new image the caller frees with delete_Image, or null after a
// message.
// Returns the BTC2 file's image, or null after a message.
Image* decompressFileBTC2(const char* path);
// Returns the BTC3 file's image, or null after a message.
Image* decompressFileBTC3(const char* path);

// Decode a stream from the stream's position (its magic first): a new image with image_format
// BTC2 / BTC3, or null after a message. The caller frees the image with delete_Image.
// Returns the BTC2 stream's image, or null after a message.
Image* decompressBTC2(FILE* stream);
// Returns the BTC3 stream's image, or null after a message.
Image* decompressBTC3(FILE* stream);

DAXO_END_DECLS
