// The IRIS loader and encoder under the reader and writer. Internal to the library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/iris.h"

// The numbers at the start of an IRIS file, and what the loader learns on the way.
struct IrisHeader {
  uint16_t magic = 0;           // 474
  uint8_t storage = 0;          // 0 verbatim, 1 run-length
  uint8_t bytesPerChannel = 0;  // only 1 is read
  uint16_t dimension = 0;
  uint16_t xsize = 0;           // columns
  uint16_t ysize = 0;           // rows, the bottom one first in the file
  uint16_t zsize = 0;           // channels
  long long fileLength = 0;     // bytes in the whole file
  bool truncated = false;       // set by LoadIRIS when the file ended early or a read failed
};

// Loads the picture of an IRIS file whose header (and the file's length) has been read: a buffer of xsize x ysize
// pixels of four bytes (channel z at byte 3 - z; the first four channels only), file rows in
// file order, followed by a 20-byte trailer; the caller frees it with free(). Data the file does
// not hold stays 0 and sets header->truncated. Returns null with *message (the caller's) set (the stream
// untouched otherwise) when the file can not be read. Out of memory ends the program.
unsigned char* LoadIRIS(FILE* stream, IrisHeader* header, std::string* message);

// Writes image (one band: one channel; three bands or more: bands 0 to 2) as a run-length
// encoded IRIS file to stream, which need not be seekable. Returns 0, or -1 after a message.
int WriteIRIS(FILE* stream, Image* image);
