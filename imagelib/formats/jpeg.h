// JPEG files read and written through libjpeg.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Compresses image into a JPEG file at path ("-": standard output); consumes the image in every
// case but a null or band-less one (refused as it is). quality -1 means 75; grayscale 1 forces a
// grayscale file; table_file, when not null, names a quantization table file. Returns 0 on
// success, -1 after a message when the image is refused, memory runs out or the file cannot be
// created.
// Fatal libjpeg errors end the program with status 1.
int jpg_compress(Image* image, const char* path, int quality, int grayscale, int optimize,
                 int smoothing, int verbose, const char* table_file);

// The JPEG writer: jpg_compress with the same arguments, result and consumption of image.
int daxotojpg(Image* image, const char* path, int quality, int grayscale, int optimize,
              int smoothing, int verbose, const char* table_file);

// Reads the JPEG file name. Returns a new 1-band GRAY_SCALE or 3-band RGB Image the caller frees
// with delete_Image, or null after a message when the file can not be opened, the picture is over
// the pixel limit or it can not be allocated. Fatal libjpeg errors end the program with status 1.
Image* jpgtodaxo(const char* name);

// Decompresses a JPEG stream; colours > 0 quantizes to that many colours, grayscale 1 asks for
// one gray band, no_dithering 1 turns dithering off; the stream stays open. Returns a new Image
// owned by the caller (delete_Image), or null when the picture is over the pixel limit (after a
// message) or can not be allocated. Fatal libjpeg errors end the program with status 1.
Image* jpg_decompression(FILE* stream, int colours, int block_smoothing, int grayscale,
                         int no_dithering, int verbose);

DAXO_END_DECLS
