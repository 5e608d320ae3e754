// PBM, PGM and PPM files, plain and raw, read and written through libnetpbm. Band value 0 is
// black and any other value white in bitmaps, in both directions; samples are never rescaled.
// libnetpbm's fatal errors come back here through its jump buffer: what this file allocated is
// freed and the program ends with status 1.
#include "formats/pnm.h"

#include <sys/stat.h>

#include <csetjmp>
#include <cstdlib>

#include "core/messages.h"
#include "formats/formats.h"

#include <pnm.h>

// Exported by libnetpbm, missing from its public headers.
extern "C" {
void pbm_readpbminitrest(FILE* file, int* colsP, int* rowsP);
void pgm_readpgminitrest(FILE* file, int* colsP, int* rowsP, gray* maxvalP);
void ppm_readppminitrest(FILE* file, int* colsP, int* rowsP, pixval* maxvalP);
}

namespace {

// Runs body with libnetpbm's fatal errors routed to cleanup and then to exit_DAXO(1). No object
// with a destructor may be alive in body's frames while libnetpbm runs, since the jump skips them.
template <typename Body, typename Cleanup>
void underNetpbm(const Body& body, const Cleanup& cleanup) {
  jmp_buf jumpBuffer;
  jmp_buf* previous = nullptr;
  pm_setjmpbufsave(&jumpBuffer, &previous);
  if (setjmp(jumpBuffer) != 0) {
    pm_setjmpbuf(previous);
    cleanup();
    exit_DAXO(1);
  }
  body();
  pm_setjmpbuf(previous);
}

struct Raster {
  int cols = 0;
  int rows = 0;
  gray maxval = 0;
  int format = 0;   // libnetpbm format code: the magic number of the file
  xel** pixels = nullptr;
};

// Bytes still to come on a regular file, -1 when the stream can not tell (pipes, terminals).
long long bytesLeft(FILE* stream) {
  struct stat status;
  if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  long position = std::ftell(stream);
  if (position < 0) return -1;
  return static_cast<long long>(status.st_size) - position;
}

// Smallest number of raster bytes a file of this header can hold: exact for raw files, one
// character per sample for plain ones.
long long rasterBytes(const Raster& r) {
  long long pixels = static_cast<long long>(r.rows) * r.cols;
  switch (r.format) {
    case RPBM_FORMAT: return static_cast<long long>(r.rows) * ((static_cast<long long>(r.cols) + 7) / 8);
    case RPPM_FORMAT:
    case PPM_FORMAT: return pixels * 3;
    default: return pixels;
  }
}

// Header and rows; called under the jump buffer.
void readRaster(const char* name, FILE* stream, int magic, Raster* r) {
  r->format = stream == stdin ? magic : pm_readmagicnumber(stream);
  switch (PNM_FORMAT_TYPE(r->format)) {
    case PPM_TYPE: ppm_readppminitrest(stream, &r->cols, &r->rows, &r->maxval); break;
    case PGM_TYPE: pgm_readpgminitrest(stream, &r->cols, &r->rows, &r->maxval); break;
    case PBM_TYPE:
      pbm_readpbminitrest(stream, &r->cols, &r->rows);
      r->maxval = 1;
      break;
    default:
      pm_error("bad magic number 0x%04x in '%s': not a PBM, PGM or PPM file (P1 to P6 expected)",
               static_cast<unsigned>(r->format), name);
  }
  if (r->maxval > 255)
    pm_error("maxval %u of '%s' is above 255: samples must fit in one byte", r->maxval, name);
  if (r->cols <= 0 || r->rows <= 0) pm_error("'%s' has no pixels (%d columns, %d rows)", name, r->cols, r->rows);
  long long left = bytesLeft(stream);
  if (left >= 0 && left < rasterBytes(*r))
    pm_error("'%s' ends too soon: %d rows of %d columns need at least %lld bytes of raster, "
             "the file has %lld", name, r->rows, r->cols, rasterBytes(*r), left);
  r->pixels = pnm_allocarray(r->cols, r->rows);
  for (int row = 0; row < r->rows; ++row) pnm_readpnmrow(stream, r->pixels[row], r->cols, r->maxval, r->format);
}

struct Kind {
  ImageFormat format;
  ColorSpace space;
  unsigned bands;
  const char* title;       // "Portable Pixmap(PPM)"
  const char* bits;        // "8 bits per sample.\n"
  const char* samples;     // reading
  const char* samplesOut;  // writing
};

const Kind kPbm{PBM, BINARY, 1, "Portable Bitmap(PBM)", "1 bit per sample.\n", "1 sample per pixel.\n",
                "1 sample per pixel.\n"};
const Kind kPgm{PGM, GRAY_SCALE, 1, "Portable Graymap(PGM)", "8 bits per sample.\n",
                "1 sample per pixel.\n", "1 sample per pixel.\n"};
const Kind kPpm{PPM, RGB, 3, "Portable Pixmap(PPM)", "8 bits per sample.\n", "3 samples per pixel.\n",
                "3 samples per pixel/RGB interleaved.\n"};

void announce(const char* routine, const char* verb, const Kind& kind, uint32_t rows, uint32_t cols,
              const char* name, bool writing) {
  reportMsg_DAXO(routine, "%s %dx%d %s - %s.\n", verb, static_cast<int>(rows), static_cast<int>(cols),
                 kind.title, name);
  reportMsg_DAXO(routine, "%s", kind.bits);
  reportMsg_DAXO(routine, "%s", writing ? kind.samplesOut : kind.samples);
}

}  // namespace

Image* pnmtodaxo(const char* name, FILE* stream, int magic, int) {
  if (name == nullptr) name = "";
  pm_init("pnmtodaxo", 0);
  Raster raster;
  underNetpbm([&] { readRaster(name, stream, magic, &raster); },
              [&] {
                if (raster.pixels != nullptr) pnm_freearray(raster.pixels, raster.rows);
              });

  const int type = PNM_FORMAT_TYPE(raster.format);
  const Kind& kind = type == PPM_TYPE ? kPpm : type == PGM_TYPE ? kPgm : kPbm;
  const auto rows = static_cast<uint32_t>(raster.rows);
  const auto cols = static_cast<uint32_t>(raster.cols);
  announce("pnmtodaxo", "loading", kind, rows, cols, name, false);

  Image* image = new_Image(kind.format, kind.space, static_cast<int>(kind.bands), rows, cols, DAXO_BYTE, REAL);
  if (image != nullptr) {
    for (uint32_t r = 0; r < rows; ++r) {
      const xel* in = raster.pixels[r];
      if (type == PPM_TYPE) {
        unsigned char* red = image->image_ptr[0]->real_rows[r];
        unsigned char* green = image->image_ptr[1]->real_rows[r];
        unsigned char* blue = image->image_ptr[2]->real_rows[r];
        for (uint32_t c = 0; c < cols; ++c) {
          red[c] = static_cast<unsigned char>(PPM_GETR(in[c]));
          green[c] = static_cast<unsigned char>(PPM_GETG(in[c]));
          blue[c] = static_cast<unsigned char>(PPM_GETB(in[c]));
        }
      } else {
        unsigned char* out = image->image_ptr[0]->real_rows[r];
        for (uint32_t c = 0; c < cols; ++c) {
          xelval v = PNM_GET1(in[c]);
          out[c] = type == PBM_TYPE ? (v != 0 ? 255 : 0) : static_cast<unsigned char>(v);
        }
      }
    }
  }
  pnm_freearray(raster.pixels, raster.rows);
  return image;
}

void daxotopnm(Image* image, const char* name, FILE* stream, int verbose) {
  pm_init("daxotopnm", 0);
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("daxotopnm", "NULL pointer passed.\n");
    return;
  }
  if (name == nullptr) name = "";
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows;
  const uint32_t cols = band0->cols;
  const int irows = static_cast<int>(rows);
  const int icols = static_cast<int>(cols);

  // Everything below is plain memory so that a jump out of libnetpbm leaves nothing behind.
  struct Arrays {
    unsigned char* scratch = nullptr;
    bit** bits = nullptr;
    gray** grays = nullptr;
    pixel** pixels = nullptr;
  } a;
  const auto release = [&] {
    if (a.bits != nullptr) pbm_freearray(a.bits, irows);
    if (a.grays != nullptr) pgm_freearray(a.grays, irows);
    if (a.pixels != nullptr) ppm_freearray(a.pixels, irows);
    std::free(a.scratch);
    a = Arrays{};
  };

  switch (image->color_space) {
    case BINARY:
    case GRAY_SCALE: {
      const bool bitmap = image->color_space == BINARY;
      if (verbose) announce("daxotopnm", "writing", bitmap ? kPbm : kPgm, rows, cols, name, true);
      a.scratch = static_cast<unsigned char*>(std::malloc(cols + 1u));
      if (a.scratch == nullptr) {
        reportError_DAXO("daxotopnm", "Unable to allocate memory.\n");
        return;
      }
      underNetpbm(
          [&] {
            if (bitmap) a.bits = pbm_allocarray(icols, irows);
            else a.grays = pgm_allocarray(icols, irows);
            for (uint32_t r = 0; r < rows; ++r) {
              const unsigned char* in = byteRow_DAXO(band0, r, a.scratch);
              for (uint32_t c = 0; c < cols; ++c) {
                if (bitmap) a.bits[r][c] = in[c] == 0 ? PBM_BLACK : PBM_WHITE;
                else a.grays[r][c] = in[c];
              }
            }
            if (bitmap) pbm_writepbm(stream, a.bits, icols, irows, 0);
            else pgm_writepgm(stream, a.grays, icols, irows, 255, 0);
          },
          release);
      break;
    }
    case RGB: {
      if (image->bands < 3) {
        reportError_DAXO("daxotopnm", "an RGB image needs 3 bands, this one has %u; nothing written\n",
                         image->bands);
        return;
      }
      if (verbose) announce("daxotopnm", "writing", kPpm, rows, cols, name, true);
      a.scratch = static_cast<unsigned char*>(std::malloc(3u * cols + 1u));
      if (a.scratch == nullptr) {
        reportError_DAXO("daxotopnm", "Unable to allocate memory.\n");
        return;
      }
      underNetpbm(
          [&] {
            a.pixels = ppm_allocarray(icols, irows);
            for (uint32_t r = 0; r < rows; ++r) {
              const unsigned char* red = byteRow_DAXO(image->image_ptr[0], r, a.scratch);
              const unsigned char* green = byteRow_DAXO(image->image_ptr[1], r, a.scratch + cols);
              const unsigned char* blue = byteRow_DAXO(image->image_ptr[2], r, a.scratch + 2 * cols);
              for (uint32_t c = 0; c < cols; ++c) PPM_ASSIGN(a.pixels[r][c], red[c], green[c], blue[c]);
            }
            ppm_writeppm(stream, a.pixels, icols, irows, 255, 0);
          },
          release);
      break;
    }
    default:
      reportMsg_DAXO("daxotopnm", "You've done it now!\n");
      return;
  }
  release();
}
