// Bit-plane run-length coding (image format BRC, "ZUM/BRC"): the selected bit planes of 8-bit
// pixels, each row stored as the lengths of alternating runs of 0 and 1 bits.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes the bit planes of the image named by mask (bit k: plane k, bit 7 the most
// significant) into a new BRC stream at path and prints the compression report. The image is
// consumed, on success and on failure. Returns 0, or -1 after a message.
int compressBRC(Image* image, const char* path, int mask);

// Decodes the BRC file at path: a new image the caller frees with delete_Image, or null (also
// for a null path) after a message.
Image* decompressFileBRC(const char* path);

// Decodes a BRC stream from the stream's position (its magic first): a new DAXO_BYTE image
// (PGM GRAY_SCALE for one band, PPM RGB otherwise) in which the planes not stored are 0, with
// image_format BRC; null after a message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressBRC(FILE* stream);

DAXO_END_DECLS
