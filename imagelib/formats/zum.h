// The library's native ZUM format and single-matrix files: an image (any data type, real or
// complex bands, its processing history) or one Matrix as an XDR stream over stdio (the
// library's own XDR items, core/xdr.h). A compressed ZUM file carries a codec stream in place of
// its bands.
#pragma once

#include "core/api.h"

#include <stdio.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Reads a ZUM file from stream (after its magic number when stream is the standard input, whose
// magic the identification has consumed). name is used in messages only. Returns a new Image
// owned by the caller (delete_Image), or null after a message.
Image* zumtodaxo(const char* name, FILE* stream, int verbose);

// Writes image to stream as a ZUM file. With compressed 1, path names the codec output file whose
// bytes become the payload; with 0 it is used in messages only. history is passed on and has no
// effect. Returns 1 on success, 0 after a message; the image is neither freed nor changed.
int daxotozum(Image* image, const char* path, FILE* stream, int history, int compressed, int verbose);

// A single-matrix file ("-": standard input or output), the matrix record alone. read_Matrix
// fills the caller's record (its element block and row pointers are allocated with malloc, as
// new_Matrix makes them); write_Matrix leaves the matrix as it is. Both return 1 on success, 0
// after a message.
// Returns 1 with the record filled (the caller frees its block and rows), or 0 after a message.
int read_Matrix(Matrix* matrix, const char* path);
// Returns 1 when the whole record reached the file, or 0 after a message.
int write_Matrix(const Matrix* matrix, const char* path);

DAXO_END_DECLS
