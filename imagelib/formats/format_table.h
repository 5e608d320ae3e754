// What the library knows about each image format value, as the formats' own modules tell it:
// names, extensions, what the write dialogues accept, which formats are codecs.
#pragma once

#include "core/api.h"

#include "core/image.h"

DAXO_BEGIN_DECLS

// Returns the display name of a format value ("PBM", "ZUM/GLR", "JPEG"), "unknown" outside the
// table. The text is static: never freed.
const char* imageFormatName(int format);

// Returns the short extension that names a codec output file ("glr", "jpg"), or "" for formats
// without one and values outside the table. Static text.
const char* imageFormatExtension(int format);

// Returns the colour spaces a format's dialogue accepts: bit 0 BINARY images, bit 1 GRAY_SCALE,
// bit 2 RGB; checked when a dialogue is asked for. Formats beyond ZUM refuse no colour space up
// front (7); formats that are neither read nor written give 0.
int formatSupport_DAXO(int format);

// Returns 1 for the compressed ZUM formats whose codec streams the ZUM format carries, else 0.
int isCodecFormat_DAXO(int format);

// Prints the record (format, colour space, bands and each band's type, format and size) through
// the error routine under "Imagedump". Returns 1, or 0 after a null band array or band.
int Imagedump(const Image* image);

DAXO_END_DECLS
