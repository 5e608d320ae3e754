// Huffman coding (image format HUF, "ZUM/HUF"): every band is stored as its byte histogram and
// the code of each pixel in the tree that both sides build from it.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes the image into a new HUF stream at path, then prints the compression report. The
// image is consumed, on success and on failure. Returns 0, or -1 after a message.
int compressHUF(Image* image, const char* path);

// Decodes the HUF file at path: a new image the caller frees with delete_Image,
// or null after a message.
Image* decompressFileHUF(const char* path);

// Decodes a HUF stream from the stream's position (its magic first): a new DAXO_BYTE image (PGM
// GRAY_SCALE for one band, PPM RGB otherwise) with image_format HUF, or null after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressHUF(FILE* stream);

DAXO_END_DECLS
