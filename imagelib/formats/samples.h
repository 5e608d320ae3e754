// Samples as files hold them, pixel after pixel with the bands interleaved, to and from the
// planar bands of an image. The converters move every byte of a picture through these, so they
// are written for the compiler to vectorise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace daxo {

// Spreads count pixels of `bands` interleaved samples over the band rows out[0 .. bands - 1].
void splitSamples(const unsigned char* interleaved, size_t count, unsigned bands, unsigned char* const* out);

// The reverse: count pixels from the band rows in[0 .. bands - 1], interleaved.
void joinSamples(const unsigned char* const* in, size_t count, unsigned bands, unsigned char* interleaved);

}  // namespace daxo
