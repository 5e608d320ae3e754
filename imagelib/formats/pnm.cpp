// PBM, PGM and PPM files, plain and raw, read and written through libnetpbm. Band value 0 is
// black and any other value white in bitmaps, in both directions; samples are never rescaled.
// libnetpbm's fatal errors end the program through exit_DAXO, which first releases what this
// file holds (its rows, the image being built).
#include "formats/pnm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/output_name.h"
#include "formats/formats.h"
#include "formats/sample_range.h"
#include "formats/setup.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "core/limits.h"
#include "formats/netpbm.h"
#include "formats/rows.h"
#include "formats/samples.h"
#include "formats/streams.h"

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

// Reads and writes of whole raw rows move about this many bytes per call.
constexpr size_t kReadBlockBytes = size_t{1} << 18;
constexpr size_t kWriteBlockBytes = size_t{1} << 18;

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

unsigned char sampleOf(xelval v, bool bitmap) { return bitmap ? (v != 0 ? 255 : 0) : static_cast<unsigned char>(v); }

// A row libnetpbm decoded, as interleaved bytes.
void xelRowToBytes(const xel* row, uint32_t cols, const Kind& kind, unsigned char* out) {
  if (kind.bands == 3) {
    for (uint32_t c = 0; c < cols; ++c) {
      out[3 * c] = static_cast<unsigned char>(PPM_GETR(row[c]));
      out[3 * c + 1] = static_cast<unsigned char>(PPM_GETG(row[c]));
      out[3 * c + 2] = static_cast<unsigned char>(PPM_GETB(row[c]));
    }
  } else {
    const bool bitmap = kind.space == BINARY;
    for (uint32_t c = 0; c < cols; ++c) out[c] = sampleOf(PNM_GET1(row[c]), bitmap);
  }
}

// Reads count raw rows (rows first .. first + count - 1 of rows) into bytes, checked against the
// maxval as libnetpbm's row reader checks them; the rows that arrived are checked first. Called
// under the jump buffer.
void readRawRows(FILE* stream, unsigned char* bytes, size_t rowBytes, uint32_t first, uint32_t count, uint32_t rows,
                 gray maxval, const char* name) {
  const size_t wanted = rowBytes * count;
  const size_t got = std::fread(bytes, 1, wanted, stream);
  const size_t whole = got / rowBytes * rowBytes;
  if (maxval < 255)
    for (size_t i = 0; i < whole; ++i)
      if (bytes[i] > maxval) pm_error("sample value %u of '%s' is greater than maxval (%u)", bytes[i], name, maxval);
  if (got != wanted)
    pm_error("'%s' ends too soon: EOF / read error reading row %u of %u", name,
             first + static_cast<uint32_t>(got / rowBytes), rows);
}

// Called under the jump buffer: a file known to be shorter than its raster is refused at once.
void checkRasterFits(const Header& header, long long left, const char* name) {
  if (left >= 0 && static_cast<uint64_t>(left) < rasterBytes(header))
    pm_error("'%s' ends too soon: %d rows of %d columns need at least %llu bytes of raster, the file has %lld", name,
             header.rows, header.cols, static_cast<unsigned long long>(rasterBytes(header)), left);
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
      xelRowToBytes(row, cols, *kind, pendingRow());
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

  // Raw graymaps and pixmaps hold their samples as bytes already: rows are read whole, several
  // at a time into `bytes`, and checked against the maxval as libnetpbm's row reader checks
  // them. Rows go into the bands when the image exists, else one by one to the pending buffer.
  // Called under the jump buffer.
  void readBytes(FILE* stream, uint32_t first, uint32_t count, gray maxval, const char* name) {
    const size_t rowBytes = static_cast<size_t>(cols) * kind->bands;
    readRawRows(stream, bytes, rowBytes, first, count, rows, maxval, name);
    if (image == nullptr) {
      for (uint32_t r = 0; r < count; ++r) std::memcpy(pendingRow(), bytes + r * rowBytes, rowBytes);
      return;
    }
    unsigned char* bandRows[3];
    for (unsigned b = 0; b < kind->bands; ++b) bandRows[b] = image->image_ptr[b]->real_rows[first];
    daxo::splitSamples(bytes, static_cast<size_t>(count) * cols, kind->bands, bandRows);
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

  static unsigned char sample(xelval v, bool bitmap) { return sampleOf(v, bitmap); }
};

// Writes a PNM file a row at a time: the header first, then raw rows of maxval 255 (gathered
// into blocks and written as they are), or bitmap rows through libnetpbm. libnetpbm's errors
// end the program.
class PnmRowSink : public daxo::RowSink {
 public:
  PnmRowSink(const Kind& kind, uint32_t rows, uint32_t cols, FILE* out)
      : kind_(kind), rows_(rows), cols_(cols), out_(out) {}
  ~PnmRowSink() override { release(); }


  // Writes the header; false when the buffers can not be had.
  bool start() {
    const int icols = static_cast<int>(cols_), irows = static_cast<int>(rows_);
    if (kind_.space != BINARY) {
      const size_t rowBytes = size_t{cols_} * kind_.bands;
      blockRows_ = static_cast<uint32_t>(std::min<size_t>(rows_, std::max<size_t>(1, kWriteBlockBytes / rowBytes)));
      block_ = static_cast<unsigned char*>(std::malloc(rowBytes * blockRows_));
      if (block_ == nullptr) return false;
    }
    underNetpbm([&] {
      if (kind_.space == BINARY) {
        bits_ = pbm_allocrow(icols);
        pbm_writepbminit(out_, icols, irows, 0);
      } else if (kind_.space == GRAY_SCALE) {
        pgm_writepgminit(out_, icols, irows, 255, 0);
      } else {
        ppm_writeppminit(out_, icols, irows, 255, 0);
      }
    });
    return true;
  }

  bool write(const unsigned char* row) override {
    if (kind_.space == BINARY) {
      for (uint32_t c = 0; c < cols_; ++c) bits_[c] = row[c] == 0 ? PBM_BLACK : PBM_WHITE;
      underNetpbm([&] { pbm_writepbmrow(out_, bits_, static_cast<int>(cols_), 0); });
      return true;
    }
    const size_t rowBytes = size_t{cols_} * kind_.bands;
    std::memcpy(block_ + size_t{pending_} * rowBytes, row, rowBytes);
    if (++pending_ == blockRows_) flushBlock();
    return true;
  }

  // Writes the rows gathered so far.
  void flushBlock() {
    if (pending_ == 0) return;
    const size_t wanted = size_t{cols_} * kind_.bands * pending_;
    pending_ = 0;
    underNetpbm([&] {
      const size_t written = std::fwrite(block_, 1, wanted, out_);
      if (written != wanted) pm_error("Error writing row.  Short write of %zu bytes instead of %zu", written, wanted);
    });
  }

  bool finish() override {
    flushBlock();
    if (std::fflush(out_) == 0 && !std::ferror(out_)) return true;
    reportError_DAXO("daxotopnm", "writing the picture failed: %s\n", std::strerror(errno));
    return false;
  }

  void release() override {
    if (bits_ != nullptr) pbm_freerow(bits_);
    bits_ = nullptr;
    std::free(block_);
    block_ = nullptr;
  }

 private:
  const Kind& kind_;
  uint32_t rows_, cols_;
  FILE* out_;
  bit* bits_ = nullptr;
  unsigned char* block_ = nullptr;
  uint32_t blockRows_ = 0;
  uint32_t pending_ = 0;
};

// Reads a PNM file a row at a time, as pnmtodaxo reads it.
class PnmRowSource : public daxo::RowSource {
 public:
  PnmRowSource(const Header& header, const Kind& kind, FILE* in, const char* name)
      : header_(header), kind_(kind), in_(in), name_(name) {
    shape_.rows = static_cast<uint32_t>(header.rows);
    shape_.cols = static_cast<uint32_t>(header.cols);
    shape_.bands = kind.bands;
    shape_.space = kind.space;
    shape_.format = kind.format;
    shape_.maxval = kind.space == BINARY ? 255 : static_cast<int>(header.maxval);
  }
  ~PnmRowSource() override { release(); }
  void release() override {
    if (row_ != nullptr) pnm_freerow(row_);
    row_ = nullptr;
  }

  bool read(unsigned char* out) override {
    underNetpbm([&] {
      if (header_.format == RPGM_FORMAT || header_.format == RPPM_FORMAT) {
        readRawRows(in_, out, shape_.rowBytes(), next_, 1, shape_.rows, header_.maxval, name_);
      } else {
        if (row_ == nullptr) row_ = pnm_allocrow(header_.cols);
        pnm_readpnmrow(in_, row_, header_.cols, header_.maxval, header_.format);
        xelRowToBytes(row_, shape_.cols, kind_, out);
      }
    });
    ++next_;
    return true;
  }

 private:
  Header header_;
  const Kind& kind_;
  FILE* in_;
  const char* name_;
  xel* row_ = nullptr;
  uint32_t next_ = 0;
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
    checkRasterFits(header, left, name);
    if (left >= 0) {
      store.image = store.newImage();
      if (store.image == nullptr) return;
    }
    if (header.format == RPGM_FORMAT || header.format == RPPM_FORMAT) {
      // A file known to hold the raster is read in blocks of rows (few read calls); a pipe a row
      // at a time, so that a short one is refused at the row where it ends.
      const size_t rowBytes = static_cast<size_t>(store.cols) * kind.bands;
      const uint32_t block = left >= 0 ? static_cast<uint32_t>(std::max<size_t>(1, kReadBlockBytes / rowBytes)) : 1;
      store.bytes = static_cast<unsigned char*>(std::malloc(rowBytes * std::min(block, store.rows)));
      if (store.bytes == nullptr) pm_error("out of memory for a row of %d columns", header.cols);
      for (uint32_t r = 0; r < store.rows; r += block) store.readBytes(stream, r, std::min(block, store.rows - r), header.maxval, name);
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
  // Bitmaps are read as 0 and 255; graymaps and pixmaps keep the values below their maxval.
  if (image != nullptr) noteSampleMax_DAXO(image, kind.space == BINARY ? 255 : static_cast<int>(header.maxval));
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

  // Row by row through the row sink, without a whole-picture array.
  PnmRowSink sink(*kind, rows, cols, stream);
  unsigned char* scratch = static_cast<unsigned char*>(std::malloc(3u * cols + 1u));
  unsigned char* joined = static_cast<unsigned char*>(std::malloc(size_t{cols} * kind->bands));
  CleanupGuard guard([&] {
    sink.release();
    std::free(scratch);
    std::free(joined);
    scratch = joined = nullptr;
  });
  if (scratch == nullptr || joined == nullptr || !sink.start()) {
    reportError_DAXO("daxotopnm", "Unable to allocate memory.\n");
    guard.releaseNow();
    return;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    const unsigned char* bandRows[3];
    for (unsigned b = 0; b < kind->bands; ++b)
      bandRows[b] = byteRow_DAXO(image->image_ptr[b], r, scratch + b * size_t{cols});
    if (kind->bands == 1) {
      sink.write(bandRows[0]);
    } else {
      daxo::joinSamples(bandRows, cols, kind->bands, joined);
      sink.write(joined);
    }
  }
  sink.flushBlock();
  guard.releaseNow();
}

// --- write set-up dialogue -----------------------------------------------------------------------

int pnm_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "pnm_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  const Image* image = *imageP;
  const int original = image->color_space;
  const long offered = original == RGB ? 3 : 2;
  long answer = 0;
  if (!daxo::askInRange(1, offered, &answer, [&] {
        daxo::opening("\n%s: converting from %s %s format to PNM format.\n", prefix, image);
        fprintf(stderr, "%s: available PNM image formats for this type of conversion:\n", prefix);
        fprintf(stderr, "%s: (%d) PBM.\n", prefix, 1);
        fprintf(stderr, "%s: (%d) PGM.\n", prefix, 2);
        if (original == RGB) fprintf(stderr, "%s: (%d) PPM.\n", prefix, 3);
        fprintf(stderr, "%s: convert to which format (1 <-> %d)?", prefix, static_cast<int>(offered));
      }))
    return daxo::endedEarly(prefix);

  const int chosen = static_cast<int>(answer - 1);  // PBM/BINARY, PGM/GRAY_SCALE, PPM/RGB
  daxo::record(*imageP, chosen, chosen);
  if (!daxo::convertColours(imageP, original, chosen)) return 0;
  // The converters decide their own records; what is written follows the answer.
  daxo::record(*imageP, chosen, chosen);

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
    reportError_DAXO(prefix, "could not open file %s for \t\twriting.\n", outputName_DAXO(newPath));
    std::free(newPath);
    return 0;
  }
  // The writer may end the program; the file and the name must not outlive it.
  daxo::CleanupGuard guard([&] {
    daxo::finishStream(output);
    std::free(newPath);
  });
  daxotopnm(*imageP, outputName_DAXO(newPath), output, verbose);  // named as the caller names it
  const bool written = std::fflush(output) == 0 && !std::ferror(output);
  if (!written) reportError_DAXO(prefix, "writing %s failed; the image was not written.\n", outputName_DAXO(newPath));
  guard.releaseNow();
  return written ? 1 : 0;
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

daxo::RowSource* openPnmRows(const ReadRequest& r) {
  pm_init("pnmtodaxo", 0);
  Header header;
  const long long left = daxo::bytesLeft(r.stream);
  underNetpbm([&] {
    readHeader(r.name, r.stream, r.magic, &header);
    checkRasterFits(header, left, r.name);
  });
  const Kind& kind = kindOf(header.format);
  if (r.verbose) announce("pnmtodaxo", "loading", kind, static_cast<uint32_t>(header.rows),
                          static_cast<uint32_t>(header.cols), r.name, false);
  auto* source = new PnmRowSource(header, kind, r.stream, r.name);
  source->onHeap = true;
  return source;
}

// The writer writes what the picture's colour space says, whichever of the three was asked.
bool takesPnmRows(const daxo::RowShape& shape) {
  return shape.space == BINARY || shape.space == GRAY_SCALE || (shape.space == RGB && shape.bands == 3);
}

daxo::RowSink* createPnmRows(const daxo::RowShape& shape, const WriteRequest& r, int) {
  pm_init("daxotopnm", 0);
  const Kind& kind = shape.space == BINARY ? kPbm : shape.space == GRAY_SCALE ? kPgm : kPpm;
  if (r.verbose) announce("daxotopnm", "writing", kind, shape.rows, shape.cols, r.name, true);
  auto* sink = new PnmRowSink(kind, shape.rows, shape.cols, r.stream);
  sink->onHeap = true;
  if (!sink->start()) {
    reportError_DAXO("daxotopnm", "Unable to allocate memory.\n");
    delete sink;
    return nullptr;
  }
  return sink;
}

// The codec formats are written as PNM files. The notice goes to the standard output unless the
// picture itself goes there.
void announceTransfer(FILE* stream) {
  FILE* notice = stream == stdout ? stderr : stdout;
  if (noticesOn_DAXO()) fprintf(notice, "File is transfered to PNM format\n");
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

namespace {
// Plain and raw kinds of each; the standard input is told by the same two bytes.
constexpr MagicRule kPbmMagic[] = {{.order = 1, .lead = "P1"}, {.order = 1, .lead = "P4"}};
constexpr MagicRule kPgmMagic[] = {{.order = 2, .lead = "P2"}, {.order = 2, .lead = "P5"}};
constexpr MagicRule kPpmMagic[] = {{.order = 3, .lead = "P3"}, {.order = 3, .lead = "P6"}};
constexpr MagicRule kPbmStreamMagic[] = {{.order = 9, .lead = "P1"}, {.order = 9, .lead = "P4"}};
constexpr MagicRule kPgmStreamMagic[] = {{.order = 8, .lead = "P2"}, {.order = 8, .lead = "P5"}};
constexpr MagicRule kPpmStreamMagic[] = {{.order = 7, .lead = "P3"}, {.order = 7, .lead = "P6"}};
constexpr const char* kPbmAliases[] = {"pbm"};
constexpr const char* kPgmAliases[] = {"pgm"};
constexpr const char* kPpmAliases[] = {"ppm"};
}  // namespace

extern const FormatModule kPbmFormat{.name = "PBM", .magic = kPbmMagic, .streamMagic = kPbmStreamMagic,
                                     .aliases = kPbmAliases, .read = readPnm, .write = writePnm,
                                     .setup = setupPnm, .openRows = openPnmRows, .takesRows = takesPnmRows,
                                     .createRows = createPnmRows, .support = 1};
extern const FormatModule kPgmFormat{.name = "PGM", .magic = kPgmMagic, .streamMagic = kPgmStreamMagic,
                                     .aliases = kPgmAliases, .read = readPnm, .write = writePnm,
                                     .setup = setupPnm, .openRows = openPnmRows, .takesRows = takesPnmRows,
                                     .createRows = createPnmRows, .support = 2};
extern const FormatModule kPpmFormat{.name = "PPM", .magic = kPpmMagic, .streamMagic = kPpmStreamMagic,
                                     .aliases = kPpmAliases, .read = readPnm, .write = writePnm,
                                     .setup = setupPnm, .openRows = openPnmRows, .takesRows = takesPnmRows,
                                     .createRows = createPnmRows, .support = 4};
}  // namespace daxo
