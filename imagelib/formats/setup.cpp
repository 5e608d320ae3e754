// What the write set-up dialogues share: their opening line, their questions and answers, and
// the colour conversions a chosen colour format needs. Each dialogue itself is in its format's
// file, next to the writer it calls.
#include "formats/setup.h"

#include <climits>

#include "core/luminance.h"
#include "core/messages.h"
#include "formats/format_table.h"

namespace daxo {
namespace {

// The dialogues name BINARY, GRAYSCALE and RGB images by the short table; other colour spaces
// by their full names.
const char* spaceName(int space) {
  return space >= BINARY && space <= RGB ? colorSpaceShortName(space) : colorSpaceName(space);
}

}  // namespace

void opening(const char* text, const char* prefix, const Image* image) {
  fprintf(stderr, text, prefix, spaceName(image->color_space), imageFormatName(image->image_format));
}

bool usable(const char* prefix, Image** imageP, const char* path) {
  // The tests run left to right: imageP has to be known non-null before *imageP is read.
  if (imageP == nullptr || *imageP == nullptr || path == nullptr) {
    reportError_DAXO(prefix, "NULL pointer passed.\n");
    return false;
  }
  return true;
}

int endedEarly(const char* prefix) {
  reportError_DAXO(prefix, "the standard input ended before every question was answered; nothing written.\n");
  return 0;
}

int askYesNo(const char* question, const char* prefix) {
  fprintf(stderr, question, prefix);
  std::fflush(stderr);
  discardPendingInput();
  const int c = readCharacter();
  // End of input stays apart from a "no". Callers must test for a negative result first, since -1
  // also counts as true in a condition.
  if (c == EOF) return -1;
  return c == 'y' || c == 'Y' ? 1 : 0;
}

int clampToInt(long value) {
  // Where long has 64 bits, 3000000000 becomes 2147483647 instead of being changed unpredictably
  // by the cast.
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

bool convertColours(Image** imageP, int original, int chosen) {
  // RGB to BINARY takes both steps: the luminance made here is the input of the halftoning below.
  // GRAY_SCALE to BINARY takes only the second, and an unchanged colour space takes neither.
  if (original == RGB && (chosen == BINARY || chosen == GRAY_SCALE)) {
    *imageP = DAXOluminance(*imageP);
    if (*imageP == nullptr) return false;
  }
  // original still names the starting space, not that of the current *imageP, so RGB has to be
  // accepted here too.
  if ((original == RGB || original == GRAY_SCALE) && chosen == BINARY) {
    *imageP = DAXOhalftone(*imageP, 1, 255, 0.5f, 0, 1);
    if (*imageP == nullptr) return false;
  }
  return true;
}

void record(Image* image, int format, int space) {
  // Only the two labels change, not the samples, so any conversion has to come before this call.
  image->image_format = static_cast<ImageFormat>(format);
  image->color_space = static_cast<ColorSpace>(space);
}

int askColourFormat(const char* prefix, const Image* image, const char* openingText, const char* availableText,
                    const char* grayText) {
  const bool rgb = image->color_space == RGB;
  const long offered = rgb ? 3 : 2;
  long answer = 0;
  // The whole menu is printed inside the callable, so it appears again after each answer that is
  // out of range.
  const bool answered = askInRange(1, offered, &answer, [&] {
    opening(openingText, prefix, image);
    fprintf(stderr, availableText, prefix);
    fprintf(stderr, "%s: (%d) BINARY          - (black and white pixels only).\n", prefix, 1);
    fprintf(stderr, grayText, prefix, 2);
    if (rgb) fprintf(stderr, "%s: (%d) RGB/COLORMAPPED - (colormapped if less than 256 colors).\n", prefix, 3);
    fprintf(stderr, "%s: convert to which color format (1 <-> %d)?", prefix, static_cast<int>(offered));
  });
  // The menu counts from 1, so answer 2 returns 1. This works as a colour space only while BINARY,
  // GRAY_SCALE and RGB have the values 0, 1 and 2.
  return answered ? static_cast<int>(answer - 1) : -1;
}

bool askComment(const char* prefix, const char* header, char* comment) {
  fprintf(stderr, "%s: enter a comment to be placed in %s header.\n", prefix, header);
  fprintf(stderr, "%s: comment: ", prefix);
  std::fflush(stderr);
  discardPendingInput();
  if (!readLine(comment, 80)) return false;
  fprintf(stderr, "\n");
  return true;
}

}  // namespace daxo
