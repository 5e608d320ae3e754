// Dictionary coding (image format ZVL, "ZUM/ZVL"): all bands as one byte sequence, coded with
// a string table and codes of 9 to 14 bits.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes the image into a new ZVL stream at path, then prints the compression report. Rows,
// cols and bands must fit in 16 bits. The image is consumed, on success and on failure. Returns
// 0, or -1 after a message.
int compressZVL(Image* image, const char* path);

// Decodes the ZVL file at path: a new image the caller frees with delete_Image,
// or null after a message.
Image* decompressFileZVL(const char* path);

// Decodes a ZVL stream from the stream's position (its magic first): a new DAXO_BYTE image (PGM
// GRAY_SCALE for one band, PPM RGB otherwise) with image_format ZVL, or null after a message. A
// code that names no string yet ends the program with status 1.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressZVL(FILE* stream);

DAXO_END_DECLS
