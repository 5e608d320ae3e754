// Console dialogues that ask how an image is to be written before its writer runs; each is
// defined in its format's file, next to the writer it calls. Each prints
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

#include <climits>
#include <cstdio>

#include "core/image.h"
#include "formats/answers.h"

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

// Reads a raw file whose size is one of the known raw sizes: that size as one gray band, or
// three times it as three RGB bands interleaved by pixel. Returns a new image, or null after a
// message (an unknown size, a file that can not be measured).
Image* bin_rsetup(const char* name, FILE* stream, int verbose);

// --- what the dialogues share ----------------------------------------------------------------

namespace daxo {

// Prints a dialogue's opening line; text holds the three %s of prefix, colour space and format.
void opening(const char* text, const char* prefix, const Image* image);

// Returns true when the dialogue has an image and a path; false after a message.
bool usable(const char* prefix, Image** imageP, const char* path);

// Reports that the standard input ended before the dialogue had its answers. Returns 0.
int endedEarly(const char* prefix);

// Prints the question (ask) and reads a number until one lies in low..high. False when the
// standard input ended first.
template <typename Ask>
bool askInRange(long low, long high, long* answer, Ask ask) {
  for (;;) {
    ask();
    std::fflush(stderr);
    long value = 0;
    Answer got = readNumber(&value);
    if (got == Answer::End) return false;
    if (got == Answer::Number && value >= low && value <= high) {
      *answer = value;
      return true;
    }
  }
}

// Prints the question (ask) and reads a number, asking again only while the answer is no
// number. False when the standard input ended first.
template <typename Ask>
bool askNumber(long* answer, Ask ask) {
  return askInRange(LONG_MIN, LONG_MAX, answer, ask);
}

// Prints the question, throws away the rest of the earlier answer's line (its newline, and any
// blanks before it) and reads one character. Returns 1 for 'y' or 'Y', 0 for anything else, -1
// at the end of the standard input.
int askYesNo(const char* question, const char* prefix);

// Returns value limited to the range of int.
int clampToInt(long value);

// Replaces *imageP by its luminance and then by its halftoned bitmap where the change from the
// original colour space to the chosen one needs them. Returns false when a conversion failed
// (*imageP is then null: the image it had was consumed).
bool convertColours(Image** imageP, int original, int chosen);

// Records the format and colour space the image is written as.
void record(Image* image, int format, int space);

// The colour-format question shared by the Sun raster and TIFF dialogues: binary, gray and, for
// RGB images, colour. Returns the chosen colour space, or -1 at the end of the input.
int askColourFormat(const char* prefix, const Image* image, const char* openingText, const char* availableText,
                    const char* grayText);

// Asks the comment line of the ITEX and IRIS headers into comment (80 bytes). Returns false at
// the end of the standard input.
bool askComment(const char* prefix, const char* header, char* comment);

}  // namespace daxo
