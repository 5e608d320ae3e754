// Bit-plane run-length coding (image format BRC, "ZUM/BRC"): the selected bit planes of 8-bit
// pixels, each row stored as the lengths of alternating runs of 0 and 1 bits.
#pragma once

#include <cstdio>

#include "core/image.h"

// Encodes the bit planes of the image named by mask (bit k: plane k, bit 7 the most
// significant) into a new BRC stream at path and prints the compression report. The image is
// consumed, on success and on failure. Returns 0, or -1 after a message.
int compressBRC(Image* image, const char* path, int mask);

// Decodes the BRC file at path: a new image, or null (also for a null path) after a message.
Image* decompressFileBRC(const char* path);

// Decodes a BRC stream from the stream's position (its magic first): a new DAXO_BYTE image
// (PGM GRAY_SCALE for one band, PPM RGB otherwise) in which the planes not stored are 0, with
// image_format BRC; null after a message.
Image* decompressBRC(FILE* stream);

// Builds a gray image plane by plane from the per-plane files that belong to path (path without
// its extension, then "._7brc" for plane 7 and so on), asking on the console which planes to
// add, and converts it from Gray code when told to stop. Returns the image, or null after a
// message (a missing or malformed plane file, or the end of the standard input).
Image* addPlanesBRC(const char* path);

// Converts every pixel of band 0 (DAXO_BYTE) from Gray code to binary in place; returns the
// image.
Image* grayDecode_Image(Image* image);
