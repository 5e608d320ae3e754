// PBM, PGM and PPM files, plain and raw, read and written through libnetpbm. Band value 0 is
// black and any other value white in bitmaps, in both directions; samples are never rescaled.
// libnetpbm's fatal errors end the program through exit_DAXO, which first releases what this
// file holds (its rows, the image being built).
#include "formats/pnm.h"

#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/formats.h"
#include "formats/setup.h"
#include "toolkit/cleanup.h"
#include "toolkit/format_module.h"
#include "toolkit/limits.h"
#include "toolkit/netpbm.h"

#include <pnm.h>

// Exported by libnetpbm, missing from its public headers.
extern "C" {
void pbm_readpbminitrest(FILE* file, int* colsP, int* rowsP);
void pgm_readpgminitrest(FILE* file, int* colsP, int* rowsP, gray* maxvalP);
void ppm_readppminitrest(FILE* file, int* colsP, int* rowsP, pixval* maxvalP);
}

namespace {

using daxo::CleanupGuard;
using daxo::underNetpbm;

struct Header {
  int cols = 0;
  int rows = 0;
  gray maxval = 0;
  int format = 0;  // libnetpbm format code: the magic number of the file
};

// Smallest number of raster bytes a file of this header can hold: exact for raw files, one
// character per sample for plain ones.
uint64_t rasterBytes(const Header& h) {
  const auto rows = static_cast<uint64_t>(h.rows);
  const auto cols = static_cast<uint64_t>(h.cols);
  switch (h.format) {
    case RPBM_FORMAT: return rows * ((cols + 7) / 8);
    case RPPM_FORMAT:
    case PPM_FORMAT: return rows * cols * 3;
    default: return rows * cols;
  }
}

// Called under the jump buffer: malformed headers end the program.
void readHeader(const char* name, FILE* stream, int magic, Header* h) {
  h->format = stream == stdin ? magic : pm_readmagicnumber(stream);
  switch (PNM_FORMAT_TYPE(h->format)) {
    case PPM_TYPE: ppm_readppminitrest(stream, &h->cols, &h->rows, &h->maxval); break;
    case PGM_TYPE: pgm_readpgminitrest(stream, &h->cols, &h->rows, &h->maxval); break;
    case PBM_TYPE:
      pbm_readpbminitrest(stream, &h->cols, &h->rows);
      h->maxval = 1;
      break;
    default:
      pm_error("bad magic number 0x%04x in '%s': not a PBM, PGM or PPM file (P1 to P6 expected)",
               static_cast<unsigned>(h->format), name);
  }
  if (h->maxval > 255)
    pm_error("maxval %u of '%s' is above 255: samples must fit in one byte", h->maxval, name);
  if (h->cols <= 0 || h->rows <= 0) pm_error("'%s' has no pixels (%d columns, %d rows)", name, h->cols, h->rows);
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

const Kind& kindOf(int netpbmFormat) {
  const int type = PNM_FORMAT_TYPE(netpbmFormat);
  return type == PPM_TYPE ? kPpm : type == PGM_TYPE ? kPgm : kPbm;
}

void announce(const char* routine, const char* verb, const Kind& kind, uint32_t rows, uint32_t cols,
              const char* name, bool writing) {
  reportMsg_DAXO(routine, "%s %dx%d %s - %s.\n", verb, static_cast<int>(rows), static_cast<int>(cols),
                 kind.title, name);
  reportMsg_DAXO(routine, "%s", kind.bits);
  reportMsg_DAXO(routine, "%s", writing ? kind.samplesOut : kind.samples);
}

// Where the rows go while they are read: straight into the image when the file is known to
// hold all of them, otherwise into a buffer that grows with the rows that actually arrive (a
// pipe may end long before the size its header announces).
struct RowStore {
  const Kind* kind = nullptr;
  uint32_t rows = 0;
  uint32_t cols = 0;
  Image* image = nullptr;           // allocated up front, or at the end from pending
  unsigned char* pending = nullptr;  // rows read so far, bands interleaved
  size_t pendingCapacity = 0;
  size_t pendingSize = 0;
  xel* row = nullptr;                // the row libnetpbm decodes into
  unsigned char* bytes = nullptr;    // or the row of a raw graymap or pixmap, as it is in the file

  void release() {
    if (row != nullptr) pnm_freerow(row);
    row = nullptr;
    std::free(bytes);
    bytes = nullptr;
    std::free(pending);
    pending = nullptr;
    if (image != nullptr) delete_Image(image);
    image = nullptr;
  }

  // Called under the jump buffer: the growth fails the way libnetpbm's own allocations do.
  unsigned char* pendingRow() {
    const size_t rowBytes = static_cast<size_t>(cols) * kind->bands;
    if (pendingSize + rowBytes > pendingCapacity) {
      const size_t total = rowBytes * rows;
      size_t capacity = pendingCapacity == 0 ? rowBytes * 64 : pendingCapacity * 2;
      if (capacity > total) capacity = total;
      auto* grown = static_cast<unsigned char*>(std::realloc(pending, capacity));
      if (grown == nullptr) pm_error("out of memory after %zu bytes of raster", pendingSize);
      pending = grown;
      pendingCapacity = capacity;
    }
    unsigned char* out = pending + pendingSize;
    pendingSize += rowBytes;
    return out;
  }

  void store(uint32_t r) {
    const bool bitmap = kind->space == BINARY;
    if (image == nullptr) {
      unsigned char* out = pendingRow();
      if (kind->bands == 3) {
        for (uint32_t c = 0; c < cols; ++c) {
          out[3 * c] = static_cast<unsigned char>(PPM_GETR(row[c]));
          out[3 * c + 1] = static_cast<unsigned char>(PPM_GETG(row[c]));
          out[3 * c + 2] = static_cast<unsigned char>(PPM_GETB(row[c]));
        }
      } else {
        for (uint32_t c = 0; c < cols; ++c) out[c] = sample(PNM_GET1(row[c]), bitmap);
      }
      return;
    }
    if (kind->bands == 3) {
      unsigned char* red = image->image_ptr[0]->real_rows[r];
      unsigned char* green = image->image_ptr[1]->real_rows[r];
      unsigned char* blue = image->image_ptr[2]->real_rows[r];
      for (uint32_t c = 0; c < cols; ++c) {
        red[c] = static_cast<unsigned char>(PPM_GETR(row[c]));
        green[c] = static_cast<unsigned char>(PPM_GETG(row[c]));
        blue[c] = static_cast<unsigned char>(PPM_GETB(row[c]));
      }
    } else {
      unsigned char* out = image->image_ptr[0]->real_rows[r];
      for (uint32_t c = 0; c < cols; ++c) out[c] = sample(PNM_GET1(row[c]), bitmap);
    }
  }

  // Raw graymaps and pixmaps hold their samples as bytes already: a row is read whole and
  // checked against the maxval, as libnetpbm's row reader checks it. Called under the jump buffer.
  void readBytes(FILE* stream, uint32_t r, gray maxval, const char* name) {
    const size_t rowBytes = static_cast<size_t>(cols) * kind->bands;
    if (std::fread(bytes, 1, rowBytes, stream) != rowBytes)
      pm_error("'%s' ends too soon: EOF / read error reading row %u of %u", name, r, rows);
    if (maxval < 255)
      for (size_t i = 0; i < rowBytes; ++i)
        if (bytes[i] > maxval) pm_error("sample value %u of '%s' is greater than maxval (%u)", bytes[i], name, maxval);
    unsigned char* out = image != nullptr ? nullptr : pendingRow();
    if (out != nullptr) {
      std::memcpy(out, bytes, rowBytes);
      return;
    }
    if (kind->bands == 1) {
      std::memcpy(image->image_ptr[0]->real_rows[r], bytes, cols);
      return;
    }
    unsigned char* red = image->image_ptr[0]->real_rows[r];
    unsigned char* green = image->image_ptr[1]->real_rows[r];
    unsigned char* blue = image->image_ptr[2]->real_rows[r];
    for (uint32_t c = 0; c < cols; ++c) {
      red[c] = bytes[3 * c];
      green[c] = bytes[3 * c + 1];
      blue[c] = bytes[3 * c + 2];
    }
  }

  // Moves the buffered rows into a new image; false when it can not be allocated.
  bool settle() {
    if (image != nullptr) return true;
    image = newImage();
    if (image == nullptr) return false;
    const unsigned bands = kind->bands;
    for (unsigned b = 0; b < bands; ++b) {
      unsigned char* out = image->image_ptr[b]->real_rows[0];
      const unsigned char* in = pending + b;
      const size_t count = static_cast<size_t>(rows) * cols;
      for (size_t i = 0; i < count; ++i) out[i] = in[i * bands];
    }
    std::free(pending);
    pending = nullptr;
    return true;
  }

  Image* newImage() const {
    return new_Image(kind->format, kind->space, static_cast<int>(kind->bands), rows, cols, DAXO_BYTE, REAL);
  }

  static unsigned char sample(xelval v, bool bitmap) {
    return bitmap ? (v != 0 ? 255 : 0) : static_cast<unsigned char>(v);
  }
};

}  // namespace

Image* pnmtodaxo(const char* name, FILE* stream, int magic, int) {
  if (name == nullptr) name = "";
  pm_init("pnmtodaxo", 0);
  Header header;
  underNetpbm([&] { readHeader(name, stream, magic, &header); });
  const Kind& kind = kindOf(header.format);
  if (!daxo::checkRaster("pnmtodaxo", name, static_cast<uint64_t>(header.rows), static_cast<uint64_t>(header.cols),
                         kind.bands, 1, nullptr))
    return nullptr;

  RowStore store;
  store.kind = &kind;
  store.rows = static_cast<uint32_t>(header.rows);
  store.cols = static_cast<uint32_t>(header.cols);
  CleanupGuard guard([&store] { store.release(); });
  const long long left = daxo::bytesLeft(stream);
  underNetpbm([&] {
    if (left >= 0 && static_cast<uint64_t>(left) < rasterBytes(header))
      pm_error("'%s' ends too soon: %d rows of %d columns need at least %llu bytes of raster, the file has %lld",
               name, header.rows, header.cols, static_cast<unsigned long long>(rasterBytes(header)), left);
    if (left >= 0) {
      store.image = store.newImage();
      if (store.image == nullptr) return;
    }
    if (header.format == RPGM_FORMAT || header.format == RPPM_FORMAT) {
      store.bytes = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(store.cols) * kind.bands));
      if (store.bytes == nullptr) pm_error("out of memory for a row of %d columns", header.cols);
      for (uint32_t r = 0; r < store.rows; ++r) store.readBytes(stream, r, header.maxval, name);
      return;
    }
    store.row = pnm_allocrow(header.cols);
    for (uint32_t r = 0; r < store.rows; ++r) {
      pnm_readpnmrow(stream, store.row, header.cols, header.maxval, header.format);
      store.store(r);
    }
  });
  if (store.image == nullptr && store.row == nullptr && store.bytes == nullptr) {  // the up-front image could not be allocated
    store.release();
    guard.dismiss();
    return nullptr;
  }
  announce("pnmtodaxo", "loading", kind, store.rows, store.cols, name, false);
  Image* image = store.settle() ? store.image : nullptr;
  store.image = nullptr;
  store.release();
  guard.dismiss();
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

  const Kind* kind = image->color_space == BINARY       ? &kPbm
                     : image->color_space == GRAY_SCALE ? &kPgm
                     : image->color_space == RGB        ? &kPpm
                                                        : nullptr;
  if (kind == nullptr) {
    reportMsg_DAXO("daxotopnm", "You've done it now!\n");
    return;
  }
  if (image->bands < kind->bands) {
    reportError_DAXO("daxotopnm", "an RGB image needs 3 bands, this one has %u; nothing written\n", image->bands);
    return;
  }
  if (verbose) announce("daxotopnm", "writing", *kind, rows, cols, name, true);

  // One row at a time: the written bytes are those of the whole-array writers, without the array.
  struct Rows {
    unsigned char* scratch = nullptr;  // band rows of other types converted to bytes
    bit* bits = nullptr;
    gray* grays = nullptr;
    pixel* pixels = nullptr;
    void release() {
      if (bits != nullptr) pbm_freerow(bits);
      if (grays != nullptr) pgm_freerow(grays);
      if (pixels != nullptr) ppm_freerow(pixels);
      std::free(scratch);
      *this = Rows{};
    }
  } a;
  CleanupGuard guard([&a] { a.release(); });
  a.scratch = static_cast<unsigned char*>(std::malloc(3u * cols + 1u));
  if (a.scratch == nullptr) {
    reportError_DAXO("daxotopnm", "Unable to allocate memory.\n");
    return;
  }
  underNetpbm([&] {
    switch (kind->space) {
      case BINARY:
        a.bits = pbm_allocrow(icols);
        pbm_writepbminit(stream, icols, irows, 0);
        for (uint32_t r = 0; r < rows; ++r) {
          const unsigned char* in = byteRow_DAXO(band0, r, a.scratch);
          for (uint32_t c = 0; c < cols; ++c) a.bits[c] = in[c] == 0 ? PBM_BLACK : PBM_WHITE;
          pbm_writepbmrow(stream, a.bits, icols, 0);
        }
        break;
      case GRAY_SCALE:
        a.grays = pgm_allocrow(icols);
        pgm_writepgminit(stream, icols, irows, 255, 0);
        for (uint32_t r = 0; r < rows; ++r) {
          const unsigned char* in = byteRow_DAXO(band0, r, a.scratch);
          for (uint32_t c = 0; c < cols; ++c) a.grays[c] = in[c];
          pgm_writepgmrow(stream, a.grays, icols, 255, 0);
        }
        break;
      default:
        a.pixels = ppm_allocrow(icols);
        ppm_writeppminit(stream, icols, irows, 255, 0);
        for (uint32_t r = 0; r < rows; ++r) {
          const unsigned char* red = byteRow_DAXO(image->image_ptr[0], r, a.scratch);
          const unsigned char* green = byteRow_DAXO(image->image_ptr[1], r, a.scratch + cols);
          const unsigned char* blue = byteRow_DAXO(image->image_ptr[2], r, a.scratch + 2 * cols);
          for (uint32_t c = 0; c < cols; ++c) PPM_ASSIGN(a.pixels[c], red[c], green[c], blue[c]);
          ppm_writeppmrow(stream, a.pixels, icols, 255, 0);
        }
        break;
    }
  });
  guard.releaseNow();
}

// --- format modules ----------------------------------------------------------------------------

namespace {

using daxo::ReadRequest;
using daxo::WriteRequest;

Image* readPnm(const ReadRequest& r) { return pnmtodaxo(r.name, r.stream, r.magic, r.verbose); }

int writePnm(Image* image, const WriteRequest& r) {
  daxotopnm(image, r.name, r.stream, r.verbose);
  return 1;
}

int setupPnm(Image** image, const WriteRequest& r) { return pnm_setup(image, r.path, r.stream, r.verbose); }

constexpr daxo::FormatModule pnmModule(uint8_t support) {
  return daxo::FormatModule{readPnm, writePnm, setupPnm, support, true, true,
                            daxo::StreamUse::Dispatcher, daxo::StreamUse::Dispatcher, false, nullptr, nullptr};
}

// The codec formats are written as PNM files. The notice goes to the standard output unless the
// picture itself goes there.
void announceTransfer(FILE* stream) {
  FILE* notice = stream == stdout ? stderr : stdout;
  fprintf(notice, "File is transfered to PNM format\n");
  std::fflush(notice);
}

}  // namespace

namespace daxo {
int writeCodecAsPnm(Image* image, const WriteRequest& r) {
  announceTransfer(r.stream);
  return writePnm(image, r);
}
int setupCodecAsPnm(Image** image, const WriteRequest& r) {
  announceTransfer(r.stream);
  return setupPnm(image, r);
}

extern const FormatModule kPbmFormat = pnmModule(1);
extern const FormatModule kPgmFormat = pnmModule(2);
extern const FormatModule kPpmFormat = pnmModule(4);
}  // namespace daxo
