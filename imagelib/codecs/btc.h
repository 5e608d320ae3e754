// Block truncation coding (image format BTC, "ZUM/BTC"): every B x B block of a band is stored as
// two grey levels and one bit per pixel choosing between them.
#pragma once

#include <cstdio>

#include "core/image.h"

// Interactive round trip: setupBTC, then decompressFileBTC on the file it wrote. Consumes the
// image. Returns the decoded image, or null when the encoder failed.
Image* runBTC(Image* image);

// Asks for the block size (0 to 64) on the console and encodes the image (consumed) into the
// codec output file "__btc" of the codec directory. Returns that file's name (malloc'ed, the
// caller frees it), or null when the encoder failed.
char* setupBTC(Image* image);

// Encodes the image into a new BTC stream at path with blocks of B x B pixels (B of at least
// 3), then prints the compression report. The image is consumed, on success and on failure.
// Returns 0, or -1 after a message (the unfinished file is removed).
int compressBTC(Image* image, const char* path, int B);

// Decodes the BTC file at path: a new image, or null after a message.
Image* decompressFileBTC(const char* path);

// Decodes a BTC stream from the stream's position (its magic first): a new image with
// image_format BTC, or null after a message.
Image* decompressBTC(FILE* stream);
