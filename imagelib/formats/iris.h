// IRIS image files of one byte per channel: verbatim and run-length encoded files are read,
// run-length encoded files of one or three channels are written.
#pragma once

#include "core/api.h"

#include <stdint.h>
#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads the IRIS file open on stream (name for messages) and closes the stream in every case.
// Returns a new DAXO_BYTE image the caller frees with delete_Image, or null after a message:
// GRAY_SCALE for one channel, RGB otherwise, with one band per channel (bands past the third
// stay 0) and three bands for files of more than four channels, whose channels past the third
// are dropped.
Image* iristodaxo(const char* name, FILE* stream, int verbose);

// Writes image to the open stream (path for messages); the comment is not stored. The stream
// stays open and the image is not freed. Returns 0 on success, -1 on failure (a null or
// band-less image after a message).
int daxotoiris(Image* image, const char* path, FILE* stream, const char* comment, int verbose);

DAXO_END_DECLS
