// The library's native ZUM format and single-matrix files: an image (any data type, real or
// complex bands, its processing history) or one Matrix as an XDR stream over stdio (the
// library's own XDR items, core/xdr.h). A compressed ZUM file carries a codec stream in place of
// its bands.
#pragma once

#include <cstdio>

#include "core/image.h"

// The XDR stream of the filters (core/xdr.h, which callers of the filters include).
namespace daxo {
class XdrStream;
}
using XDR = daxo::XdrStream;
struct HistoryEntry;

// Reads a ZUM file from stream (after its magic number when stream is the standard input, whose
// magic the identification has consumed). name is used in messages only. Returns a new Image
// owned by the caller, or null after a message.
Image* zumtodaxo(const char* name, FILE* stream, int verbose);

// Writes image to stream as a ZUM file. With compressed 1, path names the codec output file whose
// bytes become the payload; with 0 it is used in messages only. history is passed on and has no
// effect. Returns 1 on success, 0 after a message; the image is neither freed nor changed.
int daxotozum(Image* image, const char* path, FILE* stream, int history, int compressed, int verbose);

// The XDR filters, usable in both directions (the direction is the stream's). Each returns
// non-zero on success and 0 after a message. Decoding fills records that the caller provides:
// xdr_image an image record whose fields are zero (on failure whatever it allocated is freed and
// the fields are zero again); xdr_matrix a Matrix record whose element block and row pointers it
// allocates as new_Matrix makes them (nothing is left allocated on failure).
// file: the stdio stream under the XDR stream (the codec stream's source or destination); path:
// the codec output file when encoding a compressed image, else a name for messages.
int xdr_image(XDR* xdrs, Image* image, FILE* file, const char* path, int history, int compressed);
int xdr_history(XDR* xdrs, Image* image, int history);
// One history entry's packet. Encoding writes (*entry)'s packet; decoding reads one and stores a
// new entry with identity program_id in *entry (owned by the caller).
int xdr_packet(XDR* xdrs, int program_id, HistoryEntry** entry);
int xdr_compress(XDR* xdrs, Image* image, FILE* file, const char* path);
int xdr_matrix(XDR* xdrs, Matrix* matrix);

// The three magic bytes of stream as first x 65536 + second x 256 + third, or 0 (after a message)
// at end of file.
int readMagic_ZUM(FILE* stream);

// A single-matrix file ("-": standard input or output), the matrix record alone. read_Matrix
// fills the caller's record (its element block and row pointers are allocated with malloc, as
// new_Matrix makes them); write_Matrix leaves the matrix as it is. Both return 1 on success, 0
// after a message.
int read_Matrix(Matrix* matrix, const char* path);
int write_Matrix(const Matrix* matrix, const char* path);
