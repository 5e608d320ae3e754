// Console dialogues run by the write dispatcher when the caller asks for them: they say which
// conversion is about to happen, ask the options on the standard error and input streams,
// convert the image where the chosen colour model needs it and call the format's writer.
#include "formats/setup.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/luminance.h"
#include "core/messages.h"
#include "formats/ccc.h"
#include "formats/eps.h"
#include "formats/formats.h"
#include "formats/gif.h"
#include "formats/iris.h"
#include "formats/itex.h"
#include "formats/pnm.h"
#include "formats/ras.h"
#include "formats/raw.h"
#include "formats/tiff.h"
#include "formats/answers.h"
#include "core/cleanup.h"
#include "formats/setup_modules.h"
#include "formats/streams.h"

namespace {

// The dialogues name BINARY, GRAYSCALE and RGB images by the short table; other colour spaces
// by their full names.
const char* spaceName(int space) {
  return space >= BINARY && space <= RGB ? colorSpaceShortName(space) : colorSpaceName(space);
}

// The opening line; text holds the three %s of prefix, colour space and format.
void opening(const char* text, const char* prefix, const Image* image) {
  fprintf(stderr, text, prefix, spaceName(image->color_space), imageFormatName(image->image_format));
}

bool usable(const char* prefix, Image** imageP, const char* path) {
  if (imageP == nullptr || *imageP == nullptr || path == nullptr) {
    reportError_DAXO(prefix, "NULL pointer passed.\n");
    return false;
  }
  return true;
}

// The standard input ended before the dialogue had its answers.
int endedEarly(const char* prefix) {
  reportError_DAXO(prefix, "the standard input ended before every question was answered; nothing written.\n");
  return 0;
}

// Prints the question (ask) and reads a number until one lies in low..high. False when the
// standard input ended first.
template <typename Ask>
bool askInRange(long low, long high, long* answer, Ask ask) {
  for (;;) {
    ask();
    std::fflush(stderr);
    long value = 0;
    daxo::Answer got = daxo::readNumber(&value);
    if (got == daxo::Answer::End) return false;
    if (got == daxo::Answer::Number && value >= low && value <= high) {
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
// blanks before it) and reads one character: 1 for 'y' or 'Y', 0 for anything else, -1 at the
// end of the standard input.
int askYesNo(const char* question, const char* prefix) {
  fprintf(stderr, question, prefix);
  std::fflush(stderr);
  daxo::discardPendingInput();
  const int c = daxo::readCharacter();
  if (c == EOF) return -1;
  return c == 'y' || c == 'Y' ? 1 : 0;
}

int clampToInt(long value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// Replaces *imageP by its luminance and then by its halftoned bitmap where the change from the
// original colour space to the chosen one needs them. False when a conversion failed (*imageP
// is then null: the image it had was consumed).
bool convertColours(Image** imageP, int original, int chosen) {
  if (original == RGB && (chosen == BINARY || chosen == GRAY_SCALE)) {
    *imageP = DAXOluminance(*imageP);
    if (*imageP == nullptr) return false;
  }
  if ((original == RGB || original == GRAY_SCALE) && chosen == BINARY) {
    *imageP = DAXOhalftone(*imageP, 1, 255, 0.5f, 0, 1);
    if (*imageP == nullptr) return false;
  }
  return true;
}

void record(Image* image, int format, int space) {
  image->image_format = static_cast<ImageFormat>(format);
  image->color_space = static_cast<ColorSpace>(space);
}

// The colour-format question shared by the Sun raster and TIFF dialogues: binary, gray and,
// for RGB images, colour. Returns the chosen colour space, or -1 at the end of the input.
int askColourFormat(const char* prefix, const Image* image, const char* openingText, const char* availableText,
                    const char* grayText) {
  const bool rgb = image->color_space == RGB;
  const long offered = rgb ? 3 : 2;
  long answer = 0;
  const bool answered = askInRange(1, offered, &answer, [&] {
    opening(openingText, prefix, image);
    fprintf(stderr, availableText, prefix);
    fprintf(stderr, "%s: (%d) BINARY          - (black and white pixels only).\n", prefix, 1);
    fprintf(stderr, grayText, prefix, 2);
    if (rgb) fprintf(stderr, "%s: (%d) RGB/COLORMAPPED - (colormapped if less than 256 colors).\n", prefix, 3);
    fprintf(stderr, "%s: convert to which color format (1 <-> %d)?", prefix, static_cast<int>(offered));
  });
  return answered ? static_cast<int>(answer - 1) : -1;
}

// Asks the comment line of the ITEX and IRIS headers into comment (80 bytes). False at the end
// of the standard input.
bool askComment(const char* prefix, const char* header, char* comment) {
  fprintf(stderr, "%s: enter a comment to be placed in %s header.\n", prefix, header);
  fprintf(stderr, "%s: comment: ", prefix);
  std::fflush(stderr);
  daxo::discardPendingInput();
  if (!daxo::readLine(comment, 80)) return false;
  fprintf(stderr, "\n");
  return true;
}

}  // namespace

int pnm_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "pnm_setup";
  if (!usable(prefix, imageP, path)) return 0;
  const Image* image = *imageP;
  const int original = image->color_space;
  const long offered = original == RGB ? 3 : 2;
  long answer = 0;
  if (!askInRange(1, offered, &answer, [&] {
        opening("\n%s: converting from %s %s format to PNM format.\n", prefix, image);
        fprintf(stderr, "%s: available PNM image formats for this type of conversion:\n", prefix);
        fprintf(stderr, "%s: (%d) PBM.\n", prefix, 1);
        fprintf(stderr, "%s: (%d) PGM.\n", prefix, 2);
        if (original == RGB) fprintf(stderr, "%s: (%d) PPM.\n", prefix, 3);
        fprintf(stderr, "%s: convert to which format (1 <-> %d)?", prefix, static_cast<int>(offered));
      }))
    return endedEarly(prefix);

  const int chosen = static_cast<int>(answer - 1);  // PBM/BINARY, PGM/GRAY_SCALE, PPM/RGB
  record(*imageP, chosen, chosen);
  if (!convertColours(imageP, original, chosen)) return 0;
  // The converters decide their own records; what is written follows the answer.
  record(*imageP, chosen, chosen);

  static constexpr const char* kExtensions[] = {".pbm", ".pgm", ".ppm"};
  // A picture meant for a standard stream stays there: there is no name to change.
  if (stream == stdout || stream == stderr) {
    daxotopnm(*imageP, stream == stdout ? "Standard Output" : "Standard Error", stream, verbose);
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
  daxotopnm(*imageP, newPath, output, verbose);
  const bool written = std::fflush(output) == 0 && !std::ferror(output);
  if (!written) reportError_DAXO(prefix, "writing %s failed; the image was not written.\n", newPath);
  guard.releaseNow();
  return written ? 1 : 0;
}

int eps_setup(Image** imageP, const char* path, FILE* stream, int band, int verbose) {
  const char* prefix = "eps_setup";
  if (!usable(prefix, imageP, path)) return 0;
  float horizontal = 0, vertical = 0;
  do {
    opening("\n%s: converting from %s %s format to EPS format.\n", prefix, *imageP);
    fprintf(stderr, "%s: it is possible to rescale the postscipt image for display.\n", prefix);
    fprintf(stderr, "%s: (factor < 1) => shrink.\n", prefix);
    fprintf(stderr, "%s: (factor > 1) => enlarge.\n", prefix);
    fprintf(stderr, "%s: (factor = 1) => no change.\n", prefix);
    for (auto [question, factor] : {std::pair{"horizontal", &horizontal}, std::pair{"vertical", &vertical}}) {
      fprintf(stderr, "%s: enter %s scaling factor?", prefix, question);
      std::fflush(stderr);
      daxo::Answer got = daxo::readNumber(factor);
      if (got == daxo::Answer::End) return endedEarly(prefix);
      if (got == daxo::Answer::NotANumber) *factor = 0;  // asked again
    }
  } while (horizontal == 0 || vertical == 0);
  return daxotoeps(*imageP, path, stream, horizontal, vertical, band, verbose);
}

int itex_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "itex_setup";
  if (!usable(prefix, imageP, path)) return 0;
  char comment[80];
  if (!askComment(prefix, "ITEX", comment)) return endedEarly(prefix);
  const int original = (*imageP)->color_space;
  record(*imageP, ITX, GRAY_SCALE);
  if (original == RGB) {
    *imageP = DAXOluminance(*imageP);
    if (*imageP == nullptr) return 0;
    record(*imageP, ITX, GRAY_SCALE);
  }
  return daxotoitex(*imageP, path, stream, comment, verbose);
}

int iris_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "itex_setup";
  if (!usable(prefix, imageP, path)) return 0;
  opening("\n%s: converting from %s %s format to IRIS format.\n", prefix, *imageP);
  char comment[80];
  if (!askComment(prefix, "IRIS", comment)) return endedEarly(prefix);
  (*imageP)->image_format = IRIS;
  return daxotoiris(*imageP, path, stream, comment, verbose) == 0 ? 1 : 0;
}

int ras_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "ras_setup";
  if (!usable(prefix, imageP, path)) return 0;
  const int original = (*imageP)->color_space;
  const int chosen = askColourFormat(prefix, *imageP, "\n%s: converting from %s %s format to Sun rasterfile format.\n",
                                     "%s: available Sun raster color formats for this type of conversion:\n",
                                     "%s: (%d) GRAYSCALE       - (256 graylevels).\n");
  if (chosen < 0) return endedEarly(prefix);
  long encoding = 0;
  if (!askInRange(1, 2, &encoding, [&] {
        fprintf(stderr, "%s: =========================================\n", prefix);
        fprintf(stderr, "%s: choose one of the following:\n", prefix);
        fprintf(stderr, "%s: (1) Sun raster STANDARD format.\n", prefix);
        fprintf(stderr, "%s: (2) Sun raster DAXO_BYTE ENCODED format (smaller but less standard).\n", prefix);
        fprintf(stderr, "%s: choose (1 or 2)?", prefix);
      }))
    return endedEarly(prefix);
  fprintf(stderr, "\n\n");
  record(*imageP, RAS, chosen);
  if (!convertColours(imageP, original, chosen)) return 0;
  record(*imageP, RAS, chosen);
  daxotoras(*imageP, path, stream, static_cast<int>(encoding), verbose);
  return 1;
}

int gif_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "gif_setup";
  if (!usable(prefix, imageP, path)) return 0;
  opening("\n%s: converting from %s %s format to Graphics Interchange Format (GIF).\n", prefix, *imageP);
  fprintf(stderr, "%s: NOTE: generally GIF files are not interlaced!\n", prefix);
  const int interlaced = askYesNo("%s: do you want an interlaced GIF file?", prefix);
  if (interlaced < 0) return endedEarly(prefix);
  fprintf(stderr, "\n");
  record(*imageP, GIF, RGB);
  daxotogif(*imageP, path, stream, interlaced, verbose);
  return 1;
}

int ccc_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "ccc_setup";
  if (!usable(prefix, imageP, path)) return 0;
  opening("\n%s: converting from %s %s format to Color Cell Compression format (CCC).\n", prefix, *imageP);
  fprintf(stderr, "%s: NOTE: in pictures from the camera archive the lowest 64 rows are\n", prefix);
  fprintf(stderr, "%s: not used; it is better to suppress these rows as not to bias the\n", prefix);
  fprintf(stderr, "%s: color selection.\n", prefix);
  const int lowerRows = askYesNo("%s: is this a picture from the camera archive (y/n)?", prefix);
  if (lowerRows < 0) return endedEarly(prefix);
  long colours = 0;
  if (!askNumber(&colours, [&] {
        fprintf(stderr, "%s: ===========================================================\n", prefix);
        fprintf(stderr, "%s: quantize to how many colors (2 <-> 256)?", prefix);
      }))
    return endedEarly(prefix);
  fprintf(stderr, "\n");
  record(*imageP, CCC, RGB);
  return daxotoccc(*imageP, path, stream, clampToInt(colours), lowerRows, verbose) == 0 ? 1 : 0;
}

int tiff_setup(Image** imageP, const char* path, int verbose) {
  const char* prefix = "tiff_setup";
  if (!usable(prefix, imageP, path)) return 0;
  const int original = (*imageP)->color_space;
  const int chosen = askColourFormat(prefix, *imageP,
                                     "\n%s: converting from %s %s format to Tagged Image File format (TIF).\n",
                                     "%s: available TIFF color formats for this type of conversion:\n",
                                     "%s: (%d) GRAYSCALE       - (256 graylevels maximum).\n");
  if (chosen < 0) return endedEarly(prefix);
  if (!convertColours(imageP, original, chosen)) return 0;

  long scheme = 0;
  if (!askInRange(1, 5, &scheme, [&] {
        fprintf(stderr, "%s: ============================\n", prefix);
        fprintf(stderr, "%s: choose a compression scheme:\n", prefix);
        fprintf(stderr, "%s: (1) Lempel-Ziv  & Welch (usually best bet).\n", prefix);
        fprintf(stderr, "%s: (2) Macintosh RLE.\n", prefix);
        fprintf(stderr, "%s: (3) CCITT Group 3 fax encoding (bilevel data).\n", prefix);
        fprintf(stderr, "%s: (4) CCITT Group 4 fax encoding (bilevel data).\n", prefix);
        fprintf(stderr, "%s: (5) none.\n", prefix);
        fprintf(stderr, "%s: choose (1 <-> 5)?", prefix);
      }))
    return endedEarly(prefix);

  int predictor = 0;
  if (scheme == 1) {
    fprintf(stderr, "%s: ==========\n", prefix);
    fprintf(stderr, "%s: ZVL option:\n", prefix);
    fprintf(stderr, "%s: Do you wish for each scanline of the output image\n", prefix);
    const int differencing = askYesNo("%s: to undergo horizontal differencing before it is encoded (n)?", prefix);
    if (differencing < 0) return endedEarly(prefix);
    predictor = differencing ? 2 : 0;
  }

  int group3Options = 0;
  if (scheme == 3) {
    long option = 0;
    if (!askInRange(1, 2, &option, [&] {
          fprintf(stderr, "%s: ===============\n", prefix);
          fprintf(stderr, "%s: Group 3 Options:\n", prefix);
          fprintf(stderr, "%s: (1) 2-dimensional  encoding.\n", prefix);
          fprintf(stderr, "%s: (2) encoded scanline by zero-filling to a byte boundry.\n", prefix);
          fprintf(stderr, "%s: choose (1 or 2)?", prefix);
        }))
      return endedEarly(prefix);
    group3Options = option == 1 ? 1 : 4;
  }

  long fillOrder = 0;
  if (!askInRange(1, 2, &fillOrder, [&] {
        fprintf(stderr, "%s: =========================================\n", prefix);
        fprintf(stderr, "%s: choose a fill order/byte ordering scheme:\n", prefix);
        fprintf(stderr, "%s: (1) MSB to LSB (most common).\n", prefix);
        fprintf(stderr, "%s: (2) LSB to MSB.\n", prefix);
        fprintf(stderr, "%s: choose (1 or 2)?", prefix);
      }))
    return endedEarly(prefix);

  fprintf(stderr, "%s: ====================================================\n", prefix);
  fprintf(stderr, "%s: DAXO_NO: assures no more than 8 kilobytes per strip:\n", prefix);
  fprintf(stderr, "%s: Do you wish to set the number of rows (scanlines)\n", prefix);
  const int setRows = askYesNo("%s: in each strip of data in the output file. (n)?", prefix);
  if (setRows < 0) return endedEarly(prefix);
  long rowsPerStrip = 0;
  if (setRows && !askNumber(&rowsPerStrip, [&] { fprintf(stderr, "%s: how many scanlines/rows?", prefix); }))
    return endedEarly(prefix);
  // No count of rows below one exists: those answers leave the choice to the writer.
  if (rowsPerStrip < 1) rowsPerStrip = 0;

  fprintf(stderr, "\n\n");
  record(*imageP, TIF, chosen);
  static constexpr int kCompression[] = {5, 32773, 3, 4, 1};  // LZW, PackBits, Group 3, Group 4, none
  daxototiff(*imageP, path, kCompression[scheme - 1], static_cast<int>(fillOrder), group3Options, predictor,
             clampToInt(rowsPerStrip), verbose);
  return 1;
}

int bin_wsetup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "bin_wsetup";
  if (!usable(prefix, imageP, path)) return 0;
  const Image* image = *imageP;
  const bool rgb = image->color_space == RGB;
  long answer = 1;
  const auto menu = [&] {
    opening("\n%s: converting from %s %s format to Binary raw data format (BIN.)\n", prefix, image);
    fprintf(stderr, "%s: available BIN color formats for this type of conversion:\n", prefix);
    fprintf(stderr, "%s: (1) GRAYSCALE  - (256 graylevels maximum).\n", prefix);
  };
  if (!rgb) {
    menu();
  } else if (!askInRange(1, 2, &answer, [&] {
               menu();
               fprintf(stderr, "%s: (2) COLOR      - (true 24 bit color).\n", prefix);
               fprintf(stderr, "%s: convert to which color format (1 or 2)?", prefix);
             })) {
    return endedEarly(prefix);
  }

  if (answer == 1) {
    if (rgb) {
      *imageP = DAXOluminance(*imageP);
      if (*imageP == nullptr) return 0;
    }
    return daxotobin(*imageP, path, stream, 0, 0, verbose);
  }

  static constexpr const char* kOrderNames[] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
  long order = 0;
  if (!askInRange(1, 6, &order, [&] {
        fprintf(stderr, "%s: ========================================\n", prefix);
        fprintf(stderr, "%s: what is the color ordering of the image:\n", prefix);
        fprintf(stderr, "%s: (1) RGB, (2) RBG, (3) GRB, (4) GBR, (5) BRG, (6) BGR.\n", prefix);
        fprintf(stderr, "%s: choose (1 <-> 6)?", prefix);
      }))
    return endedEarly(prefix);
  long interleave = 0;
  if (!askInRange(1, 3, &interleave, [&] {
        fprintf(stderr, "%s: ==============================================\n", prefix);
        fprintf(stderr, "%s: what is the interleave scheme of the %s image:\n", prefix, kOrderNames[order - 1]);
        fprintf(stderr, "%s: (1) INTERPLANE, (2) INTERLINE, (3) INTERPIXEL\n", prefix);
        fprintf(stderr, "%s: choose (1 <-> 3)?", prefix);
      }))
    return endedEarly(prefix);
  return daxotobin(*imageP, path, stream, static_cast<int>(order - 1), static_cast<int>(interleave - 1), verbose);
}

// --- the dispatcher's entries -------------------------------------------------------------------

namespace daxo {

// Each hands the dialogue what the format's writer is handed when no dialogue is asked for.
int epsSetupModule(Image** image, const WriteRequest& r) { return eps_setup(image, r.name, r.stream, -1, r.verbose); }
int itexSetupModule(Image** image, const WriteRequest& r) { return itex_setup(image, r.name, r.stream, r.verbose); }
int irisSetupModule(Image** image, const WriteRequest& r) { return iris_setup(image, r.name, r.stream, r.verbose); }
int rasSetupModule(Image** image, const WriteRequest& r) { return ras_setup(image, r.name, r.stream, r.verbose); }
int gifSetupModule(Image** image, const WriteRequest& r) { return gif_setup(image, r.name, r.stream, r.verbose); }
// The CCC writer makes its temporary files next to the path itself.
int cccSetupModule(Image** image, const WriteRequest& r) { return ccc_setup(image, r.path, r.stream, r.verbose); }
int tiffSetupModule(Image** image, const WriteRequest& r) { return tiff_setup(image, r.name, r.verbose); }
int binSetupModule(Image** image, const WriteRequest& r) { return bin_wsetup(image, r.name, r.stream, r.verbose); }

}  // namespace daxo
