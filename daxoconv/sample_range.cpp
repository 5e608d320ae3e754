// Sample ranges and bands between the input and the output. The library's readers keep the
// values of their files (a graymap of maxval 15 yields 0 to 15, a bilevel TIFF 0 and 1), and
// its writers take 255 as white: without this the output of such files would be nearly black.
#include "sample_range.h"

#include <cstdio>

namespace daxoconv {
namespace {

constexpr const char* kProgram = "daxoconv";

// Drops the bands a picture of RGB colour space has beyond what the outputs hold: the second of
// a gray and alpha picture, the fourth (alpha) of a colour one.
void dropExtraBands(Image* image, int format, bool quiet) {
  if (format == ZUM || image->color_space != RGB || image->bands == 1 || image->bands == 3) return;
  const unsigned bands = image->bands;
  const bool grayAndAlpha = bands == 2;
  if (cropBands_Image(image, grayAndAlpha ? 1 : bands - 3) == 0) return;
  if (grayAndAlpha) image->color_space = GRAY_SCALE;
  if (!quiet)
    fprintf(stderr, "%s: the picture has %u bands; %s written as %s\n", kProgram, bands,
            grayAndAlpha ? "its first (gray) band is" : "its first three are", grayAndAlpha ? "gray" : "colour");
}

}  // namespace

void showSamplesAsRead(Image* image, int maxval, int format, const Options& options) {
  dropExtraBands(image, format, options.quiet);
  if (options.keepValues || image->image_ptr[0]->data_type != DAXO_BYTE) return;
  const bool bilevel = image->color_space == BINARY;
  if (!bilevel && (maxval <= 0 || maxval >= 255)) return;
  unsigned char level[256];
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned scaled = bilevel ? (v != 0 ? 255 : 0) : (v * 255 + static_cast<unsigned>(maxval) / 2) / static_cast<unsigned>(maxval);
    level[v] = static_cast<unsigned char>(scaled > 255 ? 255 : scaled);
  }
  bool changed = false;
  for (uint32_t b = 0; b < image->bands; ++b) {
    const Matrix* band = image->image_ptr[b];
    unsigned char* samples = band->real_rows[0];
    const size_t count = static_cast<size_t>(band->rows) * band->cols * (1u + band->data_format);
    for (size_t i = 0; i < count; ++i) {
      changed |= level[samples[i]] != samples[i];
      samples[i] = level[samples[i]];
    }
  }
  if (changed && !options.quiet && !bilevel)
    fprintf(stderr, "%s: samples of 0 to %d shown as 0 to 255 (--keep-values keeps them)\n", kProgram, maxval);
}

Image* asThreeEqualBands(Image* image) {
  Image* const copies[3] = {image, image, image};
  Image* rgb = assemble_bands(copies, 3);
  if (rgb == nullptr) {
    delete_Image(image);
    return nullptr;
  }
  rgb->image_format = image->image_format;
  rgb->color_space = RGB;
  delete_Image(image);
  return rgb;
}

Image* grayForTiff(Image* image) {
  if (image->color_space != GRAY_SCALE || image->bands != 1) return image;
  return asThreeEqualBands(image);
}

}  // namespace daxoconv
