// Colour-cell compression (CCC) files: RGB pictures of eight fixed sizes coded in cells of
// 4 x 4 pixels, each a 16-bit bitmap choosing between two entries of one colour table.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Compresses a three-band DAXO_BYTE image of a supported size (128 x 128, 256 x 256, 512 x 512,
// 768 x 768, 320 x 200, 640 x 400, 640 x 480 or 64 x 64 columns x rows) to stream, with a
// colour table of at most colours entries (clamped to 2 to 256). With lowerRows set, the lowest
// 64 rows take no part and are written as cells of table entry 0. The temporary files path's
// stem + ".bit" and + ".col" are made (never over existing files) and removed again in every
// case. Messages go to the error stream when verbose is set. Returns 0 when the file was
// written, -1 after a message when nothing (more) was written.
int daxotoccc(Image* image, const char* path, FILE* stream, int colours, int lowerRows, int verbose);

// Reads a CCC file from stream (name for messages; on the standard input the marker byte has
// already been consumed). Returns a new 3-band RGB DAXO_BYTE image the caller frees with
// delete_Image, or null after a message when the file is not CCC, has an unknown size code,
// ends early or names a colour its table does not have.
Image* ccctodaxo(const char* name, FILE* stream, int verbose);

DAXO_END_DECLS
