// GIF files (GIF87a and GIF89a): the first image read through its colour table, and images
// written as GIF87a with one global colour table of at most 256 colours.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads image number imageNumber (1 for the first) of a GIF file into a new three-band RGB
// image. On the standard input the signature "GIF" has already been consumed. verbose adds
// progress messages and prints comments. Returns the image, owned by the caller (delete_Image),
// or null after a message when the picture is over the pixel limit or the file is too short for
// it; other malformed files end the program with status 1.
Image* giftodaxo(const char* name, FILE* stream, int imageNumber, int verbose);

// Writes a BINARY, GRAY_SCALE or RGB image as GIF87a, interlaced when interlace is non-zero.
// One-band images are written as colour; an RGB image of more than 256 colours is first reduced
// to 256 in place (the caller's image keeps the reduced colours). Never frees the image or
// closes the stream; a failed write ends the program with status 1. Returns nothing: a null or
// two-band image, or one over 65535 rows or columns, is reported and writes nothing.
void daxotogif(Image* image, const char* name, FILE* stream, int interlace, int verbose);

DAXO_END_DECLS
