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

// a x b (x c) without wrapping: false when the product does not fit in 64 bits.
bool multiplyChecked(uint64_t a, uint64_t b, uint64_t* product);
bool multiplyChecked(uint64_t a, uint64_t b, uint64_t c, uint64_t* product);

}  // namespace daxo
