// Four-level block truncation coding: BTC2 (image format BTC2, "ZUM/BTC2") stores the four grey
// levels of every B x B block as bytes, BTC3 (format BTC3, "ZUM/BTC3") as prediction errors in a
// few bits; both store one 2-bit level index per pixel.
#pragma once

#include <cstdio>

#include "core/image.h"

// Interactive round trips: setupBTC2 / setupBTC3, then the file decoder on the file written.
// Consume the image. Return the decoded image, or null when the encoder failed.
Image* runBTC2(Image* image);
Image* runBTC3(Image* image);

// Ask for the block size on the console (0 to 64 for BTC2, 0 to 256 for BTC3) and encode the
// image (consumed) into the codec output file "__btc2" / "__btc3" of the codec directory. Return
// that file's name (malloc'ed, the caller frees it), or null when the encoder failed.
char* setupBTC2(Image* image);
char* setupBTC3(Image* image);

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
