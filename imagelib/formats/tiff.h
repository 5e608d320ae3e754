// TIFF files read and written through libtiff.
#pragma once

#include "core/api.h"

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads the TIFF file name ("Standard Input": the standard input, which must be seekable) into
// a new DAXO_BYTE Image of format TIF the caller frees with delete_Image: BINARY for bilevel
// files, GRAY_SCALE for 2- to 8-bit gray, RGB for truecolor and palette files. Does not return
// on failure: a file it can not read
// (also one that libtiff reports an error in) ends the program with status 1 after a message.
Image* tifftodaxo(const char* name, int verbose);

// Writes a BINARY, GRAY_SCALE or RGB image to path ("Standard Output": the standard output,
// which must be seekable) as a bilevel, gray, 8-bit palette or 24-bit RGB TIFF file, whichever
// fits its content. compression: 1 none, 3 CCITT Group 3, 4 CCITT Group 4, 5 LZW, 32773
// PackBits; fillOrder 1 or 2; group3Options (Group 3 only) 0, 1 or 4; predictor (LZW only) 0
// or 2; rowsPerStrip 0 for about 8 KB strips. Other colour spaces write nothing after a
// message; a file that can not be written ends the program with status 1. Returns nothing and
// never frees the image.
void daxototiff(Image* image, const char* path, int compression, int fillOrder, int group3Options, int predictor,
                int rowsPerStrip, int verbose);

DAXO_END_DECLS
