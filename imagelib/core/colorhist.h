// Colour histograms, colour hash tables and median-cut colour quantisation of RGB byte images.
// A colour that travels as one integer is packed red + green * 256 + blue * 65536.
#pragma once

#include "core/api.h"

#include <stdint.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// Buckets of the tables that computeHash_ColorHist and hist2Hash_ColorHT make.
#ifdef __cplusplus
constexpr unsigned kColorHashBuckets = 20023;
#else
enum { kColorHashBuckets = 20023 };
#endif

typedef struct ColorHistEntry ColorHistEntry;
typedef struct ColorHist ColorHist;
typedef struct ColorHTEntry ColorHTEntry;
typedef struct ColorHT ColorHT;

struct ColorHistEntry {
  unsigned char red;
  unsigned char green;
  unsigned char blue;
  uint32_t count;  // pixels of this colour
};

// Every distinct colour once.
struct ColorHist {
  uint32_t entries;
  ColorHistEntry* hist;  // null while empty
};

struct ColorHTEntry {
  uint32_t color;  // packed
  uint32_t value;  // a pixel count, a palette index or a position
  ColorHTEntry* next;
};

struct ColorHT {
  uint32_t buckets;
  ColorHTEntry** table;  // buckets lists; a new entry goes to the front of its list
};

// Returns the colour packed as the hash table keeps it: red in the low byte, blue in the third.
static inline uint32_t packColor_DAXO(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

// An empty histogram, or null when it can not be allocated.
ColorHist* new_ColorHist();
// Frees the entries and the record; null is fine.
void delete_ColorHist(ColorHist* hist);

// A table of the distinct colours of an RGB byte image with their pixel counts; null when the
// image has more than limit distinct colours, is not three bands of bytes, or memory runs out.
ColorHT* computeHash_ColorHist(const Image* image, unsigned limit);
// Fills an empty histogram from computeHash_ColorHist, the buckets in order, each from the
// front. Returns 1, or 0 (the entry array stays null) when there is no table.
int compute_ColorHist(ColorHist* hist, const Image* image, unsigned limit);
// Removes the entry of a packed colour: 1 and its pixel count in *count when it was there; 0
// and a count of 0, the histogram unchanged, when it was not or memory ran out.
int trim_ColorHist(ColorHist* hist, uint32_t color, uint32_t* count);
// Sorts the entries by pixel count, largest first (equal counts keep their order), and prints
// them as a table while the library is verbose.
void print_ColorHist(ColorHist* hist);

// An empty table of the given bucket count; null after a message when it can not be allocated.
ColorHT* new_ColorHT(unsigned buckets);
// Adds an entry at the front of the colour's bucket: 1, or 0 when memory ran out.
int addObject_ColorHT(ColorHT* table, uint32_t color, uint32_t value);
// The value of the first entry of that colour, or -1.
long lookup_ColorHT(const ColorHT* table, uint32_t color);
// A table mapping each histogram colour to its index in the histogram; null when memory ran out.
ColorHT* hist2Hash_ColorHT(const ColorHist* hist);
// Frees every entry and the table; null is fine.
void delete_ColorHT(ColorHT* table);

// A palette of exactly colors entries (pixel counts 0) by median cut over the histogram, whose
// entries it reorders; total is the pixel count the histogram stands for. Null when memory runs
// out or colors is below 1.
ColorHist* mediancut(ColorHist* hist, uint32_t total, int colors);
// Replaces every pixel of an RGB byte image by its nearest of colors palette colours, in place;
// with exclude set, pixels of the packed colour excluded are left as they are and take no part.
// Returns image, or null after a message when the image is not three bands of bytes or the
// palette can not be made (the samples may then already be coarsened, never remapped).
Image* median_cut_segment(Image* image, int colors, int exclude, uint32_t excluded);
// Asks for the number of colours (2 to 1000) and quantises with black not excluded.
Image* median_cut_interactive(Image* image);

DAXO_END_DECLS
