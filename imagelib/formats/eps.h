// Encapsulated PostScript files holding one 8-bit gray band as hexadecimal image data.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Writes one band of image to stream as an EPS file whose picture is cols x horizontal_scale by
// rows x vertical_scale points. band picks the band of a multi-band image; a negative band
// writes the luminance of a three-band image (band 0 of an image of two or of more than three
// bands). path is the title written into the file. Returns 1 when the file was written, 0 when
// nothing was (after a message). Neither frees the image nor closes the stream.
int daxotoeps(Image* image, const char* path, FILE* stream, float horizontal_scale, float vertical_scale,
              int band, int verbose);

// Reads a gray EPS image (an "ImageData" comment or a "% dimensions of data" line, then
// hexadecimal data) from stream. Returns a new one-band DAXO_BYTE image the caller frees with
// delete_Image, or null after a message (colour EPS, unknown structure, a file that ends before
// its data). Data missing at the end of the file are 0, after one message.
Image* epstodaxo(const char* name, FILE* stream, int verbose);

DAXO_END_DECLS
