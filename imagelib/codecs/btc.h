// Block truncation coding (image format BTC, "ZUM/BTC"): every B x B block of a band is stored as
// two grey levels and one bit per pixel choosing between them.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes the image into a new BTC stream at path with blocks of B x B pixels (B of at least
// 3), then prints the compression report. The image is consumed, on success and on failure.
// Returns 0, or -1 after a message (the unfinished file is removed).
int compressBTC(Image* image, const char* path, int B);

// Decodes the BTC file at path: a new image the caller frees with delete_Image,
// or null after a message.
Image* decompressFileBTC(const char* path);

// Decodes a BTC stream from the stream's position (its magic first): a new image with
// image_format BTC, or null after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressBTC(FILE* stream);

DAXO_END_DECLS
