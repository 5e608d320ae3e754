// Sun rasterfiles: depths 1, 8, 24 and 32, standard, byte-encoded and RGB-ordered rasters,
// with or without a colour map, and the in-memory raster (pixrect) they are read into.
#pragma once

#include "core/api.h"

#include <stdint.h>
#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads a rasterfile; on the standard input its magic number has already been consumed. Returns
// a new BINARY, GRAY_SCALE or RGB image the caller frees with delete_Image, or null after a
// message when the picture is over the pixel limit; malformed or short files end the program
// with status 1.
Image* rastodaxo(const char* name, FILE* stream, int verbose);
// Writes a BINARY, GRAY_SCALE or RGB image at depth 1, 8 or 24; type 1 standard, 2 byte-encoded
// (images of more than 256 colours are always standard). Neither frees the image nor closes the
// stream. Returns nothing: a null image, an unknown colour space or too few bands is reported
// and writes nothing; running out of memory ends the program with status 1.
void daxotoras(Image* image, const char* name, FILE* stream, int type, int verbose);

DAXO_END_DECLS
