// Console dialogues that ask how an image is to be written before its writer runs. Each prints
// its questions on the standard error stream, reads the answers from the standard input (one
// per line; a question is asked again until its answer is in range, and an answer that is no
// number counts as out of range), converts the image where the chosen colour format needs it
// and calls the format's writer with the answers.
//
// Every dialogue takes the image by its address: when it converts the image, *image is replaced
// by the converted one and the image passed in is consumed (*image is null when the conversion
// failed); the caller frees whatever *image holds afterwards. Each returns 1 when its writer
// ran, 0 when nothing was written: after a message, also when the standard input ends before
// the last answer.
#pragma once

#include <cstdio>

#include "core/image.h"

// Asks which PNM kind to write (PBM, PGM and, for RGB images, PPM), converts the image when the
// kind needs it and writes it to path with its extension replaced by ".pbm", ".pgm" or ".ppm"
// (to stream itself when stream is a standard stream).
int pnm_setup(Image** image, const char* path, FILE* stream, int verbose);

// Asks the horizontal and vertical scaling factors (again while either is 0) and writes band
// (negative: the luminance) of the image as EPS.
int eps_setup(Image** image, const char* path, FILE* stream, int band, int verbose);

// Asks the comment line for the header and writes the image as ITEX (RGB images as their
// luminance); records ITX and GRAY_SCALE.
int itex_setup(Image** image, const char* path, FILE* stream, int verbose);

// Asks the comment line and writes the image as IRIS, unconverted; records IRIS.
int iris_setup(Image** image, const char* path, FILE* stream, int verbose);

// Asks the colour format (binary, gray, and colour for RGB images) and the encoding (1 standard,
// 2 byte-encoded) and writes a Sun rasterfile; records RAS and the chosen colour space.
int ras_setup(Image** image, const char* path, FILE* stream, int verbose);

// Asks whether the file is to be interlaced and writes the image as GIF; records GIF and RGB.
int gif_setup(Image** image, const char* path, FILE* stream, int verbose);

// Asks whether the picture's lowest rows are to be left out of the colour choice and how many
// colours to keep, and writes the image as CCC; records CCC and RGB.
int ccc_setup(Image** image, const char* path, FILE* stream, int verbose);

// Asks the colour format, the compression and its options, the fill order and the rows per
// strip, and writes the image to path as TIFF (the writer opens the file itself); records TIF
// and the chosen colour space.
int tiff_setup(Image** image, const char* path, int verbose);

// Asks gray or colour (for RGB images; others are written gray), and for colour the colour
// order and the interleave, and writes the raw bytes.
int bin_wsetup(Image** image, const char* path, FILE* stream, int verbose);
