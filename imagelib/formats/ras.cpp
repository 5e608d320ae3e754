// Sun rasterfiles, read and written a row at a time between the file and the bands (or an
// in-memory raster, the pixrect). The header is eight big-endian 32-bit numbers; rows are padded
// to 16 bits; byte encoding replaces runs of equal bytes by 0x80, count - 1, byte, and its runs
// go on from one row into the next. libnetpbm's fatal errors end the program through exit_DAXO,
// which first releases what this file holds.
#include "formats/ras.h"
#include "formats/ras_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/formats.h"
#include "core/byteorder.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "formats/setup.h"
#include "core/limits.h"
#include "formats/netpbm.h"
#include "formats/palette.h"
#include "formats/samples.h"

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

// Encoded bytes read from the stream at a time.
constexpr size_t kInputBytes = 64 * 1024;

// The rows of the image data one after the other, read as they are or decoded from byte-encoded
// data. Decoding reads at most length bytes; a run longer than the rows left is cut at the end
// of the last one, a marker as the last byte of the data is a plain 0x80, a count with no value
// after it is dropped, and what the data does not reach is 0. Plain memory: input (kInputBytes,
// for encoded data only) belongs to the caller.
struct RowSource {
  FILE* stream;
  bool encoded;
  uint64_t length;  // encoded bytes not yet taken, read ahead or not
  unsigned char* input;
  size_t at = 0, end = 0;  // the bytes read ahead
  unsigned char runValue = 0;
  size_t runLeft = 0;  // of a run begun in an earlier row

  // The next row of size bytes; false when the stream ends first.
  bool read(unsigned char* row, size_t size) {
    if (!encoded) return std::fread(row, 1, size, stream) == size;
    size_t out = 0;
    while (out < size) {
      if (runLeft > 0) {
        const size_t run = runLeft < size - out ? runLeft : size - out;
        std::memset(row + out, runValue, run);
        out += run;
        runLeft -= run;
        continue;
      }
      if (length == 0) {
        std::memset(row + out, 0, size - out);
        return true;
      }
      if (at == end && !refill()) return false;
      // Plain bytes up to the next marker, copied at once.
      const size_t span = end - at < size - out ? end - at : size - out;
      const auto* marker = static_cast<const unsigned char*>(std::memchr(input + at, 0x80, span));
      const size_t plain = marker != nullptr ? static_cast<size_t>(marker - (input + at)) : span;
      std::memcpy(row + out, input + at, plain);
      at += plain;
      length -= plain;
      out += plain;
      if (marker == nullptr) continue;
      ++at;
      --length;
      // A marker that is the last byte of the data stands for itself.
      if (length == 0) {
        row[out++] = 0x80;
        continue;
      }
      unsigned char count, value;
      if (!next(&count)) return false;
      if (count == 0) {
        row[out++] = 0x80;
        continue;
      }
      if (length == 0) continue;
      if (!next(&value)) return false;
      runValue = value;
      runLeft = size_t{count} + 1;
    }
    return true;
  }

 private:
  bool refill() {
    at = 0;
    end = std::fread(input, 1, length < kInputBytes ? static_cast<size_t>(length) : kInputBytes, stream);
    return end > 0;
  }
  bool next(unsigned char* byte) {
    if (at == end && !refill()) return false;
    *byte = input[at++];
    --length;
    return true;
  }
};

// Appends a run of count (1 to 256) bytes of value in the encoded form.
unsigned char* encodeRun(unsigned char value, size_t count, unsigned char* out) {
  if (count == 1 && value == 0x80) {
    out[0] = 0x80;
    out[1] = 0x00;
    return out + 2;
  }
  if (count > 2 || value == 0x80) {
    out[0] = 0x80;
    out[1] = static_cast<unsigned char>(count - 1);
    out[2] = value;
    return out + 3;
  }
  out[0] = value;
  if (count == 2) out[1] = value;
  return out + count;
}

// True when none of the 8 bytes at p is a marker or equal to the byte after it: each is a run
// of one that stands for itself.
bool plainEight(const unsigned char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  uint64_t here, after;
  std::memcpy(&here, p, 8);
  std::memcpy(&after, p + 1, 8);
  auto hasZeroByte = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  return !hasZeroByte(here ^ after) && !hasZeroByte(here ^ kHighs);
}

// Byte encoding of data given a row at a time: the runs are those of the whole data, each of
// the longest stretch of equal bytes (at most 256) where the one before ended.
class RunEncoder {
 public:
  // Encodes size bytes into out, which holds 2 * size + 3 bytes (each run takes at most two
  // bytes a byte, and the run held back from before at most 3); returns the bytes written. The
  // last run may go on in the next row and is held back.
  size_t add(const unsigned char* in, size_t size, unsigned char* out) {
    unsigned char* end = out;
    size_t i = 0;
    if (count_ != 0) {
      while (i < size && count_ < 256 && in[i] == value_) ++i, ++count_;
      if (i == size) return 0;
      end = encodeRun(value_, count_, end);
      count_ = 0;
    }
    while (i < size) {
      // Stretches of runs of one are copied as they are.
      while (i + 8 < size && plainEight(in + i)) {
        std::memcpy(end, in + i, 8);
        end += 8;
        i += 8;
      }
      const unsigned char value = in[i];
      const size_t most = size - i < 256 ? size : i + 256;
      size_t next = i + 1;
      while (next < most && in[next] == value) ++next;
      if (next == size) {
        value_ = value;
        count_ = next - i;
        break;
      }
      end = encodeRun(value, next - i, end);
      i = next;
    }
    return static_cast<size_t>(end - out);
  }
  // The run held back (at most 3 bytes).
  size_t finish(unsigned char* out) {
    const size_t written = count_ != 0 ? static_cast<size_t>(encodeRun(value_, count_, out) - out) : 0;
    count_ = 0;
    return written;
  }

 private:
  unsigned char value_ = 0;
  size_t count_ = 0;
};

// Bytes of the buffer for one encoded row of rowBytes.
size_t encodedRowBytes(size_t rowBytes) { return 2 * rowBytes + 3; }

// Writes a rasterfile of rows that makeRow(r) gives (rowBytes each, padding included) with an
// equal-RGB or raw map of map's entries, or none. Byte-encoded rows are made twice: first for
// the encoded length the header announces. encoded holds encodedRowBytes(rowBytes) bytes when
// type is byte-encoded. False when a write failed.
template <typename MakeRow>
bool writeRaster(FILE* stream, long width, long height, long depth, long type, const RasterColormap* map,
                 size_t rowBytes, const MakeRow& makeRow, unsigned char* encoded) {
  const bool encode = type == RT_BYTE_ENCODED;
  size_t length = rowBytes * static_cast<size_t>(height);
  if (encode) {
    RunEncoder measure;
    length = 0;
    for (long r = 0; r < height; ++r) length += measure.add(makeRow(r), rowBytes, encoded);
    length += measure.finish(encoded);
  }
  const int entries = map != nullptr ? map->entries : 0;
  daxo::StreamWriter out(stream);
  out.be32(kRasterMagic);
  out.be32(static_cast<uint32_t>(width));
  out.be32(static_cast<uint32_t>(height));
  out.be32(static_cast<uint32_t>(depth));
  out.be32(static_cast<uint32_t>(length));
  out.be32(static_cast<uint32_t>(type));
  out.be32(map == nullptr ? RMT_NONE : map->type == RMT_RAW ? RMT_RAW : RMT_EQUAL_RGB);
  out.be32(static_cast<uint32_t>(3 * entries));
  if (map != nullptr) {
    out.bytes(map->red, static_cast<size_t>(entries));
    out.bytes(map->green, static_cast<size_t>(entries));
    out.bytes(map->blue, static_cast<size_t>(entries));
  }
  RunEncoder encoder;
  for (long r = 0; r < height && out.ok(); ++r) {
    const unsigned char* row = makeRow(r);
    if (encode)
      out.bytes(encoded, encoder.add(row, rowBytes, encoded));
    else
      out.bytes(row, rowBytes);
  }
  if (encode) out.bytes(encoded, encoder.finish(encoded));
  return out.ok();
}

// How the rows of a file become bands.
enum class Kind { Binary, Gray, MappedRgb, Rgb };

struct ReadState {
  Image* image = nullptr;
  unsigned char* row = nullptr;    // a file row, and for depth 32 the padding bytes after it
  unsigned char* input = nullptr;  // encoded bytes read ahead
  void release() {
    if (image != nullptr) delete_Image(image);
    image = nullptr;
    std::free(row);
    row = nullptr;
    std::free(input);
    input = nullptr;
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

// How one file row becomes band samples: for depths 1 and 8 the samples of each index, for 24
// and 32 the band each byte of a pixel goes to.
struct RowLayout {
  int depth;
  Kind kind;
  unsigned char samples[3][256];
  const RasterColormap* map;
  bool rgbOrder;
};

RowLayout layoutOf(const RasterHeader& h, Kind kind, const RasterColormap& map) {
  RowLayout layout{static_cast<int>(h.depth), kind, {}, &map, h.type == RT_FORMAT_RGB};
  const unsigned char* arrays[3] = {map.red, map.green, map.blue};
  for (unsigned index = 0; index < 256; ++index) {
    for (int b = 0; b < 3; ++b) {
      // Indexes beyond the map are black; gray without a map is the index itself.
      unsigned char sample = static_cast<int>(index) < map.entries ? arrays[b][index] : 0;
      if (kind == Kind::Binary) sample = index != 0 ? 0 : 255;
      if (kind == Kind::Gray && map.entries == 0) sample = static_cast<unsigned char>(index);
      layout.samples[b][index] = sample;
    }
  }
  return layout;
}

// Band samples of one file row; padding holds the columns' padding bytes of depth 32.
void convertRow(const unsigned char* in, const RowLayout& layout, uint32_t row, Image* image, unsigned char* padding) {
  const uint32_t cols = image->image_ptr[0]->cols;
  const unsigned bands = image->bands == 3 ? 3 : 1;
  unsigned char* out[3];
  for (unsigned b = 0; b < bands; ++b) out[b] = image->image_ptr[b]->real_rows[row];
  if (layout.depth == 1 || layout.depth == 8) {
    for (unsigned b = 0; b < bands; ++b) {
      const unsigned char* samples = layout.samples[b];
      unsigned char* band = out[b];
      if (layout.depth == 8) {
        for (uint32_t c = 0; c < cols; ++c) band[c] = samples[in[c]];
      } else {
        for (uint32_t c = 0; c < cols; ++c) band[c] = samples[(in[c / 8] >> (7 - c % 8)) & 1u];
      }
    }
    return;
  }
  // Pixels are blue, green, red, or red, green, blue in the RGB-ordered type; depth 32 puts a
  // padding byte before each.
  unsigned char* order[4];
  unsigned char** colours = order;
  if (layout.depth == 32) *colours++ = padding;
  colours[0] = layout.rgbOrder ? out[0] : out[2];
  colours[1] = out[1];
  colours[2] = layout.rgbOrder ? out[2] : out[0];
  daxo::splitSamples(in, cols, static_cast<unsigned>(layout.depth / 8), order);
  if (layout.kind != Kind::MappedRgb) return;
  const unsigned char* arrays[3] = {layout.map->red, layout.map->green, layout.map->blue};
  for (unsigned b = 0; b < 3; ++b)
    for (uint32_t c = 0; c < cols; ++c) out[b][c] = arrays[b][out[b][c]];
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
  const bool encoded = header->type == RT_BYTE_ENCODED;
  RowSource source{stream, encoded, static_cast<uint32_t>(header->length),
                   encoded ? static_cast<unsigned char*>(std::malloc(kInputBytes)) : nullptr};
  bool complete = !encoded || source.input != nullptr;
  const auto linebytes = static_cast<size_t>(pixrect->linebytes);
  for (int r = 0; r < pixrect->height && complete; ++r)
    complete = source.read(pixrect->data + static_cast<size_t>(r) * linebytes, linebytes);
  std::free(source.input);
  if (!complete) {
    delete_Pixrect(pixrect);
    return nullptr;
  }
  return pixrect;
}

int dump_Raster(const Pixrect* pixrect, FILE* stream, const RasterColormap* map, long type) {
  refuseType(type);
  const auto linebytes = static_cast<size_t>(pixrect->linebytes);
  unsigned char* encoded = nullptr;
  if (type == RT_BYTE_ENCODED) {
    encoded = static_cast<unsigned char*>(std::malloc(encodedRowBytes(linebytes)));
    if (encoded == nullptr) return -1;
  }
  const bool written = writeRaster(
      stream, pixrect->width, pixrect->height, pixrect->depth, type, map, linebytes,
      [pixrect, linebytes](long r) { return pixrect->data + static_cast<size_t>(r) * linebytes; }, encoded);
  std::free(encoded);
  return written ? 0 : -1;
}

Image* rastodaxo(const char* name, FILE* stream, int) {
  if (name == nullptr) name = "";
  pm_init("rastodaxo", 0);
  pm_setMessage(noticesOn_DAXO(), nullptr);  // pm_init leaves libnetpbm's messages off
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
    refuseType(h.type);
    const uint64_t rowBytes = rasterRowBytes(static_cast<uint64_t>(h.width), static_cast<uint64_t>(h.depth));
    if (rowBytes > INT_MAX) pm_error("unable to read in the image from the rasterfile");
    const bool encoded = h.type == RT_BYTE_ENCODED;
    // Three encoded bytes make at most 256: a few bytes must not claim a huge picture.
    if (encoded && !daxo::canProduce("rastodaxo", name, stream, rowBytes * static_cast<uint64_t>(h.height), 256.0 / 3))
      pm_error("unable to read in the image from the rasterfile");
    state.row = static_cast<unsigned char*>(std::malloc(rowBytes + (h.depth == 32 ? static_cast<uint64_t>(h.width) : 0)));
    if (encoded) state.input = static_cast<unsigned char*>(std::malloc(kInputBytes));
    if (state.row == nullptr || (encoded && state.input == nullptr))
      pm_error("unable to read in the image from the rasterfile");

    const ColorSpace space = kind == Kind::Binary ? BINARY : kind == Kind::Gray ? GRAY_SCALE : RGB;
    state.image = new_Image(RAS, space, static_cast<int>(bands), static_cast<uint32_t>(h.height),
                            static_cast<uint32_t>(h.width), DAXO_BYTE, REAL);
    if (state.image == nullptr) {
      announceRead(kind, h, name);
      pm_error("couldn't alloc Image structure");
    }
    const RowLayout layout = layoutOf(h, kind, map);
    RowSource source{stream, encoded, static_cast<uint32_t>(h.length), state.input};
    for (uint32_t r = 0; r < static_cast<uint32_t>(h.height); ++r) {
      if (!source.read(state.row, static_cast<size_t>(rowBytes)))
        pm_error("unable to read in the image from the rasterfile");
      convertRow(state.row, layout, r, state.image, state.row + rowBytes);
    }
    announceRead(kind, h, name);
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
  pm_setMessage(noticesOn_DAXO(), nullptr);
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
    colorhist_vector histogram = nullptr;
    unsigned char* scratch = nullptr;
    unsigned char* row = nullptr;
    unsigned char* encoded = nullptr;
    void release() {
      if (histogram != nullptr) ppm_freecolorhist(histogram);
      std::free(scratch);
      std::free(row);
      std::free(encoded);
      *this = Held{};
    }
  } held;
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
      reportMsg_DAXO(routine, "computing colormap...");
      held.histogram = daxo::colorHistogram(image, 256, held.scratch, &colors);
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

    refuseType(writtenType);
    const uint64_t rowBytes = rasterRowBytes(cols, static_cast<uint64_t>(depth));
    if (irows <= 0 || icols <= 0 || rowBytes > INT_MAX) pm_error("unable to create new pixrect");
    // Padding bytes are never written to and stay 0.
    held.row = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(rowBytes), 1));
    if (writtenType == RT_BYTE_ENCODED)
      held.encoded = static_cast<unsigned char*>(std::malloc(encodedRowBytes(static_cast<size_t>(rowBytes))));
    if (held.row == nullptr || (writtenType == RT_BYTE_ENCODED && held.encoded == nullptr))
      pm_error("unable to create new pixrect");
    unsigned char* row = held.row;
    unsigned char* scratch = held.scratch;
    const daxo::PaletteIndex index(palette, depth == 24 ? 0 : colors);
    // Bits of a row, most significant first, set where black(c) holds.
    auto packBits = [row, cols](const auto& black) {
      for (uint32_t c = 0; c < cols; c += 8) {
        unsigned bits = 0;
        for (uint32_t k = 0; k < 8 && c + k < cols; ++k) bits |= (black(c + k) ? 0x80u : 0u) >> k;
        row[c / 8] = static_cast<unsigned char>(bits);
      }
    };
    auto makeRow = [&](long r) -> const unsigned char* {
      const auto at = static_cast<uint32_t>(r);
      if (space != RGB) {
        const unsigned char* in = byteRow_DAXO(band0, at, scratch);
        if (space == GRAY_SCALE) {
          if (rowBytes == cols) return in;
          std::memcpy(row, in, cols);
          return row;
        }
        packBits([in](uint32_t c) { return in[c] == 0; });
        return row;
      }
      const unsigned char* red = byteRow_DAXO(image->image_ptr[0], at, scratch);
      const unsigned char* green = byteRow_DAXO(image->image_ptr[1], at, scratch + cols);
      const unsigned char* blue = byteRow_DAXO(image->image_ptr[2], at, scratch + 2 * size_t{cols});
      if (depth == 24) {
        const unsigned char* const bands[3] = {blue, green, red};
        daxo::joinSamples(bands, cols, 3, row);
        return row;
      }
      // Runs of one colour are common in such pictures: the last colour's index is kept.
      uint32_t lastColour = UINT32_MAX;
      int lastIndex = 0;
      auto indexOf = [&](uint32_t c) {
        const uint32_t colour = static_cast<uint32_t>(red[c]) << 16 | static_cast<uint32_t>(green[c]) << 8 | blue[c];
        if (colour == lastColour) return lastIndex;
        lastIndex = index.find(red[c], green[c], blue[c]);
        if (lastIndex < 0)
          pm_error("color not found?!?  row=%u col=%u  r=%u g=%u b=%u", at, c, red[c], green[c], blue[c]);
        lastColour = colour;
        return lastIndex;
      };
      if (depth == 8) {
        for (uint32_t c = 0; c < cols; ++c) row[c] = static_cast<unsigned char>(indexOf(c));
      } else {
        packBits([&indexOf](uint32_t c) { return indexOf(c) == 1; });
      }
      return row;
    };
    if (!writeRaster(stream, icols, irows, depth, writtenType, withMap ? &map : nullptr, static_cast<size_t>(rowBytes),
                     makeRow, held.encoded))
      pm_error("error writing rasterfile");
  });
  guard.releaseNow();
}

// --- write set-up dialogue ---------------------------------------------------------------------

int ras_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "ras_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  const int original = (*imageP)->color_space;
  const int chosen = daxo::askColourFormat(prefix, *imageP, "\n%s: converting from %s %s format to Sun rasterfile format.\n",
                                     "%s: available Sun raster color formats for this type of conversion:\n",
                                     "%s: (%d) GRAYSCALE       - (256 graylevels).\n");
  if (chosen < 0) return daxo::endedEarly(prefix);
  long encoding = 0;
  if (!daxo::askInRange(1, 2, &encoding, [&] {
        fprintf(stderr, "%s: =========================================\n", prefix);
        fprintf(stderr, "%s: choose one of the following:\n", prefix);
        fprintf(stderr, "%s: (1) Sun raster STANDARD format.\n", prefix);
        fprintf(stderr, "%s: (2) Sun raster DAXO_BYTE ENCODED format (smaller but less standard).\n", prefix);
        fprintf(stderr, "%s: choose (1 or 2)?", prefix);
      }))
    return daxo::endedEarly(prefix);
  fprintf(stderr, "\n\n");
  daxo::record(*imageP, RAS, chosen);
  if (!daxo::convertColours(imageP, original, chosen)) return 0;
  daxo::record(*imageP, RAS, chosen);
  daxotoras(*imageP, path, stream, static_cast<int>(encoding), verbose);
  return 1;
}

// --- format module -----------------------------------------------------------------------------

namespace {

Image* readRas(const daxo::ReadRequest& r) { return rastodaxo(r.name, r.stream, r.verbose); }

int writeRas(Image* image, const daxo::WriteRequest& r) {
  daxotoras(image, r.name, r.stream, RT_BYTE_ENCODED, r.verbose);
  return 1;
}

int setupRas(Image** image, const daxo::WriteRequest& r) { return ras_setup(image, r.name, r.stream, r.verbose); }

constexpr daxo::MagicRule kRasMagic[] = {{.order = 8, .lead = "\x59\xA6\x6A\x95"}};
constexpr daxo::MagicRule kRasStreamMagic[] = {{.order = 1, .lead = "\x59\xA6\x6A\x95"}};
constexpr const char* kRasAliases[] = {"ras"};

}  // namespace

namespace daxo {
extern const FormatModule kRasFormat{.name = "RAS", .magic = kRasMagic, .streamMagic = kRasStreamMagic,
                                     .aliases = kRasAliases, .read = readRas, .write = writeRas,
                                     .setup = setupRas, .support = 7};
}  // namespace daxo
