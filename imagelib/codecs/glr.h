// Grey-level run-length coding (image format GLR, "ZUM/GLR"): runs of pixels that stay within a
// grey-level tolerance are stored as their mean value and length codes.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Encodes the image into a new GLR stream at path with grey-level tolerance t (a run spans at
// most t - 1 grey levels) and prints the compression report. Pixels are limited to 16..239. The
// image is consumed, on success and on failure. Returns 0, or -1 after a message.
int compressGLR(Image* image, const char* path, int t);

// Decodes the GLR file at path: a new image the caller frees with delete_Image,
// or null after a message.
Image* decompressFileGLR(const char* path);

// Decodes a GLR stream from the stream's position (its magic first): a new DAXO_BYTE image
// (PGM GRAY_SCALE for one band, PPM RGB otherwise) with image_format GLR, or null after a
// message.
// The caller frees the image with delete_Image; the stream stays open.
Image* decompressGLR(FILE* stream);

DAXO_END_DECLS
