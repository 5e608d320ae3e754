// Raw binary (BIN) files: nothing but pixel bytes. Their size, colour order and interleave come
// from the caller; bin_rsetup finds the size of files whose length is one of the known raw sizes.
#include "formats/raw.h"

#include <cstdlib>

#include "core/luminance.h"
#include "core/messages.h"
#include "formats/formats.h"
#include "formats/answers.h"
#include "formats/format_module.h"
#include "formats/setup.h"
#include "core/limits.h"

namespace {

// The public functions hand these names to setProgram_DAXO before anything else, so the converter
// messages that follow belong to the right direction. The two set-up dialogues use prefixes of
// their own.
constexpr const char* kReaderName = "bintodaxo";
constexpr const char* kWriterName = "daxotobin";

// Indexed by the colour order, 0 to 5. The entries must stay in step with the rows of
// kBandOfComponent and with the numbered menu in bin_wsetup, which is this list counted from 1.
constexpr const char* kOrderNames[] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
constexpr const char* kInterleaveNames[] = {"INTERPLANE", "INTERLINE", "INTERPIXEL"};
// Pixel interleave, 2, has no constant: readComponents and writeComponents treat whatever is
// neither 0 nor 1 as pixel interleave. validInterleave therefore has to run before them.
constexpr int kInterplane = 0, kInterline = 1;

// The band (0 red, 1 green, 2 blue) of each component in file order, by colour order.
constexpr int kBandOfComponent[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// Must pass before a Components is built or kOrderNames is indexed, as both use the order as an
// index without checking it.
bool validOrder(int order) {
  if (order >= 0 && order <= 5) return true;
  fprintf(stderr, "arrange_pointers: DAXO ERROR/invalid ordering of RGB pointers.\n");
  return false;
}

bool validInterleave(int interleave) {
  if (interleave >= 0 && interleave <= 2) return true;
  converterError_DAXO("invalid interleave scheme: must be INTERPLANE, INTERLINE or INTERPIXEL\n");
  return false;
}

// Bytes from the stream's position to its end, the position kept; -1 when it can not be measured.
long long measure(FILE* stream) {
  // ftell fails on streams without a position, such as pipes, and that gives -1 here. The start is
  // kept because the pixels are later read from it: a stream at byte 10 of a 110-byte file
  // measures 100 and is put back at 10.
  const long start = std::ftell(stream);
  if (start < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream);
  if (std::fseek(stream, start, SEEK_SET) != 0 || end < start) return -1;
  return static_cast<long long>(end) - start;
}

// The three bands of a colour image in file order.
struct Components {
  // Borrowed pointers into the image, which must outlive this object. band[k] is the matrix for
  // the k-th component in the file: order 3 (GBR) uses the row {1, 2, 0}, so band[0] is green,
  // band[1] blue and band[2] red.
  Matrix* band[3];
  Components(const Image* image, int order) {
    for (int k = 0; k < 3; ++k) band[k] = image->image_ptr[kBandOfComponent[order][k]];
  }
};

// Fills byte bands already allocated with equal sizes; rows and cols come from the first component
// alone. pixelRow is touched only for pixel interleave. A read that yields no bytes ends the
// loading, and the bands keep what they held.
void readComponents(FILE* stream, const Components& c, int interleave, unsigned char* pixelRow) {
  const uint32_t rows = c.band[0]->rows, cols = c.band[0]->cols;
  if (interleave == kInterplane) {
    // One read takes the whole plane through the first row's pointer, which relies on the rows of
    // a byte band lying end to end in memory.
    for (const Matrix* m : c.band)
      if (std::fread(m->real_rows[0], 1, static_cast<size_t>(rows) * cols, stream) == 0) return;
    return;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    if (interleave == kInterline) {
      for (const Matrix* m : c.band)
        if (std::fread(m->real_rows[r], 1, cols, stream) == 0) return;
      continue;
    }
    if (std::fread(pixelRow, 1, 3u * static_cast<size_t>(cols), stream) == 0) return;
    // Component k of pixel x is byte 3 * x + k. With order 5 (BGR), bytes 6, 7 and 8 are the blue,
    // green and red of pixel 2.
    for (uint32_t x = 0; x < cols; ++x)
      for (int k = 0; k < 3; ++k) c.band[k]->real_rows[r][x] = pixelRow[3 * x + k];
  }
}

// scratch: 3 x cols bytes for the rows of bands of other types; pixelRow: 3 x cols bytes.
void writeComponents(FILE* stream, const Components& c, int interleave, unsigned char* scratch,
                     unsigned char* pixelRow) {
  const uint32_t rows = c.band[0]->rows, cols = c.band[0]->cols;
  if (interleave == kInterplane) {
    // Planes go out row by row, unlike in the reader, because a band of another type has to pass
    // through scratch one row at a time.
    for (const Matrix* m : c.band)
      for (uint32_t r = 0; r < rows; ++r) std::fwrite(byteRow_DAXO(m, r, scratch), 1, cols, stream);
    return;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    if (interleave == kInterline) {
      // The start of scratch can serve all three bands in turn, since each row is written before
      // the next one is fetched.
      for (const Matrix* m : c.band) std::fwrite(byteRow_DAXO(m, r, scratch), 1, cols, stream);
      continue;
    }
    const unsigned char* in[3];
    // Here three rows are needed at once, so each gets its own third of scratch: with 100 columns
    // they start at 0, 100 and 200. Sharing one start would let a converted row overwrite the one
    // before it.
    for (int k = 0; k < 3; ++k) in[k] = byteRow_DAXO(c.band[k], r, scratch + static_cast<size_t>(k) * cols);
    for (uint32_t x = 0; x < cols; ++x)
      for (int k = 0; k < 3; ++k) pixelRow[3 * x + k] = in[k][x];
    std::fwrite(pixelRow, 1, 3u * static_cast<size_t>(cols), stream);
  }
}

// Raw files whose size tells their dimensions: the size of one gray band, the columns, the rows.
struct KnownSize {
  // Equals cols * rows, for example 512 * 480 = 245760. A colour file of the same dimensions is
  // three times as long.
  long long fileSize;
  int cols;
  int rows;
};
// The order counts, because bin_rsetup takes the first match: 196608 bytes are three times 65536,
// so such a file is read as 256x256 colour before the last entry is reached.
constexpr KnownSize kKnownSizes[] = {
    {245760, 512, 480}, {262144, 512, 512}, {65536, 256, 256}, {16384, 128, 128},
    {4096, 64, 64},     {220020, 570, 386}, {196608, 256, 768},
};

}  // namespace

// Length, band count, raster limits, colour order and interleave are checked before any memory is
// taken, so those refusals have nothing to free. For one band, order and interleave are not looked
// at.
Image* bintodaxo(const char* name, FILE* stream, int bands, int order, int interleave, int rows, int cols,
                 int verbose) {
  setProgram_DAXO(kReaderName, verbose);
  if (name == nullptr) name = "";
  if (stream == nullptr) {
    converterError_DAXO("NULL pointer passed.");
    return nullptr;
  }
  const long long found = measure(stream);
  if (found < 0) {
    converterError_DAXO("the length of '%s' can not be measured: raw files are read from seekable files only", name);
    return nullptr;
  }
  // A product too large for long long becomes -1, which can not equal a measured length, so it is
  // refused as a mismatch. A 480 x 512 picture of 3 bands expects 737280 bytes.
  long long expected = 0;
  if (__builtin_mul_overflow(static_cast<long long>(rows), static_cast<long long>(cols), &expected) ||
      __builtin_mul_overflow(expected, static_cast<long long>(bands), &expected))
    expected = -1;
  if (found != expected) {
    converterError_DAXO("specified height and width does not correspond with");
    converterError_DAXO("the number of bytes found in the file.");
    converterError_DAXO("found %ld bytes, should be %ld bytes ... sorry!\n", static_cast<long>(found),
                        static_cast<long>(expected));
    return nullptr;
  }
  if (bands != 1 && bands != 3) {
    converterError_DAXO("improper number of data bands (1 or 3 only).\n");
    return nullptr;
  }
  // Negative sizes whose product matches the file are refused here too.
  if (!daxo::checkRaster(kReaderName, name, static_cast<uint64_t>(static_cast<int64_t>(rows)),
                         static_cast<uint64_t>(static_cast<int64_t>(cols)), static_cast<uint64_t>(bands), 1, nullptr))
    return nullptr;
  const auto urows = static_cast<uint32_t>(rows), ucols = static_cast<uint32_t>(cols);

  if (bands == 1) {
    Image* image = new_Image(BIN, GRAY_SCALE, 1, urows, ucols, DAXO_BYTE, REAL);
    if (image == nullptr) {
      converterError_DAXO("could not allocate Image structure");
      return nullptr;
    }
    converterMsg_DAXO("loading %dx%d raw bytes of image data from file - %s.", cols, rows, name);
    converterMsg_DAXO("8 bits per sample. - GRAYSCALE");
    converterMsg_DAXO("1 sample per pixel.\n");
    (void)std::fread(image->image_ptr[0]->real_rows[0], 1, static_cast<size_t>(urows) * ucols, stream);
    return image;
  }

  if (!validOrder(order) || !validInterleave(interleave)) return nullptr;
  Image* image = new_Image(BIN, RGB, 3, urows, ucols, DAXO_BYTE, REAL);
  unsigned char* pixelRow = static_cast<unsigned char*>(std::malloc(3u * static_cast<size_t>(ucols)));
  // Either allocation may have failed alone, so the one that succeeded is released here; free
  // accepts null, while the image is tested first.
  if (image == nullptr || pixelRow == nullptr) {
    if (image != nullptr) delete_Image(image);
    std::free(pixelRow);
    converterError_DAXO("could not allocate Image structure");
    return nullptr;
  }
  converterMsg_DAXO("loading %dx%dx%d raw bytes of image data from file - %s.", cols, rows, 3, name);
  converterMsg_DAXO("color order - %s.", kOrderNames[order]);
  converterMsg_DAXO("interleave scheme - %s.", kInterleaveNames[interleave]);
  converterMsg_DAXO("8 bits per sample.");
  converterMsg_DAXO("3 samples per pixel.\n");
  readComponents(stream, Components(image, order), interleave, pixelRow);
  std::free(pixelRow);
  return image;
}

int daxotobin(Image* image, const char* path, FILE* stream, int order, int interleave, int verbose) {
  setProgram_DAXO(kWriterName, verbose);
  if (image == nullptr || stream == nullptr || image->bands == 0 || image->image_ptr == nullptr ||
      image->image_ptr[0] == nullptr) {
    converterError_DAXO("NULL pointer passed.");
    return 0;
  }
  if (path == nullptr) path = "";
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows, cols = band0->cols;
  if (image->bands != 1 && image->bands != 3) {
    converterError_DAXO("improper number of data bands (1 or 3 only).\n");
    return 0;
  }
  // The extra byte keeps the request above zero for an image without columns: malloc(0) may return
  // null, which would look like running out of memory.
  unsigned char* scratch = static_cast<unsigned char*>(std::malloc(3u * static_cast<size_t>(cols) + 1u));
  unsigned char* pixelRow = static_cast<unsigned char*>(std::malloc(3u * static_cast<size_t>(cols) + 1u));
  if (scratch == nullptr || pixelRow == nullptr) {
    std::free(scratch);
    std::free(pixelRow);
    converterError_DAXO("Unable to allocate memory.");
    return 0;
  }
  // Stays 0 when the order or interleave is refused, so that path still reaches the two frees
  // below.
  int written = 0;
  if (image->bands == 1) {
    converterMsg_DAXO("writing %dx%d raw bytes of image data to file - %s.", static_cast<int>(cols),
                      static_cast<int>(rows), path);
    converterMsg_DAXO("8 bits per sample. - GRAYSCALE");
    converterMsg_DAXO("1 sample per pixel.\n");
    for (uint32_t r = 0; r < rows; ++r) std::fwrite(byteRow_DAXO(band0, r, scratch), 1, cols, stream);
    written = 1;
  } else {
    converterMsg_DAXO("writing %dx%dx%d raw bytes of image data to file - %s.", static_cast<int>(cols),
                      static_cast<int>(rows), 3, path);
    if (validOrder(order)) {
      converterMsg_DAXO("color order - %s.", kOrderNames[order]);
      if (validInterleave(interleave)) {
        converterMsg_DAXO("interleave scheme - %s.", kInterleaveNames[interleave]);
        converterMsg_DAXO("8 bits per sample.");
        converterMsg_DAXO("3 samples per pixel.\n");
        writeComponents(stream, Components(image, order), interleave, scratch, pixelRow);
        written = 1;
      }
    }
  }
  std::free(scratch);
  std::free(pixelRow);
  // The results of the single fwrite calls are not kept; the stream's error flag stays set after a
  // failure, so one test here covers them all. Bytes may still be in the stream's buffer at this
  // point.
  return written && !std::ferror(stream) ? 1 : 0;
}

// Measures the file through a second opening by name, which leaves the position of stream alone,
// then passes the dimensions found to bintodaxo. The name must therefore be one that can be
// opened.
Image* bin_rsetup(const char* name, FILE* stream, int verbose) {
  const char* prefix = "bin_rsetup";
  if (name == nullptr || stream == nullptr) {
    reportError_DAXO(prefix, "NULL pointer passed.\n");
    return nullptr;
  }
  FILE* second = converterOpenRead_DAXO(name);
  if (second == nullptr) return nullptr;
  // Stays -1 when the end can not be reached, which matches no table entry and leads to the
  // message below.
  long long size = -1;
  if (std::fseek(second, 0, SEEK_END) == 0) size = std::ftell(second);
  std::fseek(second, 0, SEEK_SET);
  converterClose_DAXO(second);

  for (const KnownSize& known : kKnownSizes) {
    // Each entry is tried as gray, then as RGB with pixel interleave. 786432 / 3 is 262144, so
    // that length gives 512x512 colour. The division drops a remainder, but bintodaxo still
    // compares the exact length.
    if (size == known.fileSize) return bintodaxo(name, stream, 1, 0, 0, known.rows, known.cols, verbose);
    if (size >= 0 && size / 3 == known.fileSize) return bintodaxo(name, stream, 3, 0, 2, known.rows, known.cols, verbose);
  }
  fprintf(stderr, "%s: can't determine the image size?", prefix);
  std::fflush(stderr);
  // The rest of an answer line still pending goes; answers piped in after it stay for the
  // questions still to come.
  if (stream != stdin) daxo::discardPendingInput();
  return nullptr;
}

// --- write set-up dialogue ----------------------------------------------------------------------

int bin_wsetup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "bin_wsetup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  const Image* image = *imageP;
  const bool rgb = image->color_space == RGB;
  // Images that are not RGB get no question and keep this answer, so they go out as one gray band.
  long answer = 1;
  const auto menu = [&] {
    daxo::opening("\n%s: converting from %s %s format to Binary raw data format (BIN.)\n", prefix, image);
    fprintf(stderr, "%s: available BIN color formats for this type of conversion:\n", prefix);
    fprintf(stderr, "%s: (1) GRAYSCALE  - (256 graylevels maximum).\n", prefix);
  };
  if (!rgb) {
    menu();
  } else if (!daxo::askInRange(1, 2, &answer, [&] {
               menu();
               fprintf(stderr, "%s: (2) COLOR      - (true 24 bit color).\n", prefix);
               fprintf(stderr, "%s: convert to which color format (1 or 2)?", prefix);
             })) {
    return daxo::endedEarly(prefix);
  }

  if (answer == 1) {
    if (rgb) {
      *imageP = DAXOluminance(*imageP);
      // The conversion result has replaced the caller's pointer, even when it is null. The local
      // image still holds the earlier pointer, so the write below goes through *imageP.
      if (*imageP == nullptr) return 0;
    }
    return daxotobin(*imageP, path, stream, 0, 0, verbose);
  }

  long order = 0;
  if (!daxo::askInRange(1, 6, &order, [&] {
        fprintf(stderr, "%s: ========================================\n", prefix);
        fprintf(stderr, "%s: what is the color ordering of the image:\n", prefix);
        fprintf(stderr, "%s: (1) RGB, (2) RBG, (3) GRB, (4) GBR, (5) BRG, (6) BGR.\n", prefix);
        fprintf(stderr, "%s: choose (1 <-> 6)?", prefix);
      }))
    return daxo::endedEarly(prefix);
  long interleave = 0;
  if (!daxo::askInRange(1, 3, &interleave, [&] {
        fprintf(stderr, "%s: ==============================================\n", prefix);
        fprintf(stderr, "%s: what is the interleave scheme of the %s image:\n", prefix, kOrderNames[order - 1]);
        fprintf(stderr, "%s: (1) INTERPLANE, (2) INTERLINE, (3) INTERPIXEL\n", prefix);
        fprintf(stderr, "%s: choose (1 <-> 3)?", prefix);
      }))
    return daxo::endedEarly(prefix);
  // The menus count from 1 and daxotobin from 0: answers 6 and 3 become order 5 (BGR) and
  // interleave 2 (INTERPIXEL).
  return daxotobin(*imageP, path, stream, static_cast<int>(order - 1), static_cast<int>(interleave - 1), verbose);
}

// --- format module ------------------------------------------------------------------------------

namespace {

// Passes the path rather than the display name, because bin_rsetup opens the file again by it.
Image* readBin(const daxo::ReadRequest& r) { return bin_rsetup(r.path, r.stream, r.verbose); }

// RGB order and pixel interleave are what bin_rsetup assumes for colour, so a picture of a size in
// its table reads back with the same layout.
int writeBin(Image* image, const daxo::WriteRequest& r) { return daxotobin(image, r.name, r.stream, 0, 2, r.verbose); }

int setupBin(Image** image, const daxo::WriteRequest& r) { return bin_wsetup(image, r.name, r.stream, r.verbose); }

constexpr const char* kBinExtensions[] = {"bin", "pic"};
// The two lists differ: "pic" is only an extension and "raw" only an alias.
constexpr const char* kBinAliases[] = {"bin", "raw"};

}  // namespace

namespace daxo {
// Raw files have no magic number: their extension or the reader's size table tells them.
extern const FormatModule kBinFormat{.name = "BIN", .extensions = kBinExtensions, .aliases = kBinAliases,
                                     .read = readBin, .write = writeBin, .setup = setupBin, .support = 7};
}  // namespace daxo
