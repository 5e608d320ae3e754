// Console dialogues that ask how an image is to be written before its writer runs.
#pragma once

#include <cstdio>

#include "core/image.h"

// Asks which PNM kind to write (PBM, PGM and, for RGB images, PPM), converts the image when the
// kind needs it and writes it to path with its extension replaced by ".pbm", ".pgm" or ".ppm"
// (to stream itself when stream is a standard stream). *image is replaced by the converted image
// when a conversion ran (the one passed in is then consumed; null when the conversion failed).
// Returns 1 when the file was written, 0 when nothing was.
int pnm_setup(Image** image, const char* path, FILE* stream, int verbose);
