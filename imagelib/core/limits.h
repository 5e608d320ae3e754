// Checks made before anything is allocated from the numbers in a file's header: the raster
// fits the library's pixel limit and size_t, and the file can hold what the header announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace daxo {

// Checks the raster that a header announces (rows x cols x bands samples of elementSize bytes)
// before anything is allocated from it. Stores the byte total and returns true; returns false
// after a message under who (naming the file) when a dimension is 0, when the sample count is
// above the pixel limit, or when the byte total does not fit in memory sizes.
bool checkRaster(const char* who, const char* name, uint64_t rows, uint64_t cols, uint64_t bands,
                 uint64_t elementSize, size_t* bytes);

// Bytes from the stream's position to the end of a regular file; -1 when the stream can not
// tell (pipes, terminals).
long long bytesLeft(FILE* stream);

// True when the stream still holds at least needed bytes, or can not tell. Otherwise false after
// a message under who.
bool fileHolds(const char* who, const char* name, FILE* stream, uint64_t needed);

// Before a picture is allocated for an uncompressed layout: true when the stream holds at least
// half of the claimed data bytes that follow skipped bytes of other content, or can not tell.
// A file that holds less is refused as truncated (false after a message under who): a few bytes
// must not become a picture of hundreds of megabytes. Above that share the reader fills what is
// missing with zeros and reports it (see reportShortData).
bool holdsHalf(const char* who, const char* name, FILE* stream, uint64_t claimed, uint64_t skipped = 0);
// The same for held bytes of picture data known otherwise (a negative count: can not tell).
bool holdsHalf(const char* who, const char* name, long long held, uint64_t claimed);

// Before a picture is allocated for a compressed layout: true when the bytes left in the stream,
// each expanding to at most perByte samples, plus a small allowance, can make the claimed
// samples, or when the stream can not tell. Otherwise false after a message under who.
bool canProduce(const char* who, const char* name, FILE* stream, uint64_t samples, double perByte);
bool canProduce(const char* who, const char* name, long long held, uint64_t samples, double perByte);

// The most pixels an LZW stream of the given bytes can decode to, with codes that start at
// minimumCodeSize + 1 bits and grow to 12: each code gives at most one byte more than the code
// before since the last clear, and no string is longer than the table.
uint64_t lzwLargestOutput(uint64_t bytes, unsigned minimumCodeSize);
// canProduce for an LZW stream from the stream's position: false after a message under who when
// the bytes left can not decode to the claimed pixels.
bool canProduceLzw(const char* who, const char* name, FILE* stream, uint64_t pixels, unsigned minimumCodeSize);

// A read that ended early: reports under who (as an error, so callers can tell that the picture
// is incomplete) that name held only got of wanted bytes; the rest stays 0.
void reportShortData(const char* who, const char* name, uint64_t got, uint64_t wanted);

// The pixel limit for a picture made in memory (not read): false after a message under who when
// rows x cols x bands samples are above it.
bool withinPixelLimit(const char* who, uint64_t rows, uint64_t cols, uint64_t bands);

// a x b (x c) without wrapping: false when the product does not fit in 64 bits.
bool multiplyChecked(uint64_t a, uint64_t b, uint64_t* product);
bool multiplyChecked(uint64_t a, uint64_t b, uint64_t c, uint64_t* product);

}  // namespace daxo
