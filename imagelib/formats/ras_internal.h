// The parts of a Sun rasterfile that the reader and writer work with: the header, the colour
// map and the in-memory raster (pixrect). Internal to the library.
#pragma once

#include <cstdint>
#include <cstdio>

#include "formats/ras.h"

constexpr uint32_t kRasterMagic = 0x59A66A95;

// Raster types and colour map types of the header.
enum RasterType : long {
  RT_OLD = 0, RT_STANDARD = 1, RT_BYTE_ENCODED = 2, RT_FORMAT_RGB = 3, RT_FORMAT_TIFF = 4, RT_FORMAT_IFF = 5,
  RT_EXPERIMENTAL = 0xFFFF
};
enum RasterMapType : long { RMT_NONE = 0, RMT_EQUAL_RGB = 1, RMT_RAW = 2 };

// The eight header fields, in file order.
struct RasterHeader {
  long magic;
  long width;
  long height;
  long depth;
  long length;     // bytes of image data (encoded bytes for byte-encoded data)
  long type;
  long maptype;
  long maplength;  // bytes of colour map after the header
};

// A colour map as read: up to 256 entries of each array (no pixel can index more); entries the
// file does not give are 0.
struct RasterColormap {
  long type;
  long length;    // bytes in the file
  int entries;    // entries of each array kept (length / 3, at most 256)
  unsigned char red[256];
  unsigned char green[256];
  unsigned char blue[256];
};

// An in-memory raster: rows of linebytes bytes, each padded to a multiple of 16 bits.
struct Pixrect {
  int width;
  int height;
  int depth;
  int linebytes;
  unsigned char* data;  // linebytes * height bytes, zero-filled
};

// Row bytes of a raster of that width and depth.
uint64_t rasterRowBytes(uint64_t width, uint64_t depth);

// A zero-filled pixrect, or null when the sizes are not positive or memory runs out.
Pixrect* new_Pixrect(int width, int height, int depth);
void delete_Pixrect(Pixrect* pixrect);

// Reads the header (all eight fields, or the seven after the magic number when magicConsumed):
// 0, or -1 when a field can not be read or the magic number differs.
int readHeader_Raster(FILE* stream, RasterHeader* header, bool magicConsumed = false);
// Reads the colour map into map, or skips its bytes when map is null or the map type is 0:
// 0, or -1 when the bytes can not be read.
int readColormap_Raster(FILE* stream, const RasterHeader* header, RasterColormap* map);
// Reads the image data into a new pixrect; null when the data is short or memory runs out.
// Unsupported types end the program.
Pixrect* readImage_Raster(FILE* stream, const RasterHeader* header);
// Writes a complete rasterfile of type 1, 2 or 3 (other types end the program) with an
// equal-RGB map of map's entries, or none: 0, or -1 when a write failed.
int dump_Raster(const Pixrect* pixrect, FILE* stream, const RasterColormap* map, long type);
