// Sun rasterfiles, read and written through an in-memory raster (the pixrect). The header is
// eight big-endian 32-bit numbers; rows are padded to 16 bits; byte encoding replaces runs of
// equal bytes by 0x80, count - 1, byte. libnetpbm's fatal errors end the program through
// exit_DAXO, which first releases what this file holds.
#include "formats/ras.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/formats.h"
#include "toolkit/byteorder.h"
#include "toolkit/cleanup.h"
#include "toolkit/format_module.h"
#include "toolkit/setup_modules.h"
#include "toolkit/limits.h"
#include "toolkit/netpbm.h"

#include <ppm.h>  // also declares the colour histogram

namespace {

using daxo::CleanupGuard;
using daxo::underNetpbm;

// The largest colour map any pixel can index: 256 entries of red, green and blue.
constexpr long kFullMapBytes = 3 * 256;

// Ends the program for the types neither direction handles.
void refuseType(long type) {
  switch (type) {
    case RT_STANDARD:
    case RT_BYTE_ENCODED:
    case RT_FORMAT_RGB: return;
    case RT_OLD: pm_error("old rasterfile type is not supported"); return;
    case RT_FORMAT_TIFF: pm_error("tiff rasterfile type is not supported"); return;
    case RT_FORMAT_IFF: pm_error("iff rasterfile type is not supported"); return;
    case RT_EXPERIMENTAL: pm_error("experimental rasterfile type is not supported"); return;
    default: pm_error("unknown rasterfile type"); return;
  }
}

bool isGray(const RasterColormap& map) {
  for (int i = 0; i < map.entries; ++i)
    if (map.red[i] != map.green[i] || map.green[i] != map.blue[i]) return false;
  return true;
}

// Decodes byte-encoded data from the stream into the pixrect, reading at most length bytes and
// stopping when the pixrect is full. A run longer than the room left is cut there; a marker as
// the last byte of the data is a plain 0x80, a count with no value after it is dropped, and what
// the data does not reach stays 0. False when the stream ends first.
bool decodeRuns(FILE* stream, uint64_t length, Pixrect* pixrect) {
  const size_t total = static_cast<size_t>(pixrect->linebytes) * static_cast<size_t>(pixrect->height);
  unsigned char* data = pixrect->data;
  size_t out = 0;
  auto next = [&](int* byte) {
    if (length == 0) return false;
    --length;
    *byte = std::getc(stream);
    return *byte != EOF;
  };
  while (out < total && length > 0) {
    int byte, count, value;
    if (!next(&byte)) return false;
    // A marker that is the last byte of the data stands for itself.
    if (byte != 0x80 || length == 0) {
      data[out++] = static_cast<unsigned char>(byte);
      continue;
    }
    if (!next(&count)) return false;
    if (count == 0) {
      data[out++] = 0x80;
      continue;
    }
    if (length == 0) break;
    if (!next(&value)) return false;
    size_t run = static_cast<size_t>(count) + 1;
    if (run > total - out) run = total - out;
    std::memset(data + out, value, run);
    out += run;
  }
  return true;
}

// Appends a run of count (1 to 256) bytes of value in the encoded form.
size_t encodeRun(unsigned char value, size_t count, unsigned char* out) {
  if (count == 1 && value == 0x80) {
    out[0] = 0x80;
    out[1] = 0x00;
    return 2;
  }
  if (count > 2 || value == 0x80) {
    out[0] = 0x80;
    out[1] = static_cast<unsigned char>(count - 1);
    out[2] = value;
    return 3;
  }
  for (size_t i = 0; i < count; ++i) out[i] = value;
  return count;
}

// Encodes size bytes into out, which holds size + size / 2 + 2 bytes (a lone 0x80 takes two
// bytes, and is followed or preceded by another byte that takes one); returns the encoded size.
size_t encodeRuns(const unsigned char* in, size_t size, unsigned char* out) {
  size_t written = 0;
  for (size_t i = 0; i < size;) {
    size_t run = 1;
    while (i + run < size && run < 256 && in[i + run] == in[i]) ++run;
    written += encodeRun(in[i], run, out + written);
    i += run;
  }
  return written;
}

// How the rows of a file become bands.
enum class Kind { Binary, Gray, MappedRgb, Rgb };

struct ReadState {
  Pixrect* pixrect = nullptr;
  Image* image = nullptr;
  void release() {
    delete_Pixrect(pixrect);
    pixrect = nullptr;
    if (image != nullptr) delete_Image(image);
    image = nullptr;
  }
};

// Under the jump buffer: the image kind of a header and its map, or the end of the program.
Kind kindOf(const RasterHeader& h, const RasterColormap& map, bool gray) {
  const bool hasMap = h.maptype != RMT_NONE || h.maplength != 0;
  switch (h.depth) {
    case 1:
      if (!hasMap) return Kind::Binary;
      if (h.maptype != RMT_EQUAL_RGB || h.maplength != 6)
        pm_error("this depth-1 rasterfile has a non-standard colormap - type %ld length %ld", h.maptype, h.maplength);
      return gray ? Kind::Gray : Kind::MappedRgb;
    case 8:
      if (!hasMap || gray) return Kind::Gray;
      if (h.maptype != RMT_EQUAL_RGB)
        pm_error("this depth-8 rasterfile has a non-standard colormap - type %ld length %ld", h.maptype, h.maplength);
      return Kind::MappedRgb;
    case 24:
    case 32:
      if (hasMap && h.maptype != RMT_RAW && h.maplength != kFullMapBytes)
        pm_error("this depth-%ld rasterfile has a non-standard colormap - type %ld length %ld", h.depth, h.maptype,
                 h.maplength);
      return map.entries == 256 && h.maplength == kFullMapBytes ? Kind::MappedRgb : Kind::Rgb;
    default:
      pm_error("invalid depth: %ld.  Can only handle depth 1, 8, 24, or 32.", h.depth);
      return Kind::Rgb;
  }
}

void announceRead(Kind kind, const RasterHeader& h, const char* name) {
  pm_message("loading %dx%d Sun Raster file image data - %s.", static_cast<int>(h.height), static_cast<int>(h.width),
             name);
  switch (kind) {
    case Kind::Binary:
      pm_message("1 bit per sample - BINARY.");
      pm_message("1 sample per pixel.\n");
      break;
    case Kind::Gray:
      pm_message("8 bits per sample - GRAYSCALE.");
      pm_message("1 sample per pixel.\n");
      break;
    case Kind::MappedRgb:
      pm_message("8 bits per sample - RGB COLORMAPPED.");
      pm_message("1 sample per pixel (colormapped to 3).\n");
      break;
    case Kind::Rgb:
      pm_message("8 bits per sample - RGB.");
      pm_message("3 samples per pixel.\n");
      break;
  }
}

// Band samples of one pixrect row.
void convertRow(const Pixrect& p, long type, Kind kind, const RasterColormap& map, int row, Image* image) {
  const unsigned char* in = p.data + static_cast<size_t>(row) * static_cast<size_t>(p.linebytes);
  const auto cols = static_cast<uint32_t>(p.width);
  unsigned char* out0 = image->image_ptr[0]->real_rows[row];
  unsigned char* out1 = image->bands == 3 ? image->image_ptr[1]->real_rows[row] : nullptr;
  unsigned char* out2 = image->bands == 3 ? image->image_ptr[2]->real_rows[row] : nullptr;
  auto lookup = [&map](const unsigned char* array, unsigned index) -> unsigned char {
    return static_cast<int>(index) < map.entries ? array[index] : 0;  // beyond the map: black
  };
  for (uint32_t c = 0; c < cols; ++c) {
    if (p.depth == 1 || p.depth == 8) {
      const unsigned index = p.depth == 1 ? (in[c / 8] >> (7 - c % 8)) & 1u : in[c];
      if (kind == Kind::Binary) {
        out0[c] = index != 0 ? 0 : 255;
      } else if (kind == Kind::Gray) {
        out0[c] = map.entries > 0 ? lookup(map.red, index) : static_cast<unsigned char>(index);
      } else {
        out0[c] = lookup(map.red, index);
        out1[c] = lookup(map.green, index);
        out2[c] = lookup(map.blue, index);
      }
      continue;
    }
    const unsigned char* pixel = p.depth == 24 ? in + 3 * static_cast<size_t>(c) : in + 4 * static_cast<size_t>(c) + 1;
    unsigned char red = pixel[2], green = pixel[1], blue = pixel[0];
    if (type == RT_FORMAT_RGB) {
      red = pixel[0];
      blue = pixel[2];
    }
    if (kind == Kind::MappedRgb) {
      red = map.red[red];
      green = map.green[green];
      blue = map.blue[blue];
    }
    out0[c] = red;
    out1[c] = green;
    out2[c] = blue;
  }
}

}  // namespace

uint64_t rasterRowBytes(uint64_t width, uint64_t depth) { return (width * depth + 15) / 16 * 2; }

Pixrect* new_Pixrect(int width, int height, int depth) {
  if (width <= 0 || height <= 0 || depth <= 0) return nullptr;
  const uint64_t linebytes = rasterRowBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(depth));
  uint64_t total = 0;
  if (linebytes > INT_MAX || !daxo::multiplyChecked(linebytes, static_cast<uint64_t>(height), &total) || total > SIZE_MAX)
    return nullptr;
  auto* pixrect = static_cast<Pixrect*>(std::malloc(sizeof(Pixrect)));
  auto* data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(total), 1));
  if (pixrect == nullptr || data == nullptr) {
    std::free(pixrect);
    std::free(data);
    return nullptr;
  }
  *pixrect = Pixrect{width, height, depth, static_cast<int>(linebytes), data};
  return pixrect;
}

void delete_Pixrect(Pixrect* pixrect) {
  if (pixrect == nullptr) return;
  std::free(pixrect->data);
  std::free(pixrect);
}

int readHeader_Raster(FILE* stream, RasterHeader* header, bool magicConsumed) {
  daxo::StreamReader in(stream);
  // Fields are signed: a width of 0x80000000 or more is a negative, invalid width.
  auto field = [&in] { return static_cast<long>(static_cast<int32_t>(in.be32())); };
  header->magic = magicConsumed ? static_cast<long>(static_cast<int32_t>(kRasterMagic)) : field();
  header->width = field();
  header->height = field();
  header->depth = field();
  header->length = field();
  header->type = field();
  header->maptype = field();
  header->maplength = field();
  if (!in.ok() || static_cast<uint32_t>(header->magic) != kRasterMagic) return -1;
  return 0;
}

int readColormap_Raster(FILE* stream, const RasterHeader* header, RasterColormap* map) {
  const long length = header->maplength;
  if (length < 0) return -1;
  daxo::StreamReader in(stream);
  if (map == nullptr || header->maptype == RMT_NONE) return in.skip(static_cast<uint64_t>(length)) ? 0 : -1;
  std::memset(map, 0, sizeof *map);
  map->type = header->maptype;
  map->length = length;
  // Each array holds a third of the map; entries past 256 can not be indexed and are skipped.
  const long perArray = length / 3;
  const long kept = perArray < 256 ? perArray : 256;
  map->entries = static_cast<int>(kept);
  for (unsigned char* array : {map->red, map->green, map->blue}) {
    in.bytes(array, static_cast<size_t>(kept));
    in.skip(static_cast<uint64_t>(perArray - kept));
  }
  in.skip(static_cast<uint64_t>(length - 3 * perArray));
  return in.ok() ? 0 : -1;
}

Pixrect* readImage_Raster(FILE* stream, const RasterHeader* header) {
  refuseType(header->type);
  if (header->width > INT_MAX || header->height > INT_MAX) return nullptr;
  Pixrect* pixrect = new_Pixrect(static_cast<int>(header->width), static_cast<int>(header->height),
                                 static_cast<int>(header->depth));
  if (pixrect == nullptr) return nullptr;
  bool complete;
  if (header->type == RT_BYTE_ENCODED) {
    complete = decodeRuns(stream, static_cast<uint32_t>(header->length), pixrect);
  } else {
    const size_t total = static_cast<size_t>(pixrect->linebytes) * static_cast<size_t>(pixrect->height);
    complete = std::fread(pixrect->data, 1, total, stream) == total;
  }
  if (!complete) {
    delete_Pixrect(pixrect);
    return nullptr;
  }
  return pixrect;
}

int dump_Raster(const Pixrect* pixrect, FILE* stream, const RasterColormap* map, long type) {
  refuseType(type);
  const size_t size = static_cast<size_t>(pixrect->linebytes) * static_cast<size_t>(pixrect->height);
  const unsigned char* data = pixrect->data;
  unsigned char* encoded = nullptr;
  size_t length = size;
  if (type == RT_BYTE_ENCODED) {
    encoded = static_cast<unsigned char*>(std::malloc(size + size / 2 + 2));
    if (encoded == nullptr) return -1;
    length = encodeRuns(data, size, encoded);
    data = encoded;
  }
  const int entries = map != nullptr ? map->entries : 0;
  daxo::StreamWriter out(stream);
  out.be32(kRasterMagic);
  out.be32(static_cast<uint32_t>(pixrect->width));
  out.be32(static_cast<uint32_t>(pixrect->height));
  out.be32(static_cast<uint32_t>(pixrect->depth));
  out.be32(static_cast<uint32_t>(length));
  out.be32(static_cast<uint32_t>(type));
  out.be32(map == nullptr ? RMT_NONE : map->type == RMT_RAW ? RMT_RAW : RMT_EQUAL_RGB);
  out.be32(static_cast<uint32_t>(3 * entries));
  if (map != nullptr) {
    out.bytes(map->red, static_cast<size_t>(entries));
    out.bytes(map->green, static_cast<size_t>(entries));
    out.bytes(map->blue, static_cast<size_t>(entries));
  }
  out.bytes(data, length);
  std::free(encoded);
  return out.ok() ? 0 : -1;
}

Image* rastodaxo(const char* name, FILE* stream, int) {
  if (name == nullptr) name = "";
  pm_init("rastodaxo", 0);
  pm_setMessage(1, nullptr);  // pm_init leaves libnetpbm's messages off
  ReadState state;
  CleanupGuard guard([&state] { state.release(); });
  Image* result = nullptr;
  underNetpbm([&] {
    RasterHeader h{};
    if (readHeader_Raster(stream, &h, stream == stdin) != 0) pm_error("unable to read in rasterfile header");
    if (h.width <= 0) pm_error("invalid cols: %d", static_cast<int>(h.width));
    if (h.height <= 0) pm_error("invalid rows: %d", static_cast<int>(h.height));

    RasterColormap map{};
    bool gray = true;
    if (h.maplength != 0) {
      pm_message("reading Sun Raster colormap.");
      if (h.maptype != RMT_NONE && h.maptype != RMT_EQUAL_RGB && h.maptype != RMT_RAW)
        pm_error("unknown colormap type");
      if (h.maplength < 0 || !daxo::fileHolds("rastodaxo", name, stream, static_cast<uint64_t>(h.maplength)) ||
          readColormap_Raster(stream, &h, &map) != 0)
        pm_error("unable to skip colormap data");
      gray = isGray(map);
      if (!gray) pm_message("%d colors found.", static_cast<int>(h.maplength / 3));
    }
    const Kind kind = kindOf(h, map, gray);
    const unsigned bands = kind == Kind::Binary || kind == Kind::Gray ? 1 : 3;
    if (!daxo::checkRaster("rastodaxo", name, static_cast<uint64_t>(h.height), static_cast<uint64_t>(h.width), bands,
                           1, nullptr))
      return;
    // Unencoded rows can be compared with the file before anything is allocated for them.
    if (h.type == RT_STANDARD || h.type == RT_FORMAT_RGB) {
      const uint64_t needed = rasterRowBytes(static_cast<uint64_t>(h.width), static_cast<uint64_t>(h.depth)) *
                              static_cast<uint64_t>(h.height);
      if (!daxo::fileHolds("rastodaxo", name, stream, needed))
        pm_error("unable to read in the image from the rasterfile");
    }
    state.pixrect = readImage_Raster(stream, &h);
    if (state.pixrect == nullptr) pm_error("unable to read in the image from the rasterfile");

    announceRead(kind, h, name);
    const ColorSpace space = kind == Kind::Binary ? BINARY : kind == Kind::Gray ? GRAY_SCALE : RGB;
    state.image = new_Image(RAS, space, static_cast<int>(bands), static_cast<uint32_t>(h.height),
                            static_cast<uint32_t>(h.width), DAXO_BYTE, REAL);
    if (state.image == nullptr) pm_error("couldn't alloc Image structure");
    for (int r = 0; r < h.height; ++r) convertRow(*state.pixrect, h.type, kind, map, r, state.image);
    result = state.image;
    state.image = nullptr;
  });
  state.release();
  guard.dismiss();
  return result;
}

void daxotoras(Image* image, const char* name, FILE* stream, int type, int) {
  const char* routine = "daxotoras";
  pm_init(routine, 0);
  pm_setMessage(1, nullptr);
  if (name == nullptr) name = "";
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO(routine, "NULL pointer passed.\n");
    return;
  }
  reportMsg_DAXO(routine, "opening Sun Raster file %s for output.", name);
  const ColorSpace space = image->color_space;
  if (space != BINARY && space != GRAY_SCALE && space != RGB) {
    reportMsg_DAXO(routine, "Freaked out color space");
    return;
  }
  if (space == RGB && image->bands < 3) {
    reportError_DAXO(routine, "an RGB image needs 3 bands, this one has %u; nothing written\n", image->bands);
    return;
  }
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t rows = band0->rows, cols = band0->cols;
  const int irows = static_cast<int>(rows), icols = static_cast<int>(cols);

  struct Held {
    pixel** pixels = nullptr;
    colorhist_vector histogram = nullptr;
    colorhash_table hash = nullptr;
    Pixrect* pixrect = nullptr;
    unsigned char* scratch = nullptr;
    int rows = 0;
    void release() {
      if (pixels != nullptr) ppm_freearray(pixels, rows);
      if (histogram != nullptr) ppm_freecolorhist(histogram);
      if (hash != nullptr) ppm_freecolorhash(hash);
      delete_Pixrect(pixrect);
      std::free(scratch);
      *this = Held{};
    }
  } held;
  held.rows = irows;
  CleanupGuard guard([&held] { held.release(); });

  underNetpbm([&] {
    held.scratch = static_cast<unsigned char*>(std::malloc(3u * cols + 1u));
    if (held.scratch == nullptr) pm_error("out of memory for a row of %u columns", cols);
    int depth = space == BINARY ? 1 : 8;
    long writtenType = type;
    // The palette of RGB images: white at 0, black at 1, then the other colours.
    struct colorhist_item palette[256];
    int colors = 0;
    RasterColormap map{};
    bool withMap = space == GRAY_SCALE;
    if (space == GRAY_SCALE) {
      map.type = RMT_EQUAL_RGB;
      map.entries = 256;
      for (int i = 0; i < 256; ++i) map.red[i] = map.green[i] = map.blue[i] = static_cast<unsigned char>(i);
    }
    if (space == RGB) {
      held.pixels = ppm_allocarray(icols, irows);
      for (uint32_t r = 0; r < rows; ++r) {
        const unsigned char* red = byteRow_DAXO(image->image_ptr[0], r, held.scratch);
        const unsigned char* green = byteRow_DAXO(image->image_ptr[1], r, held.scratch + cols);
        const unsigned char* blue = byteRow_DAXO(image->image_ptr[2], r, held.scratch + 2 * cols);
        for (uint32_t c = 0; c < cols; ++c) PPM_ASSIGN(held.pixels[r][c], red[c], green[c], blue[c]);
      }
      reportMsg_DAXO(routine, "computing colormap...");
      held.histogram = ppm_computecolorhist(held.pixels, icols, irows, 256, &colors);
      if (held.histogram == nullptr) {
        reportMsg_DAXO(routine, "Too many colors - proceeding to write a 24-bit non-mapped");
        reportMsg_DAXO(routine, "rasterfile.  If you want 8 bits, try quantizing to %d colors.", 256);
        reportMsg_DAXO(routine, "%d colors found", 257);
        depth = 24;
        writtenType = RT_STANDARD;
      } else {
        reportMsg_DAXO(routine, "%d colors found", colors);
        for (int i = 0; i < colors; ++i) palette[i] = held.histogram[i];
        // Moves a colour to position, or inserts it there while the palette has room; the
        // colours in between shift up by one.
        auto force = [&](int position, pixval value) {
          pixel wanted;
          PPM_ASSIGN(wanted, value, value, value);
          int at = 0;
          while (at < colors && !PPM_EQUAL(palette[at].color, wanted)) ++at;
          if (at == colors) {
            if (colors >= 256) return;
            ++colors;
          }
          for (int i = at; i > position; --i) palette[i] = palette[i - 1];
          palette[position].color = wanted;
          palette[position].value = 0;
        };
        force(0, 255);
        force(1, 0);
        depth = colors == 2 ? 1 : 8;
        if (depth == 8) {
          withMap = true;
          map.type = RMT_EQUAL_RGB;
          map.entries = 256;
          for (int i = 0; i < colors; ++i) {
            map.red[i] = static_cast<unsigned char>(PPM_GETR(palette[i].color));
            map.green[i] = static_cast<unsigned char>(PPM_GETG(palette[i].color));
            map.blue[i] = static_cast<unsigned char>(PPM_GETB(palette[i].color));
          }
        }
        held.hash = ppm_colorhisttocolorhash(palette, colors);
      }
    }
    reportMsg_DAXO(routine, "writing %dx%d image data to Sun Raster file.", irows, icols);
    if (space == BINARY) {
      reportMsg_DAXO(routine, "1 bit per sample - BINARY.");
      reportMsg_DAXO(routine, "1 sample per pixel.\n");
    } else if (space == GRAY_SCALE) {
      reportMsg_DAXO(routine, "8 bits per sample - GRAYSCALE.");
      reportMsg_DAXO(routine, "1 sample per pixel.\n");
    } else if (depth == 24) {
      reportMsg_DAXO(routine, "8 bits per sample - RGB.");
      reportMsg_DAXO(routine, "3 samples per pixel.\n");
    } else {
      reportMsg_DAXO(routine, "8 bits per sample - RGB COLORMAPPED.");
      reportMsg_DAXO(routine, "1 sample per pixel (colormaps to 3).\n");
    }

    held.pixrect = new_Pixrect(icols, irows, depth);
    if (held.pixrect == nullptr) pm_error("unable to create new pixrect");
    const auto linebytes = static_cast<size_t>(held.pixrect->linebytes);
    for (uint32_t r = 0; r < rows; ++r) {
      unsigned char* out = held.pixrect->data + r * linebytes;
      if (space != RGB) {
        const unsigned char* in = byteRow_DAXO(band0, r, held.scratch);
        for (uint32_t c = 0; c < cols; ++c) {
          if (space == GRAY_SCALE)
            out[c] = in[c];
          else if (in[c] == 0)
            out[c / 8] = static_cast<unsigned char>(out[c / 8] | 0x80u >> (c % 8));
        }
        continue;
      }
      for (uint32_t c = 0; c < cols; ++c) {
        const pixel p = held.pixels[r][c];
        if (depth == 24) {
          out[3 * c] = static_cast<unsigned char>(PPM_GETB(p));
          out[3 * c + 1] = static_cast<unsigned char>(PPM_GETG(p));
          out[3 * c + 2] = static_cast<unsigned char>(PPM_GETR(p));
          continue;
        }
        const int index = ppm_lookupcolor(held.hash, &p);
        if (index < 0)
          pm_error("color not found?!?  row=%u col=%u  r=%u g=%u b=%u", r, c, PPM_GETR(p), PPM_GETG(p), PPM_GETB(p));
        if (depth == 8)
          out[c] = static_cast<unsigned char>(index);
        else if (index == 1)
          out[c / 8] = static_cast<unsigned char>(out[c / 8] | 0x80u >> (c % 8));
      }
    }
    if (dump_Raster(held.pixrect, stream, withMap ? &map : nullptr, writtenType) != 0)
      pm_error("error writing rasterfile");
  });
  guard.releaseNow();
}

// --- format module -----------------------------------------------------------------------------

namespace {

Image* readRas(const daxo::ReadRequest& r) { return rastodaxo(r.name, r.stream, r.verbose); }

int writeRas(Image* image, const daxo::WriteRequest& r) {
  daxotoras(image, r.name, r.stream, RT_BYTE_ENCODED, r.verbose);
  return 1;
}

}  // namespace

namespace daxo {
extern const FormatModule kRasFormat{readRas, writeRas, rasSetupModule, 7, true, true,
                                     StreamUse::Dispatcher, StreamUse::Dispatcher, false, nullptr, nullptr};
}  // namespace daxo
