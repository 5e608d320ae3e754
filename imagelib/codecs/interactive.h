// The codecs' console round trips and set-ups, each defined in its codec's file: they ask their
// options on the console, encode into the codec output file of the codec directory and decode it
// again. Internal to the library.
#pragma once

#include "core/image.h"

// Interactive round trip: setupBTC, then decompressFileBTC on the file it wrote. Consumes the
// image. Returns the decoded image, or null when the encoder failed.
Image* runBTC(Image* image);

// Asks for the block size (0 to 64) on the console and encodes the image (consumed) into the
// codec output file "__btc" of the codec directory. Returns that file's name (malloc'ed, the
// caller frees it), or null when the encoder failed.
char* setupBTC(Image* image);

// Interactive round trips: setupBTC2 / setupBTC3, then the file decoder on the file written.
// Consume the image. Return the decoded image, or null when the encoder failed.
Image* runBTC2(Image* image);
Image* runBTC3(Image* image);

// Ask for the block size on the console (0 to 64 for BTC2, 0 to 256 for BTC3) and encode the
// image (consumed) into the codec output file "__btc2" / "__btc3" of the codec directory. Return
// that file's name (malloc'ed, the caller frees it), or null when the encoder failed.
char* setupBTC2(Image* image);
char* setupBTC3(Image* image);

// Interactive round trip: asks the correlation factor, the scan direction, the method, clipping,
// the bits per code and (method 3) the standard deviation on the console, encodes the image
// (consumed) into the codec output file "__dpc" of the codec directory and decodes that file
// again. Returns the decoded image, or null when the encoder failed.
Image* runDPC(Image* image);

// Builds a gray image plane by plane from the per-plane files that belong to path (path without
// its extension, then "._7brc" for plane 7 and so on), asking on the console which planes to
// add, and converts it from Gray code when told to stop. Returns the image, or null after a
// message (a missing or malformed plane file, or the end of the standard input).
Image* addPlanesBRC(const char* path);

// Converts every pixel of band 0 (DAXO_BYTE) from Gray code to binary in place; returns the
// image.
Image* grayDecode_Image(Image* image);
