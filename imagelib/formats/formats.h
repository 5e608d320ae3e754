// Identification of image files and the read and write dispatchers of the DAXO library, with
// the small helpers they share with the format converters (extension replacement, the codec
// output file name, band rows as bytes).
#pragma once

#include "core/api.h"

#include <stdint.h>
#include <stdio.h>

#include "core/image.h"
#include "core/pixel_limit.h"
#include "formats/format_table.h"

DAXO_BEGIN_DECLS

// Directory in which the codecs of the compressed ZUM formats leave their output; empty means
// the current directory. Only read by the library.
extern const char* codecDirectory_DAXO;

// Format of the file at path from its first 20 bytes, its size (SAFVR) or its extension.
// Returns an ImageFormat value, or -1 when nothing matches or the file cannot be opened.
int getFormat_DAXO(const char* path);

// Format of a stream (standard input) from its first bytes, read one at a time (at most four,
// all consumed). Stores the code of the bytes read through magic. Returns an ImageFormat value,
// or -1 when no magic matches (also for TIFF, which can not be read from a stream).
int DAXOgetmagic(const char* path, int* magic, FILE* stream);

// Reads the file at path ("-": standard input) in whatever format it holds. Returns a new
// Image owned by the caller, or null after a message.
Image* read_Image(const char* path, int verbose);

// Writes image to path ("-": standard output, "+": standard error) as format, through the
// format's console dialogue when ask is non-zero. Returns 1 when the file was written, 0 when
// nothing was written; the image is freed after a write unless retain is non-zero, and is never
// freed when 0 is returned.
int DAXOwriteimage(Image* image, const char* path, int retain, int ask, int format, int verbose);

// path up to its last '.' (within its last component) followed by extension (which includes its
// dot); a name without '.' gets the extension appended. Returns a malloc'ed string the caller
// frees, or null when out of memory.
char* replaceExtension_DAXO(const char* path, const char* extension);

// Name of the codec output file for an image written to path as the codec format: the codec
// directory, "/", path, "__" and the format's extension (just path, "__" and the extension while
// the codec directory is empty). Returns a malloc'ed string, or null for a format without an
// extension or when out of memory.
char* codecOutputName_DAXO(const char* path, int format);

// Row `row` of band matrix as cols bytes: the row itself for DAXO_BYTE bands, otherwise the
// real plane's elements converted into scratch (cols bytes) by the library's conversion rule.
// Returns a pointer into band or to scratch, owned by neither the caller nor a new block; no failure.
const unsigned char* byteRow_DAXO(const Matrix* band, uint32_t row, unsigned char* scratch);

DAXO_END_DECLS
