// The byte luminance row by row, for conversions that stream their rows instead of holding an
// Image (the library's own callers; not part of the public interface).
#pragma once

#include <cstddef>

namespace daxo {
// The luminance DAXOluminance gives byte pixels, of count pixels in planar rows, into out (which
// may be red).
void byteLuminance(const unsigned char* red, const unsigned char* green, const unsigned char* blue,
                   unsigned char* out, size_t count);
// DAXOluminance's notice on the standard output, for callers that compute it row by row.
void announceLuminance();
}  // namespace daxo
