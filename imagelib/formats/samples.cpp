/*
 * Moves 8-bit samples between interleaved pixels and separate band rows, keeping no state between
 * calls. Both directions choose by band count: one band is a plain copy, three go to a
 * fixed-stride loop, and other counts walk the pixels once per band. Sizes are not checked, so the
 * caller supplies count bytes per band row and count * bands interleaved bytes, in buffers that do
 * not overlap.
 */
#include "formats/samples.h"

#include <cstring>

namespace daxo {
namespace {

// Clones for a wide vector unit beside the baseline one; the loader picks one at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define DAXO_VECTOR_CLONES __attribute__((target_clones("avx2", "default"), optimize("O3")))
#else
#define DAXO_VECTOR_CLONES
#endif

DAXO_VECTOR_CLONES
void split3(const unsigned char* __restrict in, size_t count, unsigned char* __restrict a,
            unsigned char* __restrict b, unsigned char* __restrict c) {
  for (size_t i = 0; i < count; ++i) {
    a[i] = in[3 * i];
    b[i] = in[3 * i + 1];
    c[i] = in[3 * i + 2];
  }
}

DAXO_VECTOR_CLONES
void join3(const unsigned char* __restrict a, const unsigned char* __restrict b, const unsigned char* __restrict c,
           size_t count, unsigned char* __restrict out) {
  for (size_t i = 0; i < count; ++i) {
    out[3 * i] = a[i];
    out[3 * i + 1] = b[i];
    out[3 * i + 2] = c[i];
  }
}

}  // namespace

void splitSamples(const unsigned char* interleaved, size_t count, unsigned bands, unsigned char* const* out) {
  // An empty run returns before out is read, so out may then be null.
  if (count == 0) return;
  if (bands == 1) {
    std::memcpy(out[0], interleaved, count);
    return;
  }
  if (bands == 3) {
    split3(interleaved, count, out[0], out[1], out[2]);
    return;
  }
  // With 4 bands, sample i of band 2 comes from byte 4 * i + 2.
  for (unsigned b = 0; b < bands; ++b) {
    unsigned char* __restrict band = out[b];
    const unsigned char* __restrict in = interleaved + b;
    for (size_t i = 0; i < count; ++i) band[i] = in[i * bands];
  }
}

void joinSamples(const unsigned char* const* in, size_t count, unsigned bands, unsigned char* interleaved) {
  if (count == 0) return;
  if (bands == 1) {
    std::memcpy(interleaved, in[0], count);
    return;
  }
  if (bands == 3) {
    join3(in[0], in[1], in[2], count, interleaved);
    return;
  }
  for (unsigned b = 0; b < bands; ++b) {
    const unsigned char* __restrict band = in[b];
    unsigned char* __restrict out = interleaved + b;
    for (size_t i = 0; i < count; ++i) out[i * bands] = band[i];
  }
}

}  // namespace daxo
