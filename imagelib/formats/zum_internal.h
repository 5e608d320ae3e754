// The XDR filters under the ZUM reader and writer, usable in both directions. Internal to the
// library.
#pragma once

#include <cstdio>

#include "formats/zum.h"

// The XDR stream of the filters (core/xdr.h, which callers of the filters include).
namespace daxo {
class XdrStream;
}
using XDR = daxo::XdrStream;
struct HistoryEntry;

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
