// GIF files: the block structure (screen descriptor, colour tables, extensions, images), the
// LZW decoder for the first image's pixel indexes and the LZW encoder of the writer, whose codes
// go out least significant bit first in sub-blocks of at most 254 bytes. libnetpbm's fatal
// errors end the program through exit_DAXO, which first releases what this file holds.
#include "formats/gif.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/colorhist.h"
#include "core/messages.h"
#include "formats/formats.h"
#include "core/bitio.h"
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

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeBits = 12;
constexpr int kMaxLiterals = 2048;  // 11-bit minimum code sizes

// --- reading -----------------------------------------------------------------------------------

struct ColorTable {
  int entries = 0;
  unsigned char rgb[256][3] = {};
};

// Under the jump buffer: reads entries colours, or ends the program.
void readColorTable(FILE* stream, int entries, ColorTable* table) {
  table->entries = entries;
  daxo::StreamReader in(stream);
  if (!in.bytes(table->rgb, static_cast<size_t>(entries) * 3)) pm_error("bad colormap");
}

// The data sub-blocks of an extension or an image: a length byte (0 ends them) and that many
// bytes.
class DataBlocks {
 public:
  explicit DataBlocks(FILE* stream) : stream_(stream) {}

  // Reads the next block into buffer (256 bytes): its length, 0 at the terminator, -1 (after a
  // message) when the stream ends.
  int next(unsigned char* buffer) {
    const int length = std::getc(stream_);
    if (length == EOF) {
      pm_message("error in getting DataBlock size");
      return -1;
    }
    if (length > 0 && std::fread(buffer, 1, static_cast<size_t>(length), stream_) != static_cast<size_t>(length)) {
      pm_message("error in reading DataBlock");
      return -1;
    }
    return length;
  }

  // Skips blocks up to the terminator: true when it was found, false when the stream ended.
  bool skipRest() {
    unsigned char buffer[256];
    int length;
    while ((length = next(buffer)) > 0) {
    }
    return length == 0;
  }

  // The bytes of the blocks one after another: -1 at the terminator or at the end of the stream
  // (terminated() tells which).
  int nextByte() {
    if (position_ < length_) return block_[position_++];
    if (done_) return -1;
    const int length = next(block_);
    if (length <= 0) {
      done_ = true;
      terminated_ = length == 0;
      return -1;
    }
    length_ = length;
    position_ = 1;
    return block_[0];
  }
  bool done() const { return done_; }
  bool terminated() const { return terminated_; }

 private:
  FILE* stream_;
  unsigned char block_[256] = {};
  int length_ = 0;
  int position_ = 0;
  bool done_ = false;
  bool terminated_ = false;
};

// The LZW codes in the data blocks, least significant bit first. A byte is taken only when a code
// needs its bits, so what follows the last code is left for the checks after the image. The
// codes are read here rather than through the shared bit reader: a call per byte through its
// byte source was a tenth of reading a large picture.
class CodeReader {
 public:
  explicit CodeReader(DataBlocks* blocks) : blocks_(blocks) {}

  // Reads a code of count bits (at most 12). False when the blocks ended inside the code; the
  // missing bits are then 0.
  bool get(int count, uint32_t* code) {
    while (filled_ < count) {
      const int byte = blocks_->nextByte();
      if (byte < 0) {
        *code = held_ & ((1u << count) - 1);
        held_ = 0;
        filled_ = 0;
        return false;
      }
      held_ |= static_cast<uint32_t>(byte) << filled_;
      filled_ += 8;
    }
    *code = held_ & ((1u << count) - 1);
    held_ >>= count;
    filled_ -= count;
    return true;
  }

 private:
  DataBlocks* blocks_;
  uint32_t held_ = 0;  // bits not yet handed out
  int filled_ = 0;     // how many
};

void readExtension(FILE* stream, int label, int verbose) {
  DataBlocks blocks(stream);
  unsigned char buffer[257];
  switch (label) {
    case 0xF9: {
      // Graphic control: disposal, user input, delay and transparent index; none of them changes
      // the picture.
      blocks.next(buffer);
      break;
    }
    case 0xFE: {
      int length;
      while ((length = blocks.next(buffer)) > 0) {
        buffer[length] = '\0';
        if (verbose) pm_message("gif comment: %s", reinterpret_cast<char*>(buffer));
      }
      return;
    }
    case 0x01: pm_message("got a '%s' extension", "Plain Text Extension"); break;
    case 0xFF: pm_message("got a '%s' extension", "Application Extension"); break;
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "UNKNOWN (0x%02x)", static_cast<unsigned>(label));
      pm_message("got a '%s' extension", text);
      break;
    }
  }
  blocks.skipRest();
}

// Where decoded pixel indexes go: a row of indexes at a time, coloured straight into the bands'
// row, in file order or in the four interlace passes.
struct RowSink {
  Image* image;
  uint32_t rows, cols;
  bool interlaced;
  uint16_t* indexes;  // cols + kMaxCodes entries: the last string may run past the row's end
  unsigned char* samples;  // 3 * cols + 1 bytes
  uint32_t colour[kMaxLiterals] = {};  // red | green << 8 | blue << 16; black past the table
  uint32_t filled = 0;  // indexes waiting in the buffer
  uint32_t row = 0;
  int pass = 0;
  bool full = false;

  RowSink(Image* target, const ColorTable* table, uint32_t height, uint32_t width, bool interlace, uint16_t* buffer,
          unsigned char* sampleRow)
      : image(target), rows(height), cols(width), interlaced(interlace), indexes(buffer), samples(sampleRow) {
    for (int i = 0; i < table->entries; ++i)
      colour[i] = table->rgb[i][0] | table->rgb[i][1] << 8 | static_cast<uint32_t>(table->rgb[i][2]) << 16;
  }

  // Colours every complete row in the buffer and keeps the rest for the next one.
  void takeRows() {
    uint32_t start = 0;
    while (filled - start >= cols) {
      colourRow(indexes + start, cols);
      start += cols;
      nextRow();
      if (full) {
        filled = 0;
        return;
      }
    }
    std::memmove(indexes, indexes + start, (filled - start) * sizeof *indexes);
    filled -= start;
  }

  // At an early end: the pixels of the unfinished row that were decoded; the rest stay black.
  void takePartialRow() {
    if (!full && filled > 0) colourRow(indexes, filled);
    filled = 0;
  }

  void colourRow(const uint16_t* from, uint32_t count) {
    unsigned char* r = image->image_ptr[0]->real_rows[row];
    unsigned char* g = image->image_ptr[1]->real_rows[row];
    unsigned char* b = image->image_ptr[2]->real_rows[row];
    // Colours as the pixels' samples side by side (each store's fourth byte is overwritten by
    // the next pixel), then spread over the bands.
    for (uint32_t c = 0; c < count; ++c) std::memcpy(samples + 3 * size_t{c}, &colour[from[c]], 4);
    unsigned char* const bands[3] = {r, g, b};
    daxo::splitSamples(samples, count, 3, bands);
  }

  void nextRow() {
    if (!interlaced) {
      full = ++row >= rows;
      return;
    }
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    row += kStep[pass];
    while (row >= rows) {
      if (++pass == 4) {
        full = true;
        return;
      }
      row = kStart[pass];
    }
  }
};

// Under the jump buffer: decodes the LZW codes of one image into sink. Every table entry extends
// an older one by a pixel, so a string is written back to front from its known length.
void decodeImage(DataBlocks* blocks, int minimumCodeSize, RowSink* sink) {
  if (minimumCodeSize > 11) pm_error("bad LZW minimum code size %d: at most 11 is allowed", minimumCodeSize);
  struct Table {
    uint16_t prefix[kMaxCodes];
    uint16_t suffix[kMaxCodes];  // literals reach 2047 with 11-bit minimum code sizes
    uint16_t length[kMaxCodes];
  } t;
  CodeReader bits(blocks);
  const int clear = 1 << minimumCodeSize;
  const int end = clear + 1;
  int codeSize = minimumCodeSize + 1;
  int nextCode = clear + 2;
  int oldCode = -1;
  for (int i = 0; i < clear; ++i) {
    t.prefix[i] = 0;
    t.suffix[i] = static_cast<uint16_t>(i);
    t.length[i] = 1;
  }
  // Writes the string of code at out and returns its first pixel.
  auto put = [&t, clear](int code, uint16_t* out) {
    uint16_t* at = out + t.length[code] - 1;
    while (code >= clear) {
      *at-- = t.suffix[code];
      code = t.prefix[code];
    }
    *at = static_cast<uint16_t>(code);
    return static_cast<uint16_t>(code);
  };
  bool first = true;
  bool endSeen = false;
  while (!sink->full) {
    uint32_t code32 = 0;
    if (!bits.get(codeSize, &code32)) pm_error(first ? "error reading image" : "ran off the end of my bits");
    first = false;
    const int code = static_cast<int>(code32);
    if (code == clear) {
      codeSize = minimumCodeSize + 1;
      nextCode = clear + 2;
      oldCode = -1;
      continue;
    }
    if (code == end) {
      endSeen = true;  // early: the pixels not reached stay black, and the read is incomplete
      reportError_DAXO("giftodaxo", "the picture data end before its last pixel; the pixels not reached are black\n");
      sink->takePartialRow();
      break;
    }
    uint16_t* out = sink->indexes + sink->filled;
    if (oldCode < 0) {
      // The first code after a clear has no string to extend: only a literal can stand there.
      if (code >= clear) pm_error("circular table entry BIG ERROR");
      *out = static_cast<uint16_t>(code);
      sink->filled += 1;
    } else {
      if (code > nextCode || (code == nextCode && nextCode >= kMaxCodes))
        pm_error("bad LZW code %d: only %d codes are defined", code, nextCode);
      uint16_t firstPixel;
      int length;
      if (code == nextCode) {
        // The string of the previous code and its own first pixel.
        firstPixel = put(oldCode, out);
        length = t.length[oldCode] + 1;
        out[length - 1] = firstPixel;
      } else {
        firstPixel = put(code, out);
        length = t.length[code];
      }
      sink->filled += static_cast<uint32_t>(length);
      if (nextCode < kMaxCodes) {
        t.prefix[nextCode] = static_cast<uint16_t>(oldCode);
        t.suffix[nextCode] = firstPixel;
        t.length[nextCode] = static_cast<uint16_t>(t.length[oldCode] + 1);
        ++nextCode;
        if (nextCode >= (1 << codeSize) && codeSize < kMaxCodeBits) ++codeSize;
      }
    }
    oldCode = code;
    if (sink->filled >= sink->cols) sink->takeRows();
  }
  if (!endSeen && !blocks->done()) {
    uint32_t code32 = 0;
    const bool more = bits.get(codeSize, &code32);
    if (more && static_cast<int>(code32) != end) pm_message("too much input data, ignoring extra...");
  }
  if (!blocks->done() && !blocks->skipRest()) pm_message("missing EOD in data stream (common occurence)");
  if (blocks->done() && !blocks->terminated()) pm_message("missing EOD in data stream (common occurence)");
}

struct ReadState {
  Image* image = nullptr;
  uint16_t* indexes = nullptr;
  unsigned char* samples = nullptr;
  void release() {
    if (image != nullptr) delete_Image(image);
    image = nullptr;
    std::free(indexes);
    indexes = nullptr;
    std::free(samples);
    samples = nullptr;
  }
};

// --- writing -----------------------------------------------------------------------------------

// Collects code bytes into sub-blocks of at most 254 bytes.
struct BlockSink {
  FILE* stream = nullptr;
  unsigned char block[255] = {};
  int count = 0;
  bool ok = true;

  static bool put(void* context, unsigned char byte) {
    auto* self = static_cast<BlockSink*>(context);
    self->block[self->count++] = byte;
    if (self->count == 254) self->flush();
    return self->ok;
  }
  void flush() {
    if (count == 0) return;
    std::putc(count, stream);
    if (std::fwrite(block, 1, static_cast<size_t>(count), stream) != static_cast<size_t>(count)) ok = false;
    count = 0;
  }
};

// The LZW encoder: the longest known string is found in a hashed table of 5003 slots.
class LzwEncoder {
 public:
  LzwEncoder(int minimumCodeSize, BlockSink* sink)
      : bits_(daxo::ByteSink{&BlockSink::put, sink}, daxo::BitOrder::LsbFirst),
        initBits_(minimumCodeSize + 1),
        clear_(1 << minimumCodeSize),
        end_(clear_ + 1) {
    int shift = 0;
    for (long code = kSlots; code < 65536; code *= 2) ++shift;
    hashShift_ = 8 - shift;
    resetTable();
    codeBits_ = initBits_;
    maxCode_ = (1 << codeBits_) - 1;
    output(clear_);
  }

  void pixel(int index) {
    if (current_ < 0) {
      current_ = index;
      return;
    }
    const long key = (static_cast<long>(index) << kMaxCodeBits) + current_;
    int slot = (index << hashShift_) ^ current_;
    if (hashKey_[slot] == key) {
      current_ = code_[slot];
      return;
    }
    if (hashKey_[slot] >= 0) {
      const int step = slot == 0 ? 1 : kSlots - slot;
      do {
        slot -= step;
        if (slot < 0) slot += kSlots;
        if (hashKey_[slot] == key) {
          current_ = code_[slot];
          return;
        }
      } while (hashKey_[slot] >= 0);
    }
    output(current_);
    current_ = index;
    if (nextCode_ < kMaxCodes) {
      code_[slot] = static_cast<uint16_t>(nextCode_++);
      hashKey_[slot] = key;
    } else {
      resetTable();
      clearPending_ = true;
      output(clear_);
    }
  }

  void finish() {
    if (current_ >= 0) output(current_);
    output(end_);
    bits_.flush();
  }

 private:
  static constexpr int kSlots = 5003;

  void resetTable() {
    for (long& key : hashKey_) key = -1;
    nextCode_ = clear_ + 2;
  }

  // Emits a code at the current width, then widens the codes while the next free code no longer
  // fits (or returns to the first width after a clear).
  void output(int code) {
    bits_.put(static_cast<uint32_t>(code), codeBits_);
    if (nextCode_ > maxCode_ || clearPending_) {
      if (clearPending_) {
        codeBits_ = initBits_;
        maxCode_ = (1 << codeBits_) - 1;
        clearPending_ = false;
      } else {
        ++codeBits_;
        maxCode_ = codeBits_ == kMaxCodeBits ? kMaxCodes : (1 << codeBits_) - 1;
      }
    }
  }

  daxo::BitWriter bits_;
  int initBits_;
  int clear_;
  int end_;
  int hashShift_ = 0;
  int codeBits_ = 0;
  int maxCode_ = 0;
  int nextCode_ = 0;
  int current_ = -1;
  bool clearPending_ = false;
  long hashKey_[kSlots];
  uint16_t code_[kSlots] = {};
};

int bitsFor(int colors) {
  int bits = 1;
  while ((1 << bits) < colors) ++bits;
  return bits;
}

struct WriteState {
  colorhist_vector histogram = nullptr;
  LzwEncoder* encoder = nullptr;
  unsigned char* scratch = nullptr;
  void release() {
    if (histogram != nullptr) ppm_freecolorhist(histogram);
    histogram = nullptr;
    delete encoder;
    encoder = nullptr;
    std::free(scratch);
    scratch = nullptr;
  }
};

}  // namespace

Image* giftodaxo(const char* name, FILE* stream, int imageNumber, int verbose) {
  if (name == nullptr) name = "";
  pm_init("giftodaxo", 0);
  pm_setMessage(noticesOn_DAXO(), nullptr);  // pm_init leaves libnetpbm's messages off
  pm_message("opening Graphics Interchange Format(GIF) file - %s.", name);
  ReadState state;
  CleanupGuard guard([&state] { state.release(); });
  Image* result = nullptr;
  underNetpbm([&] {
    daxo::StreamReader in(stream);
    unsigned char magic[6] = {'G', 'I', 'F', 0, 0, 0};
    const bool fromStdin = stream == stdin;
    if (!in.bytes(fromStdin ? magic + 3 : magic, fromStdin ? 3 : 6)) pm_error("error reading magic number");
    if (std::memcmp(magic, "GIF", 3) != 0) pm_error("not a GIF file");
    if (std::memcmp(magic + 3, "87a", 3) != 0 && std::memcmp(magic + 3, "89a", 3) != 0)
      pm_error("bad version number, not '87a' or '89a'");

    unsigned char screen[7];
    if (!in.bytes(screen, sizeof screen)) pm_error("failed to read screen descriptor");
    ColorTable global;
    if (screen[4] & 0x80) readColorTable(stream, 2 << (screen[4] & 7), &global);
    const int aspect = screen[6];
    if (aspect != 0 && aspect != 49) {
      const double ratio = (aspect + 15) / 64.0;
      pm_message("warning - non-square pixels; to fix do a 'pnmscale -%cscale %g'", ratio >= 1 ? 'x' : 'y',
                 ratio >= 1 ? ratio : 1 / ratio);
    }

    int images = 0;
    for (;;) {
      const int byte = std::getc(stream);
      if (byte == EOF) pm_error("EOF / read error on image data");
      if (byte == ';') pm_error("only %d image%s found in file", images, images == 1 ? "" : "s");
      if (byte == '!') {
        const int label = std::getc(stream);
        if (label == EOF) pm_error("OF / read error on extention function code");
        readExtension(stream, label, verbose);
        continue;
      }
      if (byte != ',') {
        pm_message("bogus character 0x%02x, ignoring", static_cast<unsigned>(byte));
        continue;
      }
      ++images;
      unsigned char descriptor[9];
      if (!in.bytes(descriptor, sizeof descriptor)) pm_error("couldn't read left/top/width/height");
      const uint32_t width = daxo::loadLE16(descriptor + 4);
      const uint32_t height = daxo::loadLE16(descriptor + 6);
      const int flags = descriptor[8];
      ColorTable local;
      const bool hasLocal = (flags & 0x80) != 0;
      if (hasLocal) readColorTable(stream, 1 << ((flags & 7) + 1), &local);
      const bool interlaced = (flags & 0x40) != 0;
      const int minimumCodeSize = std::getc(stream);
      if (minimumCodeSize == EOF) pm_error("EOF / read error on image data");
      DataBlocks blocks(stream);
      if (images != imageNumber) {
        if (verbose) pm_message("skipping image...");
        blocks.skipRest();
        continue;
      }
      if (!daxo::checkRaster("giftodaxo", name, height, width, 3, 1, nullptr)) return;
      if (!daxo::canProduceLzw("giftodaxo", name, stream, uint64_t{height} * width, minimumCodeSize)) return;
      state.image = new_Image(GIF, RGB, 3, height, width, DAXO_BYTE, REAL);
      if (state.image == nullptr) pm_error("couldn't alloc Image structure");
      if (verbose) pm_message("reading %d by %d%s GIF image", static_cast<int>(width), static_cast<int>(height),
                              interlaced ? " interlaced" : "");
      state.indexes = static_cast<uint16_t*>(std::malloc((size_t{width} + kMaxCodes) * sizeof(uint16_t)));
      state.samples = static_cast<unsigned char*>(std::malloc(3 * size_t{width} + 1));
      if (state.indexes == nullptr || state.samples == nullptr) pm_error("couldn't alloc space for image");
      RowSink sink(state.image, hasLocal ? &local : &global, height, width, interlaced, state.indexes, state.samples);
      decodeImage(&blocks, minimumCodeSize, &sink);
      if (verbose) {
        pm_message("8 bits per sample.");
        pm_message("colormapped to 3 samples per pixel.\n");
      }
      result = state.image;
      state.image = nullptr;
      return;
    }
  });
  state.release();
  guard.dismiss();
  return result;
}

void daxotogif(Image* image, const char* name, FILE* stream, int interlace, int) {
  const char* routine = "daxotogif";
  pm_init(routine, 0);
  pm_setMessage(noticesOn_DAXO(), nullptr);
  if (name == nullptr) name = "";
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO(routine, "NULL pointer passed.\n");
    return;
  }
  if (image->bands == 2) {
    reportError_DAXO(routine, "an image of 2 bands is neither gray nor colour; nothing written\n");
    return;
  }
  const uint32_t rows = image->image_ptr[0]->rows, cols = image->image_ptr[0]->cols;
  // The screen and image sizes are 16-bit fields: a larger picture would be written cut short.
  if (rows > 0xFFFF || cols > 0xFFFF) {
    reportError_DAXO(routine, "a GIF holds at most 65535 rows and columns, this image has %u x %u; nothing written\n",
                     rows, cols);
    return;
  }
  WriteState state;
  CleanupGuard guard([&state] { state.release(); });
  // A one-band picture is written as colour: its band stands for all three.
  Image grayAsColour = *image;
  Matrix* grayBands[3] = {image->image_ptr[0], image->image_ptr[0], image->image_ptr[0]};
  grayAsColour.image_ptr = grayBands;
  grayAsColour.bands = 3;
  grayAsColour.color_space = RGB;
  underNetpbm([&] {
    state.scratch = static_cast<unsigned char*>(std::malloc(3u * cols + 1u));
    if (state.scratch == nullptr) pm_error("couldn't alloc space for image");
    Image* colour = image;
    if (image->bands == 1) {
      colour = &grayAsColour;
      // On the standard output unless the picture itself goes there.
      FILE* notice = stream == stdout ? stderr : stdout;
      if (noticesOn_DAXO()) fprintf(notice, "%s: Grayscale image converted to color image\n", routine);
      std::fflush(notice);
    }
    reportMsg_DAXO(routine, "computing colormap...");
    int colors = 0;
    state.histogram = daxo::colorHistogram(colour, 256, state.scratch, &colors);
    if (state.histogram == nullptr) {
      fprintf(stderr, "too many colors - try quantizing to %d colors\n%s%s", 256, "using median_cut_segment()\n",
              "This might take a long time\n");
      if (median_cut_segment(colour, 256, 0, 0) == nullptr) pm_error("the colours could not be reduced to 256");
      state.histogram = daxo::colorHistogram(colour, 256, state.scratch, &colors);
      if (state.histogram == nullptr) pm_error("the colours could not be reduced to 256");
    }
    reportMsg_DAXO(routine, "%d colors found", colors);
    reportMsg_DAXO(routine, "writing %dx%d GIF file to %s.", static_cast<int>(rows), static_cast<int>(cols), name);
    reportMsg_DAXO(routine, "8 bits per sample.");
    reportMsg_DAXO(routine, "1 sample per pixel (colormaps to 3).\n");

    const int bits = bitsFor(colors);
    unsigned char palette[256][3] = {};
    for (int i = 0; i < colors; ++i) {
      palette[i][0] = static_cast<unsigned char>(PPM_GETR(state.histogram[i].color));
      palette[i][1] = static_cast<unsigned char>(PPM_GETG(state.histogram[i].color));
      palette[i][2] = static_cast<unsigned char>(PPM_GETB(state.histogram[i].color));
    }
    const daxo::PaletteIndex paletteIndex(state.histogram, colors);
    ppm_freecolorhist(state.histogram);
    state.histogram = nullptr;

    daxo::StreamWriter out(stream);
    out.bytes("GIF87a", 6);
    out.le16(static_cast<uint16_t>(cols));
    out.le16(static_cast<uint16_t>(rows));
    out.u8(static_cast<uint8_t>(0x80 | (((bits - 1) << 5) & 0xFF) | (bits - 1)));
    out.u8(0);  // background
    out.u8(0);  // aspect ratio
    out.bytes(palette, static_cast<size_t>(3) << bits);
    out.u8(',');
    out.le16(0);
    out.le16(0);
    out.le16(static_cast<uint16_t>(cols));
    out.le16(static_cast<uint16_t>(rows));
    out.u8(interlace ? 0x40 : 0x00);
    const int minimumCodeSize = bits < 2 ? 2 : bits;
    out.u8(static_cast<uint8_t>(minimumCodeSize));

    BlockSink blocks;
    blocks.stream = stream;
    state.encoder = new LzwEncoder(minimumCodeSize, &blocks);
    auto writeRow = [&](uint32_t r) {
      const unsigned char* red = byteRow_DAXO(colour->image_ptr[0], r, state.scratch);
      const unsigned char* green = byteRow_DAXO(colour->image_ptr[1], r, state.scratch + cols);
      const unsigned char* blue = byteRow_DAXO(colour->image_ptr[2], r, state.scratch + 2 * size_t{cols});
      for (uint32_t c = 0; c < cols; ++c) state.encoder->pixel(paletteIndex.find(red[c], green[c], blue[c]));
    };
    if (interlace) {
      static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
      static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (uint32_t r = kStart[pass]; r < rows; r += kStep[pass]) writeRow(r);
    } else {
      for (uint32_t r = 0; r < rows; ++r) writeRow(r);
    }
    state.encoder->finish();
    blocks.flush();
    out.u8(0);
    out.u8(';');
    if (std::fflush(stream) != 0 || std::ferror(stream) || !out.ok() || !blocks.ok) pm_error("error writing output file");
  });
  state.release();
  guard.dismiss();
}

// --- write set-up dialogue ---------------------------------------------------------------------

int gif_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "gif_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  daxo::opening("\n%s: converting from %s %s format to Graphics Interchange Format (GIF).\n", prefix, *imageP);
  fprintf(stderr, "%s: NOTE: generally GIF files are not interlaced!\n", prefix);
  const int interlaced = daxo::askYesNo("%s: do you want an interlaced GIF file?", prefix);
  if (interlaced < 0) return daxo::endedEarly(prefix);
  fprintf(stderr, "\n");
  daxo::record(*imageP, GIF, RGB);
  daxotogif(*imageP, path, stream, interlaced, verbose);
  return 1;
}

// --- format module -----------------------------------------------------------------------------

namespace {

Image* readGif(const daxo::ReadRequest& r) { return giftodaxo(r.name, r.stream, 1, r.verbose); }

int writeGif(Image* image, const daxo::WriteRequest& r) {
  daxotogif(image, r.name, r.stream, 0, r.verbose);
  return 1;
}

int setupGif(Image** image, const daxo::WriteRequest& r) { return gif_setup(image, r.name, r.stream, r.verbose); }

constexpr daxo::MagicRule kGifMagic[] = {{.order = 7, .lead = "GIF87a"}, {.order = 7, .lead = "GIF89a"}};
// On the standard input the first three bytes decide.
constexpr daxo::MagicRule kGifStreamMagic[] = {{.order = 2, .lead = "GIF"}};
constexpr const char* kGifAliases[] = {"gif"};

}  // namespace

namespace daxo {
extern const FormatModule kGifFormat{.name = "GIF", .magic = kGifMagic, .streamMagic = kGifStreamMagic,
                                     .aliases = kGifAliases, .read = readGif, .write = writeGif,
                                     .setup = setupGif, .support = 4};
}  // namespace daxo
