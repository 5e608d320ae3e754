// TIFF files through libtiff: the reader takes bilevel, 1- to 8-bit gray, RGB and palette
// files apart scanline by scanline; the writer chooses a bilevel, gray, 8-bit palette or 24-bit
// RGB file from the image's colour space and colours, counted as libnetpbm's colour histogram
// counts them. Messages go through libnetpbm's pm_message and fatal errors through pm_error,
// which ends the program through exit_DAXO after the release of what this file registered: the
// libtiff handle, the buffers, the image being built and the colour histogram.
//
// libtiff's warnings go to its own handler on the error stream. Its errors are printed on the
// error stream too, and any error during a read ends that read with the reader's fatal message
// for the step that failed, even where libtiff itself would go on.
#include "formats/tiff.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/output_name.h"
#include "formats/formats.h"
#include "core/bitio.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "formats/setup.h"
#include "core/limits.h"
#include "formats/netpbm.h"
#include "formats/palette.h"
#include "formats/samples.h"
#include "formats/sample_range.h"

#include <ppm.h>  // with the colour histogram
#include <tiffio.h>

namespace {

using daxo::BitOrder;
using daxo::BitReader;
using daxo::BitWriter;
using daxo::ByteSink;
using daxo::ByteSource;
using daxo::CleanupGuard;
using daxo::underNetpbm;

constexpr const char* kStandardInput = "Standard Input";
constexpr const char* kStandardOutput = "Standard Output";
constexpr int kMaxPaletteEntries = 1024;
constexpr tmsize_t kCodedBufferBytes = tmsize_t{1} << 20;
// Files are read, not mapped: the mapped pages of a file as large as the picture would double
// the memory a read takes, and each strip is read once.
constexpr const char* kReadMode = "rm";

// Registers the converter's name with libnetpbm and turns its messages on (a program of its own
// would have done so while reading its arguments).
void registerProgram(const char* name) {
  pm_init(name, 0);
  int previous = 0;
  pm_setMessage(noticesOn_DAXO(), &previous);
}

// Bytes of one row in memory, as bit streams see them.
struct MemorySource {
  const unsigned char* bytes;
  size_t size;
  size_t at = 0;
  static int next(void* self) {
    auto* m = static_cast<MemorySource*>(self);
    return m->at < m->size ? m->bytes[m->at++] : -1;
  }
};

struct MemorySink {
  unsigned char* bytes;
  size_t size;
  size_t at = 0;
  static bool put(void* self, unsigned char byte) {
    auto* m = static_cast<MemorySink*>(self);
    if (m->at >= m->size) return false;
    m->bytes[m->at++] = byte;
    return true;
  }
};

// --- reading -----------------------------------------------------------------------------------

struct ReadState {
  TIFFOpenOptions* options = nullptr;
  TIFF* tiff = nullptr;
  int descriptor = -1;  // the copy of the standard input's descriptor, until libtiff owns it
  unsigned char* scanline = nullptr;
  unsigned char* spare = nullptr;  // the fourth samples of 8-bit RGB pixels, dropped
  uint32_t* raster = nullptr;      // the picture as libtiff's RGBA interface makes it
  uint32_t* tile = nullptr;        // one tile of it
  Image* image = nullptr;
  int libtiffErrors = 0;
  off_t inputStart = -1;  // where the first open found the standard input, for a reopen

  void release() {
    if (tiff != nullptr) TIFFClose(tiff);
    tiff = nullptr;
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
    if (options != nullptr) TIFFOpenOptionsFree(options);
    options = nullptr;
    std::free(scanline);
    scanline = nullptr;
    std::free(spare);
    spare = nullptr;
    std::free(raster);
    raster = nullptr;
    std::free(tile);
    tile = nullptr;
    if (image != nullptr) delete_Image(image);
    image = nullptr;
  }
};

// libtiff's errors during a read: shown as libtiff shows them, and counted, so that the read
// ends at the next check whatever libtiff made of it.
int countLibtiffError(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
  static_cast<ReadState*>(userData)->libtiffErrors += 1;
  if (module != nullptr) fprintf(stderr, "%s: ", module);
  vfprintf(stderr, format, arguments);
  fprintf(stderr, ".\n");
  return 1;
}

enum class Kind { Monochrome, Gray, Truecolor, Palette };

struct Layout {
  uint32_t width = 0;
  uint32_t length = 0;
  uint16_t bits = 1;
  uint16_t samplesPerPixel = 1;
  uint16_t photometric = 0;
  uint16_t planar = PLANARCONFIG_CONTIG;
  Kind kind = Kind::Gray;
  uint32_t maxval = 0;  // of the samples in the file (the palette index for palette files)
  bool minIsWhite = false;
  unsigned char red[kMaxPaletteEntries] = {};
  unsigned char green[kMaxPaletteEntries] = {};
  unsigned char blue[kMaxPaletteEntries] = {};
};

// The rest run under the jump buffer: pm_error ends the program.

__attribute__((format(printf, 2, 3))) void checkLibtiff(const ReadState& s, const char* format, ...) {
  if (s.libtiffErrors == 0) return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  pm_error("%s", text);
}

void openForReading(const char* name, ReadState* s, const char* mode = kReadMode) {
  if (s->options == nullptr) s->options = TIFFOpenOptionsAlloc();
  if (s->options == nullptr) pm_error("out of memory opening %s", name);
  TIFFOpenOptionsSetErrorHandlerExtR(s->options, countLibtiffError, s);
  // libtiff sizes its strip and tile buffers from the tags: a few bytes may claim gigabytes.
  // Two bytes a sample of the largest picture the library reads is more than any real strip.
  const uint64_t largest = pixelLimit_DAXO() * 2;
  if (largest != 0)
    TIFFOpenOptionsSetMaxSingleMemAlloc(s->options, static_cast<tmsize_t>(largest > INT64_MAX ? INT64_MAX : largest));
  const bool standardInput = std::strcmp(name, kStandardInput) == 0;
  if (standardInput) {
    // A copy of descriptor 0: closing the TIFF closes the copy, the standard input stays open.
    // The copy shares the offset that the first open moved, so a reopen goes back to its start.
    if (s->inputStart < 0) {
      s->inputStart = lseek(0, 0, SEEK_CUR);
    } else if (lseek(0, s->inputStart, SEEK_SET) < 0) {
      pm_error("can not go back to the start of the standard input to read it again");
    }
    s->descriptor = dup(0);
    if (s->descriptor >= 0) {
      s->tiff = TIFFFdOpenExt(s->descriptor, kStandardInput, mode, s->options);
      if (s->tiff != nullptr) s->descriptor = -1;
    }
  } else {
    s->tiff = TIFFOpenExt(name, mode, s->options);
  }
  if (s->tiff == nullptr || s->libtiffErrors != 0) {
    if (standardInput) pm_error("error opening standard input as TIFF file");
    pm_error("error opening TIFF file %s", name);
  }
}

void readLayout(const char* name, int verbose, const ReadState& s, Layout* l) {
  TIFF* tiff = s.tiff;
  if (TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &l->bits) == 0) l->bits = 1;
  if (TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &l->samplesPerPixel) == 0) l->samplesPerPixel = 1;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l->photometric) == 0) pm_error("error getting photometric");
  if (l->samplesPerPixel != 1 && l->samplesPerPixel != 3 && l->samplesPerPixel != 4)
    pm_error("can only handle 1-channel gray scale or 1- or 3-channel color");
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l->width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l->length);
  if (TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &l->planar) == 0) l->planar = PLANARCONFIG_CONTIG;
  if (verbose) {
    pm_message("%dx%dx%d image", static_cast<int>(l->width), static_cast<int>(l->length),
               l->samplesPerPixel * l->bits);
    pm_message("%d bits/sample, %d samples/pixel", l->bits, l->samplesPerPixel);
  }
  if (l->bits == 0) pm_error("%s has 0 bits per sample: every sample needs at least 1", name);

  // 2^bits - 1, held below 2^31 for the files whose bits are refused further down.
  const uint64_t maxval = l->bits >= 31 ? 0x7FFFFFFFu : (uint64_t{1} << l->bits) - 1;
  const bool gray = l->photometric == PHOTOMETRIC_MINISBLACK || l->photometric == PHOTOMETRIC_MINISWHITE;
  l->minIsWhite = l->photometric == PHOTOMETRIC_MINISWHITE;
  if (maxval == 1 && l->samplesPerPixel == 1 && gray) {
    if (verbose) pm_message("monochrome");
    l->kind = Kind::Monochrome;
  } else {
    switch (l->photometric) {
      case PHOTOMETRIC_MINISWHITE:
        if (verbose) pm_message("%lld graylevels (min=white)", static_cast<long long>(maxval + 1));
        l->kind = Kind::Gray;
        break;
      case PHOTOMETRIC_MINISBLACK:
        if (verbose) pm_message("%lld graylevels (min=black)", static_cast<long long>(maxval + 1));
        l->kind = Kind::Gray;
        break;
      case PHOTOMETRIC_RGB:
        if (verbose) pm_message("truecolor");
        // Three samples are taken from every pixel: a file with fewer has not got them.
        if (l->samplesPerPixel < 3) pm_error("can only handle 1-channel gray scale or 1- or 3-channel color");
        l->kind = Kind::Truecolor;
        break;
      case PHOTOMETRIC_PALETTE: {
        if (verbose) pm_message("colormapped");
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || s.libtiffErrors != 0)
          pm_error("error getting colormaps");
        if (maxval + 1 > kMaxPaletteEntries) pm_error("too many colors");
        for (uint64_t i = 0; i <= maxval; ++i) {
          l->red[i] = static_cast<unsigned char>(red[i] * 255u / 65535u);
          l->green[i] = static_cast<unsigned char>(green[i] * 255u / 65535u);
          l->blue[i] = static_cast<unsigned char>(blue[i] * 255u / 65535u);
        }
        l->kind = Kind::Palette;
        break;
      }
      case PHOTOMETRIC_MASK: pm_error("don't know how to handle PHOTOMETRIC_MASK"); break;
      default: pm_error("unknown photometric: %d", l->photometric);
    }
  }
  l->maxval = static_cast<uint32_t>(maxval);
  // Reached only by files that libtiff's RGBA interface can not convert either (see rgbaRoute).
  if (l->kind != Kind::Palette && maxval > 255)
    pm_error("%s holds %u bits per sample; the library reads 1 to 8 bits per sample, and libtiff can not "
             "convert this file to 8-bit RGB", name, static_cast<unsigned>(l->bits));
  checkLibtiff(s, "libtiff could not read the fields of %s", name);
}

// A scanline of 8-bit samples, stored whole: no bit reader, the bands split at once.
void storeByteScanline(const unsigned char* scanline, unsigned samplesInScanline, bool separate, unsigned plane,
                       uint32_t row, const Layout& l, unsigned char* spare, Image* image) {
  const size_t width = l.width;
  unsigned char* first = image->image_ptr[0]->real_rows[row];
  switch (l.kind) {
    case Kind::Monochrome:  // one bit a sample: never here
    case Kind::Gray:
      if (samplesInScanline == 1 && !l.minIsWhite) {
        std::memcpy(first, scanline, width);
      } else {
        for (size_t col = 0; col < width; ++col) {
          const unsigned char sample = scanline[col * samplesInScanline];
          first[col] = l.minIsWhite ? static_cast<unsigned char>(255 - sample) : sample;
        }
      }
      break;
    case Kind::Truecolor: {
      if (separate) {
        std::memcpy(image->image_ptr[plane]->real_rows[row], scanline, width);
        break;
      }
      // A fourth sample (alpha, or any other) goes to the spare row.
      unsigned char* const bands[4] = {first, image->image_ptr[1]->real_rows[row], image->image_ptr[2]->real_rows[row],
                                       spare};
      daxo::splitSamples(scanline, width, samplesInScanline, bands);
      break;
    }
    case Kind::Palette: {
      unsigned char* green = image->image_ptr[1]->real_rows[row];
      unsigned char* blue = image->image_ptr[2]->real_rows[row];
      for (size_t col = 0; col < width; ++col) {
        const unsigned char index = scanline[col * samplesInScanline];
        first[col] = l.red[index];
        green[col] = l.green[index];
        blue[col] = l.blue[index];
      }
      break;
    }
  }
}

// A scanline of samples of any other depth, taken apart sample by sample.
void storePackedScanline(const unsigned char* scanline, size_t scanlineSize, unsigned samplesInScanline,
                         bool separate, unsigned plane, uint32_t row, const Layout& l, Image* image) {
  MemorySource source{scanline, scanlineSize};
  BitReader bits(ByteSource{MemorySource::next, &source});
  uint32_t samples[4] = {};
  for (uint32_t col = 0; col < l.width; ++col) {
    for (unsigned k = 0; k < samplesInScanline; ++k) bits.get(l.bits, &samples[k]);
    switch (l.kind) {
      case Kind::Monochrome:
      case Kind::Gray:
        image->image_ptr[0]->real_rows[row][col] =
            static_cast<unsigned char>(l.minIsWhite ? l.maxval - samples[0] : samples[0]);
        break;
      case Kind::Truecolor:
        if (separate) {
          image->image_ptr[plane]->real_rows[row][col] = static_cast<unsigned char>(samples[0]);
        } else {
          for (unsigned b = 0; b < 3; ++b)
            image->image_ptr[b]->real_rows[row][col] = static_cast<unsigned char>(samples[b]);
        }
        break;
      case Kind::Palette:
        image->image_ptr[0]->real_rows[row][col] = l.red[samples[0]];
        image->image_ptr[1]->real_rows[row][col] = l.green[samples[0]];
        image->image_ptr[2]->real_rows[row][col] = l.blue[samples[0]];
        break;
    }
  }
}

void readRaster(const char* name, ReadState* s, const Layout& l) {
  // Separate planes keep each sample of a pixel in a scanline of its own.
  const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samplesPerPixel > 1;
  const unsigned samplesInScanline = separate ? 1 : l.samplesPerPixel;
  const unsigned planes = separate && l.kind == Kind::Truecolor ? 3 : 1;
  const tmsize_t scanlineSize = TIFFScanlineSize(s->tiff);
  checkLibtiff(*s, "libtiff could not size the scanlines of %s", name);
  const uint64_t needed = (uint64_t{l.width} * samplesInScanline * l.bits + 7) / 8;
  if (scanlineSize <= 0 || static_cast<uint64_t>(scanlineSize) < needed)
    pm_error("scanlines of %s hold %lld bytes, %u pixels of %u samples of %u bits need %llu", name,
             static_cast<long long>(scanlineSize), l.width, samplesInScanline, l.bits,
             static_cast<unsigned long long>(needed));
  s->scanline = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(scanlineSize)));
  if (s->scanline == nullptr) pm_error("can't allocate memory for scanline buffer");
  const bool bytes = l.bits == 8;
  if (bytes && l.kind == Kind::Truecolor && samplesInScanline == 4) {
    s->spare = static_cast<unsigned char*>(std::malloc(l.width));
    if (s->spare == nullptr) pm_error("can't allocate memory for scanline buffer");
  }

  for (unsigned plane = 0; plane < planes; ++plane) {
    for (uint32_t row = 0; row < l.length; ++row) {
      if (TIFFReadScanline(s->tiff, s->scanline, row, static_cast<uint16_t>(plane)) < 0 || s->libtiffErrors != 0)
        pm_error("bad data read on line %d", static_cast<int>(row));
      if (bytes)
        storeByteScanline(s->scanline, samplesInScanline, separate, plane, row, l, s->spare, s->image);
      else
        storePackedScanline(s->scanline, static_cast<size_t>(scanlineSize), samplesInScanline, separate, plane, row, l,
                            s->image);
    }
  }
}

// --- files the scanline reader does not take -------------------------------------------------

// Signed, floating-point and complex samples have no place in byte bands: refused by name
// before either way of reading could take their bits for unsigned numbers.
void refuseSampleFormat(const char* name, const ReadState& s) {
  uint16_t format = SAMPLEFORMAT_UINT;
  if (TIFFGetField(s.tiff, TIFFTAG_SAMPLEFORMAT, &format) == 0) return;
  const char* what = nullptr;
  switch (format) {
    case SAMPLEFORMAT_INT: what = "signed integer"; break;
    case SAMPLEFORMAT_IEEEFP: what = "floating-point"; break;
    case SAMPLEFORMAT_COMPLEXINT: what = "complex integer"; break;
    case SAMPLEFORMAT_COMPLEXIEEEFP: what = "complex floating-point"; break;
    default: return;  // unsigned, or undefined data taken as unsigned
  }
  pm_error("%s holds %s samples (sample format %u); the library reads unsigned integer samples only", name, what,
           static_cast<unsigned>(format));
}

const char* photometricName(uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_SEPARATED: return "CMYK";
    case PHOTOMETRIC_YCBCR: return "YCbCr";
    case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
    case PHOTOMETRIC_ICCLAB: return "ICC L*a*b*";
    case PHOTOMETRIC_ITULAB: return "ITU L*a*b*";
    case PHOTOMETRIC_LOGL: return "LogL";
    case PHOTOMETRIC_LOGLUV: return "LogLuv";
    default: return nullptr;
  }
}

// Why the scanline reader can not take the file, as a phrase for the notice ("tiled, 16 bits
// per sample"), in plain memory (pm_error may jump past it); empty when it can. Only files of
// the kinds it reads (bilevel, gray, RGB and palette of up to 8 bits, top-left, in strips) go
// the scanline way.
struct Refusal {
  char text[200] = "";
  bool empty() const { return text[0] == '\0'; }
  __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
    const size_t used = std::strlen(text);
    if (used + 3 >= sizeof text) return;
    if (used != 0) std::strcat(text, ", ");
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text + std::strlen(text), sizeof text - std::strlen(text), format, arguments);
    va_end(arguments);
  }
};

void findScanlineRefusal(const ReadState& s, Refusal* why) {
  TIFF* tiff = s.tiff;
  uint16_t bits = 1;
  uint16_t samples = 1;
  uint16_t photometric = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  if (TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits) == 0) bits = 1;
  if (TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) == 0) samples = 1;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 0) return;  // refused as the reader refuses it
  TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (TIFFIsTiled(tiff)) why->add("tiled");
  if (const char* kind = photometricName(photometric)) why->add("%s", kind);
  const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  if (gray && samples == 2) why->add("gray with alpha");
  else if (samples != 1 && samples != 3 && samples != 4) why->add("%u samples per pixel", static_cast<unsigned>(samples));
  if (photometric == PHOTOMETRIC_RGB && samples < 3) why->add("RGB in %u samples", static_cast<unsigned>(samples));
  if (bits > 8 && photometric != PHOTOMETRIC_PALETTE) why->add("%u bits per sample", static_cast<unsigned>(bits));
  if (orientation != ORIENTATION_TOPLEFT) why->add("orientation %u", static_cast<unsigned>(orientation));
}

// A tiled file tile by tile into s->raster, top row first. libtiff gives each tile with its
// last row first; a tile that fails ends the read, one it complains about is kept.
bool readTilesThroughRgba(ReadState* s, uint32_t width, uint32_t length) {
  uint32_t tileWidth = 0;
  uint32_t tileLength = 0;
  TIFFGetField(s->tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(s->tiff, TIFFTAG_TILELENGTH, &tileLength);
  size_t tileBytes = 0;
  if (tileWidth == 0 || tileLength == 0 ||
      !daxo::checkRaster("tifftodaxo", "a tile", tileLength, tileWidth, 4, 1, &tileBytes))
    return false;
  s->tile = static_cast<uint32_t*>(std::malloc(tileBytes));
  if (s->tile == nullptr) pm_error("can't allocate memory for a %ux%u tile", tileWidth, tileLength);
  for (uint32_t top = 0; top < length; top += tileLength) {
    for (uint32_t left = 0; left < width; left += tileWidth) {
      if (TIFFReadRGBATile(s->tiff, left, top, s->tile) == 0) return false;
      const uint32_t rows = length - top < tileLength ? length - top : tileLength;
      const uint32_t cols = width - left < tileWidth ? width - left : tileWidth;
      for (uint32_t i = 0; i < rows; ++i)
        std::memcpy(s->raster + static_cast<size_t>(top + i) * width + left,
                    s->tile + static_cast<size_t>(tileLength - 1 - i) * tileWidth, cols * sizeof(uint32_t));
    }
  }
  return true;
}

// The whole picture through libtiff's RGBA interface, turned top-left: 8-bit RGB, or the red
// samples (which equal the others) of a gray file.
void readThroughRgba(const char* name, ReadState* s, const Refusal& why) {
  uint32_t width = 0;
  uint32_t length = 0;
  uint16_t photometric = 0;
  TIFFGetField(s->tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(s->tiff, TIFFTAG_IMAGELENGTH, &length);
  TIFFGetField(s->tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  pm_message("%s is %s: read through libtiff's RGBA interface as 8-bit %s", name, why.text, gray ? "gray" : "RGB");
  size_t rasterBytes = 0;
  if (!daxo::checkRaster("tifftodaxo", name, length, width, 4, 1, &rasterBytes))
    pm_error("couldn't alloc Image structure");
  s->raster = static_cast<uint32_t*>(std::malloc(rasterBytes));
  if (s->raster == nullptr) pm_error("can't allocate memory for a %ux%u picture", width, length);
  // libtiff goes on past what it calls errors in single strips or tiles (byte counts that do
  // not fit, data cut short) and decodes the rest: the picture is what libtiff makes of the
  // file, and its complaint is reported as an error, so that the read counts as incomplete.
  if (TIFFIsTiled(s->tiff)) {
    // libtiff 4.5 refuses the tiles of uncompressed files that it reads rather than maps.
    TIFFClose(s->tiff);
    s->tiff = nullptr;
    openForReading(name, s, "r");
  }
  // libtiff turns each tile by itself by the file's orientation, not the picture: only a file
  // stored top-left may be put together tile by tile.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(s->tiff, TIFFTAG_ORIENTATION, &orientation);
  const bool byTiles = TIFFIsTiled(s->tiff) && orientation == ORIENTATION_TOPLEFT;
  const int errorsBefore = s->libtiffErrors;
  const bool decoded = byTiles ? readTilesThroughRgba(s, width, length)
                                            : TIFFReadRGBAImageOriented(s->tiff, width, length, s->raster,
                                                                        ORIENTATION_TOPLEFT, 0) != 0;
  if (!decoded) pm_error("libtiff could not decode the picture of %s", name);
  if (s->libtiffErrors != errorsBefore)
    reportError_DAXO("tifftodaxo", "libtiff reported errors in %s: the picture is what it could decode of it\n", name);
  pm_message(gray ? "loading GRAYSCALE TIFF image data from %s.\n" : "loading RGB TIFF image data from %s.\n", name);
  s->image = new_Image(TIF, gray ? GRAY_SCALE : RGB, gray ? 1 : 3, length, width, DAXO_BYTE, REAL);
  if (s->image == nullptr) pm_error("couldn't alloc Image structure");
  for (uint32_t row = 0; row < length; ++row) {
    const uint32_t* in = s->raster + static_cast<size_t>(row) * width;
    unsigned char* red = s->image->image_ptr[0]->real_rows[row];
    if (gray) {
      for (uint32_t col = 0; col < width; ++col) red[col] = static_cast<unsigned char>(TIFFGetR(in[col]));
      continue;
    }
    unsigned char* green = s->image->image_ptr[1]->real_rows[row];
    unsigned char* blue = s->image->image_ptr[2]->real_rows[row];
    for (uint32_t col = 0; col < width; ++col) {
      red[col] = static_cast<unsigned char>(TIFFGetR(in[col]));
      green[col] = static_cast<unsigned char>(TIFFGetG(in[col]));
      blue[col] = static_cast<unsigned char>(TIFFGetB(in[col]));
    }
  }
}

// --- writing -----------------------------------------------------------------------------------

enum class Case { Bilevel, Gray, GrayFromRgb, Palette, Rgb };

struct WriteState {
  colorhist_vector histogram = nullptr;
  TIFF* tiff = nullptr;
  int descriptor = -1;  // the copy of the standard output's descriptor, until libtiff owns it
  unsigned char* row = nullptr;
  unsigned char* scratch = nullptr;  // band rows of other types converted to bytes

  void release() {
    if (tiff != nullptr) TIFFClose(tiff);
    tiff = nullptr;
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
    if (histogram != nullptr) ppm_freecolorhist(histogram);
    histogram = nullptr;
    std::free(row);
    row = nullptr;
    std::free(scratch);
    scratch = nullptr;
  }
};

// The largest value of band 0: the gray maxval.
unsigned largestSample(const Image* image, unsigned char* scratch) {
  const Matrix* band = image->image_ptr[0];
  unsigned largest = 0;
  for (uint32_t r = 0; r < band->rows; ++r) {
    const unsigned char* in = byteRow_DAXO(band, r, scratch);
    for (uint32_t c = 0; c < band->cols; ++c)
      if (in[c] > largest) largest = in[c];
  }
  return largest;
}

void openForWriting(const char* path, WriteState* s) {
  if (std::strcmp(path, kStandardOutput) == 0 || std::strcmp(path, "-") == 0) {
    // libtiff writes on a copy of descriptor 1, after what the stream already holds.
    std::fflush(stdout);
    s->descriptor = dup(1);
    if (s->descriptor >= 0) {
      s->tiff = TIFFFdOpen(s->descriptor, kStandardOutput, "w");
      if (s->tiff != nullptr) s->descriptor = -1;
    }
  } else {
    s->tiff = TIFFOpen(path, "w");
  }
  if (s->tiff == nullptr) pm_error("error opening TIFF file");
}

}  // namespace

Image* tifftodaxo(const char* name, int verbose) {
  if (name == nullptr) name = "";
  registerProgram("tifftodaxo");
  ReadState s;
  CleanupGuard guard([&s] { s.release(); });
  Layout layout;  // plain data: nothing to release when pm_error jumps past it
  Image* result = nullptr;
  bool throughRgba = false;
  underNetpbm([&] {
    openForReading(name, &s);
    if (verbose) TIFFPrintDirectory(s.tiff, stderr, 0);
    refuseSampleFormat(name, s);
    Refusal why;
    findScanlineRefusal(s, &why);
    checkLibtiff(s, "libtiff could not read the fields of %s", name);
    char refusal[1024] = "";
    if (!why.empty() && TIFFRGBAImageOK(s.tiff, refusal) != 0) {
      readThroughRgba(name, &s, why);
      throughRgba = true;
      result = s.image;
      s.image = nullptr;
      return;
    }
    s.libtiffErrors = 0;  // TIFFRGBAImageOK's refusal is reported by the reader's own message
    readLayout(name, verbose, s, &layout);

    const bool color = layout.kind == Kind::Truecolor || layout.kind == Kind::Palette;
    const bool bilevel = !color && layout.maxval == 1;
    pm_message(bilevel  ? "loading BINARY TIFF image data from %s.\n"
               : color ? "loading RGB TIFF image data from %s.\n"
                       : "loading GRAYSCALE TIFF image data from %s.\n",
               name);
    const int bands = color ? 3 : 1;
    if (!daxo::checkRaster("tifftodaxo", name, layout.length, layout.width, static_cast<uint64_t>(bands), 1,
                           nullptr))
      pm_error("couldn't alloc Image structure");
    s.image = new_Image(TIF, color ? RGB : bilevel ? BINARY : GRAY_SCALE, bands, layout.length, layout.width,
                        DAXO_BYTE, REAL);
    if (s.image == nullptr) pm_error("couldn't alloc Image structure");
    readRaster(name, &s, layout);
    result = s.image;
    s.image = nullptr;
  });
  s.release();
  guard.dismiss();
  // The values stay as the file holds them; a palette is read as 8-bit colours, and so is
  // what the RGBA interface makes.
  noteSampleMax_DAXO(result, throughRgba || layout.kind == Kind::Palette ? 255 : static_cast<int>(layout.maxval));
  return result;
}

void daxototiff(Image* image, const char* path, int compression, int fillOrder, int group3Options, int predictor,
                int rowsPerStrip, int) {
  registerProgram("daxototiff");
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("daxototiff", "NULL pointer passed.\n");
    return;
  }
  if (path == nullptr) path = "";
  // Messages name the file as the caller named it, also while it is written under another name.
  // (In plain memory: a fatal error below jumps past destructors.)
  char shown[4096];
  std::snprintf(shown, sizeof shown, "%s", std::strcmp(path, "-") == 0 ? kStandardOutput : outputName_DAXO(path));
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows;
  const uint32_t cols = band0->cols;
  const int irows = static_cast<int>(rows);
  const int icols = static_cast<int>(cols);
  if (image->color_space != BINARY && image->color_space != GRAY_SCALE && image->color_space != RGB) {
    pm_message("FREAKED OUT color space");
    return;
  }
  if (image->color_space == RGB && image->bands < 3) {
    reportError_DAXO("daxototiff", "an RGB image needs 3 bands, this one has %u; nothing written\n", image->bands);
    return;
  }

  WriteState s;
  CleanupGuard guard([&s] { s.release(); });
  underNetpbm([&] {
    s.scratch = static_cast<unsigned char*>(std::malloc(3 * size_t{cols} + 1));
    if (s.scratch == nullptr) pm_error("out of memory for a %u-column row", cols);
    Case kind = image->color_space == BINARY ? Case::Bilevel : image->color_space == GRAY_SCALE ? Case::Gray : Case::Rgb;
    const unsigned largest = kind == Case::Gray ? largestSample(image, s.scratch) : 0;
    int colors = 0;
    if (kind == Case::Rgb) {
      pm_message("computing colormap...");
      s.histogram = daxo::colorHistogram(image, daxo::kMostPaletteColors, s.scratch, &colors);
      if (s.histogram == nullptr) {
        pm_message("Too many colors - proceeding to write a 24-bit %dx%d RGB TIFF file - %s.", irows, icols, shown);
        pm_message("If you want an 8-bit palette file try quantizing the image to 256 colors first.\n");
      } else {
        pm_message("%d colors found", colors);
        kind = Case::GrayFromRgb;
        for (int i = 0; i < colors; ++i) {
          const pixel& p = s.histogram[i].color;
          if (PPM_GETR(p) != PPM_GETG(p) || PPM_GETG(p) != PPM_GETB(p)) {
            kind = Case::Palette;
            break;
          }
        }
      }
    }

    openForWriting(path, &s);

    // Gray: the fewest bits that hold the largest value, the samples rescaled to fill them.
    const int bits = kind == Case::Bilevel ? 1 : kind == Case::Gray ? pm_maxvaltobits(static_cast<int>(largest)) : 8;
    const unsigned top = static_cast<unsigned>(pm_bitstomaxval(bits));
    switch (kind) {
      case Case::Gray:
      case Case::GrayFromRgb:
        pm_message("writing %dx%d gray scale TIFF file - %s.", irows, icols, shown);
        pm_message("%d bits per sample.", bits);
        pm_message("1 sample per pixel.\n");
        break;
      case Case::Palette:
        pm_message("writing %dx%dx8 colormap TIFF file - %s.", irows, icols, shown);
        pm_message("8 bits per sample.");
        pm_message("1 sample per pixel.\n");
        break;
      case Case::Bilevel:
        pm_message("writing %dx%d binary TIFF file - %s.", irows, icols, shown);
        pm_message("1 bit per sample.");
        pm_message("1 sample per pixel.\n");
        break;
      case Case::Rgb: break;
    }

    const int samplesPerPixel = kind == Case::Rgb ? 3 : 1;
    // Samples follow each other across byte boundaries; a row starts on a new byte.
    const size_t bytesPerRow = (size_t{cols} * static_cast<size_t>(samplesPerPixel * bits) + 7) / 8;
    const uint64_t stripRows = rowsPerStrip != 0 ? static_cast<uint64_t>(rowsPerStrip) : 8192 / bytesPerRow;
    s.row = static_cast<unsigned char*>(std::malloc(bytesPerRow));
    if (s.row == nullptr) pm_error("can't allocate memory for row buffer");

    TIFF* tiff = s.tiff;
    const uint16_t photometric = kind == Case::Palette ? PHOTOMETRIC_PALETTE
                                 : kind == Case::Rgb   ? PHOTOMETRIC_RGB
                                                       : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, cols);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3 && group3Options != 0)
      TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, group3Options);
    if (compression == COMPRESSION_LZW && predictor != 0) {
      // libtiff differences 8-bit samples only and fails every row of the narrower depths that
      // the writer picks for bilevel and gray pictures: those are written without a predictor.
      if (bits == 8) TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
      else pm_message("predictor %d is for 8-bit samples: not used with %d bits per sample", predictor, bits);
    }
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, "daxototiff");
    TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "converted DAXO file");
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    // Rows longer than 8192 bytes make a count of 0, which libtiff refuses: its default applies.
    if (stripRows != 0) TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(stripRows > UINT32_MAX ? UINT32_MAX : stripRows));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    daxo::PaletteIndex palette(nullptr, 0);  // plain tables: nothing to release
    if (kind == Case::Palette) {
      // Entries beyond the colours found stay 0 (black).
      uint16_t red[256] = {};
      uint16_t green[256] = {};
      uint16_t blue[256] = {};
      for (int i = 0; i < colors; ++i) {
        const pixel& p = s.histogram[i].color;
        red[i] = static_cast<uint16_t>(PPM_GETR(p) * 65535u / 255u);
        green[i] = static_cast<uint16_t>(PPM_GETG(p) * 65535u / 255u);
        blue[i] = static_cast<uint16_t>(PPM_GETB(p) * 65535u / 255u);
      }
      TIFFSetField(tiff, TIFFTAG_COLORMAP, red, green, blue);
      palette = daxo::PaletteIndex(s.histogram, colors);
      ppm_freecolorhist(s.histogram);
      s.histogram = nullptr;
    }
    // libtiff gathers a strip's coded bytes in a buffer as large as the uncoded strip, which
    // for one strip is the whole picture again; a smaller one is written out more often, the
    // bytes are the same.
    if (TIFFStripSize64(tiff) > static_cast<uint64_t>(kCodedBufferBytes) &&
        TIFFWriteBufferSetup(tiff, nullptr, kCodedBufferBytes) == 0)
      pm_error("can't allocate memory for the coded strip buffer");

    // What each value of the band a gray or bilevel file is made from becomes in the file.
    unsigned char level[256];
    for (unsigned v = 0; v < 256; ++v) {
      unsigned stored = v;
      if (kind == Case::Bilevel) stored = v != 0 ? 1 : 0;  // every value but 0 is white
      else if (kind == Case::Gray && largest != top) stored = largest == 0 ? 0 : v * top / largest;
      level[v] = static_cast<unsigned char>(stored);
    }
    // The gray of a gray RGB picture is taken from its last band.
    const Matrix* grayBand = image->image_ptr[kind == Case::GrayFromRgb ? 2 : 0];

    for (uint32_t r = 0; r < rows; ++r) {
      unsigned char* out = s.row;
      switch (kind) {
        case Case::Bilevel:
        case Case::Gray:
        case Case::GrayFromRgb: {
          const unsigned char* in = byteRow_DAXO(grayBand, r, s.scratch);
          if (bits == 8) {
            for (uint32_t c = 0; c < cols; ++c) out[c] = level[in[c]];
            break;
          }
          MemorySink sink{out, bytesPerRow};
          BitWriter packer(ByteSink{MemorySink::put, &sink}, BitOrder::MsbFirst);
          for (uint32_t c = 0; c < cols; ++c) packer.put(level[in[c]], bits);
          packer.flush();
          break;
        }
        case Case::Palette: {
          const unsigned char* red = byteRow_DAXO(image->image_ptr[0], r, s.scratch);
          const unsigned char* green = byteRow_DAXO(image->image_ptr[1], r, s.scratch + cols);
          const unsigned char* blue = byteRow_DAXO(image->image_ptr[2], r, s.scratch + 2 * size_t{cols});
          for (uint32_t c = 0; c < cols; ++c) {
            const int index = palette.find(red[c], green[c], blue[c]);
            if (index < 0)
              pm_error("color not found?!?  row=%d col=%d  r=%d g=%d b=%d", static_cast<int>(r), static_cast<int>(c),
                       red[c], green[c], blue[c]);
            out[c] = static_cast<unsigned char>(index);
          }
          break;
        }
        case Case::Rgb: {
          const unsigned char* const bands[3] = {byteRow_DAXO(image->image_ptr[0], r, s.scratch),
                                                 byteRow_DAXO(image->image_ptr[1], r, s.scratch + cols),
                                                 byteRow_DAXO(image->image_ptr[2], r, s.scratch + 2 * size_t{cols})};
          daxo::joinSamples(bands, cols, 3, out);
          break;
        }
      }
      if (TIFFWriteScanline(tiff, s.row, r, 0) < 0) pm_error("failed a scanline write on row %d", static_cast<int>(r));
    }
    // The directory goes out with the last flush: a file that could not take it (a pipe, a full
    // disk) is no TIFF file, and no success.
    if (TIFFFlushData(tiff) == 0 || TIFFFlush(tiff) == 0) pm_error("failed to finish TIFF file %s", shown);
    TIFFClose(tiff);
    s.tiff = nullptr;
  });
  guard.releaseNow();
}

// --- write set-up dialogue ---------------------------------------------------------------------

int tiff_setup(Image** imageP, const char* path, int verbose) {
  const char* prefix = "tiff_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  const int original = (*imageP)->color_space;
  const int chosen = daxo::askColourFormat(prefix, *imageP,
                                     "\n%s: converting from %s %s format to Tagged Image File format (TIF).\n",
                                     "%s: available TIFF color formats for this type of conversion:\n",
                                     "%s: (%d) GRAYSCALE       - (256 graylevels maximum).\n");
  if (chosen < 0) return daxo::endedEarly(prefix);
  if (!daxo::convertColours(imageP, original, chosen)) return 0;

  long scheme = 0;
  if (!daxo::askInRange(1, 5, &scheme, [&] {
        fprintf(stderr, "%s: ============================\n", prefix);
        fprintf(stderr, "%s: choose a compression scheme:\n", prefix);
        fprintf(stderr, "%s: (1) Lempel-Ziv  & Welch (usually best bet).\n", prefix);
        fprintf(stderr, "%s: (2) Macintosh RLE.\n", prefix);
        fprintf(stderr, "%s: (3) CCITT Group 3 fax encoding (bilevel data).\n", prefix);
        fprintf(stderr, "%s: (4) CCITT Group 4 fax encoding (bilevel data).\n", prefix);
        fprintf(stderr, "%s: (5) none.\n", prefix);
        fprintf(stderr, "%s: choose (1 <-> 5)?", prefix);
      }))
    return daxo::endedEarly(prefix);

  int predictor = 0;
  if (scheme == 1) {
    fprintf(stderr, "%s: ==========\n", prefix);
    fprintf(stderr, "%s: ZVL option:\n", prefix);
    fprintf(stderr, "%s: Do you wish for each scanline of the output image\n", prefix);
    const int differencing = daxo::askYesNo("%s: to undergo horizontal differencing before it is encoded (n)?", prefix);
    if (differencing < 0) return daxo::endedEarly(prefix);
    predictor = differencing ? 2 : 0;
  }

  int group3Options = 0;
  if (scheme == 3) {
    long option = 0;
    if (!daxo::askInRange(1, 2, &option, [&] {
          fprintf(stderr, "%s: ===============\n", prefix);
          fprintf(stderr, "%s: Group 3 Options:\n", prefix);
          fprintf(stderr, "%s: (1) 2-dimensional  encoding.\n", prefix);
          fprintf(stderr, "%s: (2) encoded scanline by zero-filling to a byte boundry.\n", prefix);
          fprintf(stderr, "%s: choose (1 or 2)?", prefix);
        }))
      return daxo::endedEarly(prefix);
    group3Options = option == 1 ? 1 : 4;
  }

  long fillOrder = 0;
  if (!daxo::askInRange(1, 2, &fillOrder, [&] {
        fprintf(stderr, "%s: =========================================\n", prefix);
        fprintf(stderr, "%s: choose a fill order/byte ordering scheme:\n", prefix);
        fprintf(stderr, "%s: (1) MSB to LSB (most common).\n", prefix);
        fprintf(stderr, "%s: (2) LSB to MSB.\n", prefix);
        fprintf(stderr, "%s: choose (1 or 2)?", prefix);
      }))
    return daxo::endedEarly(prefix);

  fprintf(stderr, "%s: ====================================================\n", prefix);
  fprintf(stderr, "%s: DAXO_NO: assures no more than 8 kilobytes per strip:\n", prefix);
  fprintf(stderr, "%s: Do you wish to set the number of rows (scanlines)\n", prefix);
  const int setRows = daxo::askYesNo("%s: in each strip of data in the output file. (n)?", prefix);
  if (setRows < 0) return daxo::endedEarly(prefix);
  long rowsPerStrip = 0;
  if (setRows && !daxo::askNumber(&rowsPerStrip, [&] { fprintf(stderr, "%s: how many scanlines/rows?", prefix); }))
    return daxo::endedEarly(prefix);
  // No count of rows below one exists: those answers leave the choice to the writer.
  if (rowsPerStrip < 1) rowsPerStrip = 0;

  fprintf(stderr, "\n\n");
  daxo::record(*imageP, TIF, chosen);
  static constexpr int kCompression[] = {5, 32773, 3, 4, 1};  // LZW, PackBits, Group 3, Group 4, none
  daxototiff(*imageP, path, kCompression[scheme - 1], static_cast<int>(fillOrder), group3Options, predictor,
             daxo::clampToInt(rowsPerStrip), verbose);
  return 1;
}

// --- format module -----------------------------------------------------------------------------

namespace {

Image* readTiff(const daxo::ReadRequest& r) { return tifftodaxo(r.name, r.verbose); }

int writeTiff(Image* image, const daxo::WriteRequest& r) {
  daxototiff(image, r.path, COMPRESSION_LZW, FILLORDER_MSB2LSB, 0, 0, 0, r.verbose);
  return 1;
}

// The TIFF writer opens the file by its path itself.
int setupTiff(Image** image, const daxo::WriteRequest& r) { return tiff_setup(image, r.path, r.verbose); }

constexpr daxo::MagicRule kTiffMagic[] = {{.order = 5, .lead = "MM"}, {.order = 5, .lead = "II"}};
// libtiff reads files by name only: the standard input is refused.
constexpr const char* kNotFromStream = "%s: can not read TIFF file from \"stdin\"... sorry.\n";
constexpr daxo::MagicRule kTiffStreamMagic[] = {{.order = 5, .lead = "MM", .refusal = kNotFromStream},
                                                {.order = 5, .lead = "II", .refusal = kNotFromStream}};
constexpr const char* kTiffAliases[] = {"tif", "tiff"};

}  // namespace

namespace daxo {
extern const FormatModule kTiffFormat{.name = "TIF", .magic = kTiffMagic, .streamMagic = kTiffStreamMagic,
                                      .aliases = kTiffAliases, .read = readTiff, .readStream = StreamUse::ByName,
                                      .write = writeTiff, .setup = setupTiff, .writeStream = StreamUse::ByName,
                                      .support = 7};
}  // namespace daxo
