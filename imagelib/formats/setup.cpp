// Console dialogues run by the write dispatcher when the caller asks for them: they say which
// conversion is about to happen, ask the options on the standard error and input streams,
// convert the image where the chosen colour model needs it and call the format's writer.
#include "formats/setup.h"

#include <cstdlib>
#include <cstring>

#include "core/luminance.h"
#include "core/messages.h"
#include "formats/formats.h"
#include "formats/pnm.h"
#include "toolkit/cleanup.h"
#include "toolkit/dialogue.h"
#include "toolkit/streams.h"

namespace {

// The dialogues name BINARY, GRAYSCALE and RGB images by the short table; other colour spaces
// by their full names.
const char* spaceName(int space) {
  return space >= BINARY && space <= RGB ? colorSpaceShortName(space) : colorSpaceName(space);
}

}  // namespace

int pnm_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "pnm_setup";
  Image* image = imageP != nullptr ? *imageP : nullptr;
  if (image == nullptr || path == nullptr) {
    reportError_DAXO(prefix, "NULL pointer passed.\n");
    return 0;
  }
  const int original = image->color_space;
  const int offered = original == RGB ? 3 : 2;
  int answer = 0;
  do {
    fprintf(stderr, "\n%s: converting from %s %s format to PNM format.\n", prefix, spaceName(original),
            imageFormatName(image->image_format));
    fprintf(stderr, "%s: available PNM image formats for this type of conversion:\n", prefix);
    fprintf(stderr, "%s: (%d) PBM.\n", prefix, 1);
    fprintf(stderr, "%s: (%d) PGM.\n", prefix, 2);
    if (original == RGB) fprintf(stderr, "%s: (%d) PPM.\n", prefix, 3);
    fprintf(stderr, "%s: convert to which format (1 <-> %d)?", prefix, offered);
    std::fflush(stderr);
    if (!daxo::readAnswer(&answer)) {
      reportError_DAXO(prefix, "the standard input ended before a format was chosen; nothing written.\n");
      return 0;
    }
  } while (answer < 1 || answer > offered);

  const int chosen = answer - 1;  // PBM/BINARY, PGM/GRAY_SCALE, PPM/RGB
  image->image_format = static_cast<ImageFormat>(chosen);
  image->color_space = static_cast<ColorSpace>(chosen);
  if (original == RGB && (chosen == BINARY || chosen == GRAY_SCALE)) {
    image = DAXOluminance(image);
    *imageP = image;
    if (image == nullptr) return 0;
  }
  if ((original == RGB || original == GRAY_SCALE) && chosen == BINARY) {
    image = DAXOhalftone(image, 1, 255, 0.5f, 0, 1);
    *imageP = image;
    if (image == nullptr) return 0;
  }
  // The converters decide their own records; what is written follows the answer.
  image->image_format = static_cast<ImageFormat>(chosen);
  image->color_space = static_cast<ColorSpace>(chosen);

  static constexpr const char* kExtensions[] = {".pbm", ".pgm", ".ppm"};
  // A picture meant for a standard stream stays there: there is no name to change.
  if (stream == stdout || stream == stderr) {
    daxotopnm(image, stream == stdout ? "Standard Output" : "Standard Error", stream, verbose);
    std::fflush(stream);
    return 1;
  }
  char* newPath = replaceExtension_DAXO(path, kExtensions[chosen]);
  if (newPath == nullptr) {
    reportError_DAXO(prefix, "Unable to allocate memory.\n");
    return 0;
  }
  FILE* output = openWrite_DAXO(newPath, 0);
  if (output == nullptr) {
    reportError_DAXO(prefix, "could not open file %s for \t\twriting.\n", newPath);
    std::free(newPath);
    return 0;
  }
  // The writer may end the program; the file and the name must not outlive it.
  daxo::CleanupGuard guard([&] {
    daxo::finishStream(output);
    std::free(newPath);
  });
  daxotopnm(image, newPath, output, verbose);
  const bool written = std::fflush(output) == 0 && !std::ferror(output);
  if (!written) reportError_DAXO(prefix, "writing %s failed; the image was not written.\n", newPath);
  guard.releaseNow();
  return written ? 1 : 0;
}
