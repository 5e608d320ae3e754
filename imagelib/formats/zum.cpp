// The library's native ZUM format and single-matrix files, as XDR streams over stdio.
//
// A ZUM file is the magic "ZuM" followed by one XDR stream (big-endian, every item a multiple of
// four bytes):
//   header: compressed flag, image format, colour space, data type, bands (unsigned items, each
//     holding an 8-bit value; readers keep the low 8 bits), band 0's cols and rows (ints holding
//     sign-extended 16-bit values, read and not used), data format (8-bit);
//   history: its stored size S (int; 0 for none), then entries until their stored sizes add up
//     to S exactly: identity (enum), value count n, n again and n type codes (enums), n again and
//     n placeholders, then the n values by type (a byte as an unsigned item, a short as an int,
//     an integer as an int and the same 32 bits again as a float item, a float, a double);
//   then either the codec stream, to the end of the file (compressed flag 1), or the band count
//     again with as many placeholders and one matrix record per band (flag 0).
// A matrix record (also the whole of a single-matrix file) is: data type, data format (enums),
// rows, cols, the row count R (rows, twice that for complex data) and R placeholders, then the
// E elements (rows x cols, twice that for complex data), real plane first, row by row: bytes as
// opaque data (a count, the bytes, zero bytes up to a multiple of four), the other types as a
// count and E items.
// Placeholders are written as zeros; readers skip them. The readers refuse what the writers
// never make: a flag other than 0 or 1, band counts that disagree or are 0, bands that differ
// from band 0, empty matrices, unknown type codes, counts above the format's limits.
#include "formats/zum.h"
#include "formats/zum_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/history.h"
#include "core/messages.h"
#include "core/xdr.h"
#include "formats/formats.h"
#include "core/byteorder.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

constexpr uint32_t kMaxBands = 30;
constexpr uint64_t kMaxRealRows = 1024;          // R of a REAL matrix; twice that when COMPLEX
constexpr uint64_t kMaxRealElements = 1u << 20;  // E of a REAL matrix; twice that when COMPLEX
constexpr uint32_t kMaxHistoryValues = 1u << 24;
constexpr uint32_t kZumMagic = 0x5A754D;  // "ZuM"

// Where a decoding reads from, for the checks against the file's size (stream null: unknown).
struct Source {
  FILE* stream;
  const char* name;
};

bool decoding(const XDR* xdrs) { return xdrs->decoding(); }

bool failed(const char* filter) {
  reportError_DAXO(filter, "XDR I/O failed.");
  return false;
}

// An 8-bit value as one unsigned item.
bool byteItem(XDR* xdrs, uint32_t* value) {
  unsigned char byte = static_cast<unsigned char>(*value);
  if (!xdrs->u8(&byte)) return false;
  *value = byte;
  return true;
}

// A placeholder array of count slots: the count, then count items without meaning. Decoding
// reads the count into *count (refused above limit) and skips the slots.
bool placeholders(XDR* xdrs, uint32_t* count, uint64_t limit) {
  if (!xdrs->u32(count) || *count > limit) return false;
  for (uint32_t i = 0; i < *count; ++i) {
    uint32_t slot = 0;
    if (!xdrs->u32(&slot)) return false;
  }
  return true;
}

// A placeholder array whose count must be expected.
bool placeholdersOf(XDR* xdrs, uint32_t expected) {
  uint32_t count = expected;
  return placeholders(xdrs, &count, expected) && count == expected;
}

// The count, which must be count, then the count items.
template <typename T>
bool countedItems(XDR* xdrs, unsigned char* block, uint32_t count, bool (XDR::*items)(T*, uint32_t)) {
  uint32_t n = count;
  if (!xdrs->u32(&n) || n != count) return false;
  return (xdrs->*items)(reinterpret_cast<T*>(block), n);
}

// The E elements of a matrix of the given type, in block.
bool elementData(XDR* xdrs, int type, unsigned char* block, uint32_t count) {
  switch (type) {
    case DAXO_BYTE: {
      uint32_t n = count;
      return xdrs->bytes(block, &n, count) && n == count;
    }
    case DAXO_SHORT: return countedItems<int16_t>(xdrs, block, count, &XDR::i16s);
    case DAXO_INTEGER: return countedItems<int32_t>(xdrs, block, count, &XDR::i32s);
    case DAXO_FLOAT: return countedItems<float>(xdrs, block, count, &XDR::f32s);
    case DAXO_DOUBLE: return countedItems<double>(xdrs, block, count, &XDR::f64s);
    default: return false;
  }
}

// Bytes the element data of E elements takes in the stream, count item included.
uint64_t elementDataBytes(int type, uint64_t count) {
  if (type == DAXO_BYTE) return 4 + (count + 3) / 4 * 4;
  return 4 + count * (type == DAXO_DOUBLE ? 8 : 4);
}

// One matrix record. Decoding fills m (as described in zum.h) only when the whole record was
// read; source, when known, lets the size of the file be checked before the block is allocated.
bool matrixRecord(XDR* xdrs, Matrix* m, const Source* source) {
  const char* who = "xdr_matrix";
  const bool reading = decoding(xdrs);
  int type = reading ? 0 : m->data_type;
  int format = reading ? 0 : m->data_format;
  uint32_t rows = reading ? 0 : m->rows;
  uint32_t cols = reading ? 0 : m->cols;
  if (!reading && m->real_rows == nullptr) return failed(who);
  if (!xdrs->enumeration(&type) || !xdrs->enumeration(&format) || !xdrs->u32(&rows) || !xdrs->u32(&cols))
    return failed(who);
  if (type < DAXO_BYTE || type > DAXO_DOUBLE || (format != REAL && format != COMPLEX)) {
    reportError_DAXO(who, "data type %d or data format %d is not one of a matrix (0 to 4, 0 or 1)",
                     static_cast<int>(type), static_cast<int>(format));
    return failed(who);
  }
  const uint64_t planes = format == COMPLEX ? 2 : 1;
  const uint64_t rowSlots = uint64_t{rows} * planes;
  const uint64_t elements = uint64_t{rows} * cols * planes;
  if (rows == 0 || cols == 0 || rowSlots > kMaxRealRows * planes || elements > kMaxRealElements * planes) {
    reportError_DAXO(who, "a %ux%u matrix is outside the limits (1 to %llu rows, 1 to %llu elements a plane)",
                     rows, cols, static_cast<unsigned long long>(kMaxRealRows),
                     static_cast<unsigned long long>(kMaxRealElements));
    return failed(who);
  }
  if (!placeholdersOf(xdrs, static_cast<uint32_t>(rowSlots))) return failed(who);

  if (!reading) {
    if (!elementData(xdrs, type, m->real_rows[0], static_cast<uint32_t>(elements))) return failed(who);
    return true;
  }
  const char* name = source != nullptr && source->name != nullptr ? source->name : "matrix";
  if (!daxo::checkRaster(who, name, rows, cols, planes, dataTypeSize(type), nullptr)) return failed(who);
  if (source != nullptr && source->stream != nullptr &&
      !daxo::fileHolds(who, name, source->stream, elementDataBytes(type, elements)))
    return failed(who);
  Matrix* fresh = new_Matrix(rows, cols, type, format);
  if (fresh == nullptr) return failed(who);
  if (!elementData(xdrs, type, fresh->real_rows[0], static_cast<uint32_t>(elements))) {
    delete_Matrix(fresh);
    return failed(who);
  }
  *m = *fresh;
  std::free(fresh);
  return true;
}

// Frees what a decoding put into an image record and zeroes its fields; the record stays.
void releaseContents(Image* image) {
  history_freeList(image->history);
  if (image->image_ptr != nullptr) {
    for (uint32_t k = image->bands; k-- > 0;)
      if (image->image_ptr[k] != nullptr) delete_Matrix(image->image_ptr[k]);
    std::free(image->image_ptr);
  }
  *image = Image{};
}

// One packet; decoding refuses an entry that can not fit in budget bytes of stored history.
bool packetRecord(XDR* xdrs, int program_id, HistoryEntry** entry, long budget) {
  const char* who = "xdr_packet";
  if (!decoding(xdrs)) {
    const HistoryPacket* packet = (*entry)->packet;
    uint32_t count = packet != nullptr ? packet->value_count : 0;
    if (count > kMaxHistoryValues) {
      reportError_DAXO(who, "an entry of %u values is above the limit of %u", count, kMaxHistoryValues);
      return failed(who);
    }
    if (!xdrs->u32(&count)) return failed(who);
    uint32_t typeCount = count;
    if (!xdrs->u32(&typeCount)) return failed(who);
    for (uint32_t i = 0; i < count; ++i) {
      int type = packet->value_types[i];
      if (type < DAXO_BYTE || type > DAXO_DOUBLE) {
        // The file could not be read back.
        reportError_DAXO(who, "value %u of identity %d has type code %d, which a file can not hold", i,
                         program_id, static_cast<int>(type));
        return failed(who);
      }
      if (!xdrs->enumeration(&type)) return failed(who);
    }
    if (!placeholdersOf(xdrs, count)) return failed(who);
    for (uint32_t i = 0; i < count; ++i) {
      // The declared type is all a file keeps, whatever else the slot may hold.
      unsigned char value[8] = {};
      const int type = packet->value_types[i];
      if (packet->values[i] != nullptr) std::memcpy(value, packet->values[i], dataTypeSize(type));
      bool ok = false;
      switch (type) {
        case DAXO_BYTE: {
          unsigned char byte = value[0];
          ok = xdrs->u8(&byte);
          break;
        }
        case DAXO_SHORT: {
          int16_t number;
          std::memcpy(&number, value, sizeof number);
          ok = xdrs->i16(&number);
          break;
        }
        case DAXO_INTEGER: {
          int32_t number;
          float bits;
          std::memcpy(&number, value, sizeof number);
          std::memcpy(&bits, value, sizeof bits);
          ok = xdrs->i32(&number) && xdrs->f32(&bits);
          break;
        }
        case DAXO_FLOAT: {
          float number;
          std::memcpy(&number, value, sizeof number);
          ok = xdrs->f32(&number);
          break;
        }
        case DAXO_DOUBLE: {
          double number;
          std::memcpy(&number, value, sizeof number);
          ok = xdrs->f64(&number);
          break;
        }
      }
      if (!ok) return failed(who);
    }
    return true;
  }

  uint32_t count = 0;
  if (!xdrs->u32(&count)) return failed(who);
  if (count > kMaxHistoryValues || 24 + 9 * static_cast<long long>(count) > budget) {
    reportError_DAXO(who, "an entry of %u values does not fit in the history's stored size", count);
    return failed(who);
  }
  uint32_t typeCount = 0;
  if (!xdrs->u32(&typeCount) || typeCount != count) return failed(who);
  // Grown as the items arrive, so that memory follows what the file really holds.
  std::vector<DataType> types;
  for (uint32_t i = 0; i < count; ++i) {
    int type = 0;
    if (!xdrs->enumeration(&type)) return failed(who);
    if (type < DAXO_BYTE || type > DAXO_DOUBLE) {
      reportError_DAXO(who, "value %u has type code %d (0 to 4 expected)", i, static_cast<int>(type));
      return failed(who);
    }
    types.push_back(static_cast<DataType>(type));
  }
  if (!placeholdersOf(xdrs, count)) return failed(who);
  std::vector<double> storage(count);  // 8 bytes for any type, suitably aligned
  std::vector<const void*> addresses(count);
  for (uint32_t i = 0; i < count; ++i) {
    void* slot = &storage[i];
    addresses[i] = slot;
    bool ok = false;
    switch (types[i]) {
      case DAXO_BYTE: ok = xdrs->u8(static_cast<unsigned char*>(slot)); break;
      case DAXO_SHORT: ok = xdrs->i16(static_cast<int16_t*>(slot)); break;
      case DAXO_INTEGER: {
        // Stored twice; the second item overwrites the first with the same bits.
        int32_t number;
        float bits;
        ok = xdrs->i32(&number) && xdrs->f32(&bits);
        std::memcpy(slot, &bits, sizeof bits);
        break;
      }
      case DAXO_FLOAT: ok = xdrs->f32(static_cast<float*>(slot)); break;
      case DAXO_DOUBLE: ok = xdrs->f64(static_cast<double*>(slot)); break;
    }
    if (!ok) return failed(who);
  }
  *entry = history_newEntry(program_id, count, types.data(), addresses.data());
  if (*entry == nullptr) {
    reportError_DAXO(who, "Unable to allocate memory.");
    return failed(who);
  }
  return true;
}

bool historySection(XDR* xdrs, Image* image) {
  const char* who = "xdr_history";
  if (!decoding(xdrs)) {
    const long total = image->history != nullptr ? getAllSize_Hist(image) : 0;
    if (total > INT_MAX) {
      reportError_DAXO(who, "the history's stored size %ld does not fit in a file", total);
      return failed(who);
    }
    int32_t size = static_cast<int32_t>(total);
    if (!xdrs->i32(&size)) return failed(who);
    for (HistoryEntry* e = image->history; e != nullptr; e = e->next) {
      int id = e->program_id;
      if (!xdrs->enumeration(&id) || !packetRecord(xdrs, id, &e, LONG_MAX)) return failed(who);
    }
    return true;
  }

  int32_t size = 0;
  if (!xdrs->i32(&size)) return failed(who);
  if (size < 0) {
    reportError_DAXO(who, "the history's stored size %d is negative", size);
    return failed(who);
  }
  // The entries are appended to the image's list only once all of them were read.
  HistoryEntry* head = nullptr;
  HistoryEntry** tail = &head;
  long remaining = size;
  while (remaining > 0) {
    int id = 0;
    HistoryEntry* entry = nullptr;
    if (!xdrs->enumeration(&id) || !packetRecord(xdrs, id, &entry, remaining)) {
      history_freeList(head);
      return failed(who);
    }
    const long stored = storedSize_Hist(entry);
    *tail = entry;
    tail = &entry->next;
    if (stored > remaining) {
      reportError_DAXO(who, "the history's entries do not add up to its stored size %d", size);
      history_freeList(head);
      return failed(who);
    }
    remaining -= stored;
  }
  if (head != nullptr) {
    if (image->history == nullptr) {
      image->history = head;
    } else {
      HistoryEntry* last = image->history;
      while (last->next != nullptr) last = last->next;
      last->next = head;
    }
  }
  return true;
}

bool compressedSection(XDR* xdrs, Image* image, FILE* file, const char* path) {
  const char* who = "xdr_compress";
  if (!decoding(xdrs)) {
    FILE* codec = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (codec == nullptr) {
      reportError_DAXO(who, "Cannot open compressed image file");
      return false;
    }
    unsigned char buffer[16384];
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, codec)) > 0) ok = std::fwrite(buffer, 1, n, file) == n;
    ok = ok && !std::ferror(codec) && std::fflush(file) == 0;
    std::fclose(codec);
    if (!ok) reportError_DAXO(who, "copying the compressed image file %s failed", path);
    return ok;
  }

  const int format = image->image_format;
  const daxo::FormatModule* module = daxo::formatModule(format);
  if (module == nullptr || module->decoder == nullptr) {
    reportError_DAXO(who, "image format %d (%s) carries no codec stream", format, imageFormatName(format));
    return false;
  }
  Image* decoded = module->decoder(file);
  if (decoded == nullptr) {
    reportError_DAXO(who, "the %s stream could not be decoded", imageFormatName(format));
    return false;
  }
  if (decoded->bands == 0 || decoded->image_ptr == nullptr) {
    reportError_DAXO(who, "the %s decoder returned no bands", imageFormatName(format));
    history_freeList(decoded->history);
    std::free(decoded->image_ptr);
    std::free(decoded);
    return false;
  }
  // The image takes the decoded bands; the decoder's record goes.
  image->image_ptr = decoded->image_ptr;
  image->bands = decoded->bands;
  history_freeList(decoded->history);
  std::free(decoded);
  return true;
}

bool sameShape(const Matrix* a, const Matrix* b) {
  return a->rows == b->rows && a->cols == b->cols && a->data_type == b->data_type && a->data_format == b->data_format;
}

bool imageRecord(XDR* xdrs, Image* image, FILE* file, const char* path, int compressed) {
  const char* who = "xdr_image";
  const bool reading = decoding(xdrs);
  uint32_t flag = 0, format = 0, space = 0, type = 0, bands = 0, dataFormat = 0;
  int16_t cols = 0, rows = 0;
  if (!reading) {
    const Matrix* band0 = image->image_ptr[0];
    flag = compressed ? 1 : 0;
    format = static_cast<uint32_t>(image->image_format);
    space = static_cast<uint32_t>(image->color_space);
    type = static_cast<uint32_t>(band0->data_type);
    bands = image->bands;
    // Cut to 16 bits: the matrices carry their own sizes.
    cols = static_cast<int16_t>(band0->cols);
    rows = static_cast<int16_t>(band0->rows);
    dataFormat = static_cast<uint32_t>(band0->data_format);
  }
  if (!byteItem(xdrs, &flag) || !byteItem(xdrs, &format) || !byteItem(xdrs, &space) || !byteItem(xdrs, &type) ||
      !byteItem(xdrs, &bands) || !xdrs->i16(&cols) || !xdrs->i16(&rows) || !byteItem(xdrs, &dataFormat))
    return failed(who);
  if (reading) {
    if (flag > 1) {
      reportError_DAXO(who, "compressed flag %u is neither 0 nor 1", flag);
      return failed(who);
    }
    image->image_format = static_cast<ImageFormat>(format);
    image->color_space = static_cast<ColorSpace>(space);
    image->bands = bands;
  }
  if (!xdr_history(xdrs, image, 1)) return failed(who);
  if (flag == 1) return xdr_compress(xdrs, image, file, path) ? true : failed(who);

  uint32_t count = image->bands;
  if (!reading && count > kMaxBands) {
    reportError_DAXO(who, "%u bands are above the limit of %u", count, kMaxBands);
    return failed(who);
  }
  if (!placeholders(xdrs, &count, kMaxBands)) return failed(who);
  if (reading) {
    if (count == 0 || count != bands) {
      reportError_DAXO(who, "the header announces %u bands, the band section %u", bands, count);
      return failed(who);
    }
    image->image_ptr = static_cast<Matrix**>(std::calloc(count, sizeof(Matrix*)));
    if (image->image_ptr == nullptr) {
      reportError_DAXO(who, "Unable to allocate memory.");
      return failed(who);
    }
    image->bands = count;
  }
  const Source source{file, path};
  for (uint32_t k = 0; k < count; ++k) {
    if (!reading) {
      if (image->image_ptr[k] == nullptr || !matrixRecord(xdrs, image->image_ptr[k], &source)) return failed(who);
      continue;
    }
    auto* band = static_cast<Matrix*>(std::calloc(1, sizeof(Matrix)));
    if (band == nullptr) {
      reportError_DAXO(who, "Unable to allocate memory.");
      return failed(who);
    }
    if (!matrixRecord(xdrs, band, &source)) {
      std::free(band);
      return failed(who);
    }
    image->image_ptr[k] = band;
    if (!sameShape(band, image->image_ptr[0])) {
      reportError_DAXO(who, "band %u differs from band 0 in size, data type or data format", k);
      return failed(who);
    }
  }
  return true;
}

// The listing of the reader and the writer; they spell the complex data format differently.
void listAttributes(const char* who, const Image* image, const char* complexName) {
  const Matrix* band0 = image->image_ptr[0];
  reportMsg_DAXO(who, "listing image attributes ...\n");
  reportMsg_DAXO(who, " color space -- %s.\n", colorSpaceName(image->color_space));
  reportMsg_DAXO(who, "   data type -- %s.\n", dataTypeName(band0->data_type));
  reportMsg_DAXO(who, "      format -- %s.\n", band0->data_format == COMPLEX ? complexName : "REAL");
  reportMsg_DAXO(who, "       bands -- %u.\n", image->bands);
  reportMsg_DAXO(who, "        rows -- %d.\n", static_cast<int>(band0->rows));
  reportMsg_DAXO(who, "        cols -- %d.\n", static_cast<int>(band0->cols));
}

}  // namespace

int xdr_matrix(XDR* xdrs, Matrix* matrix) {
  if (xdrs == nullptr || matrix == nullptr) {
    reportError_DAXO("xdr_matrix", "NULL pointer passed.");
    return 0;
  }
  return matrixRecord(xdrs, matrix, nullptr) ? 1 : 0;
}

int xdr_packet(XDR* xdrs, int program_id, HistoryEntry** entry) {
  if (xdrs == nullptr || entry == nullptr || (!decoding(xdrs) && *entry == nullptr)) {
    reportError_DAXO("xdr_packet", "NULL pointer passed.");
    return 0;
  }
  return packetRecord(xdrs, program_id, entry, LONG_MAX) ? 1 : 0;
}

int xdr_history(XDR* xdrs, Image* image, int) {
  if (xdrs == nullptr || image == nullptr) {
    reportError_DAXO("xdr_history", "NULL pointer passed.");
    return 0;
  }
  return historySection(xdrs, image) ? 1 : 0;
}

int xdr_compress(XDR* xdrs, Image* image, FILE* file, const char* path) {
  if (xdrs == nullptr || image == nullptr || file == nullptr) {
    reportError_DAXO("xdr_compress", "NULL pointer passed.");
    return 0;
  }
  return compressedSection(xdrs, image, file, path) ? 1 : 0;
}

int xdr_image(XDR* xdrs, Image* image, FILE* file, const char* path, int, int compressed) {
  if (xdrs == nullptr || image == nullptr ||
      (!decoding(xdrs) && (image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr))) {
    reportError_DAXO("xdr_image", "NULL pointer passed.");
    return 0;
  }
  if (imageRecord(xdrs, image, file, path, compressed)) return 1;
  if (decoding(xdrs)) releaseContents(image);
  return 0;
}

int readMagic_ZUM(FILE* stream) {
  uint32_t code = 0;
  for (int i = 0; i < 3; ++i) {
    const int byte = std::getc(stream);
    if (byte == EOF) {
      reportError_DAXO("readMagic_ZUM", "unexpected EOF while reading magic number");
      return 0;
    }
    code = daxo::shiftInByte(code, static_cast<unsigned char>(byte));
  }
  return static_cast<int>(code);
}

Image* zumtodaxo(const char* name, FILE* stream, int verbose) {
  const char* who = "zumtodaxo";
  if (name == nullptr) name = "";
  if (stream == nullptr) {
    reportError_DAXO(who, "NULL pointer passed.");
    return nullptr;
  }
  if (verbose) reportMsg_DAXO(who, "reading ZUZEdizor \"ZUM\" image from %s ...\n", name);
  if (stream != stdin && static_cast<uint32_t>(readMagic_ZUM(stream)) != kZumMagic) {
    reportError_DAXO(who, "not a ZUZEdizor \"ZUM\" file.");
    return nullptr;
  }
  auto* image = static_cast<Image*>(std::calloc(1, sizeof(Image)));
  if (image == nullptr) {
    reportError_DAXO(who, "could not allocate image structure.");
    return nullptr;
  }
  // A codec's decoder may end the program; what was read so far goes with it.
  daxo::CleanupGuard guard([image] {
    releaseContents(image);
    std::free(image);
  });
  XDR xdrs(stream, daxo::XdrDirection::Decode);
  const bool ok = xdr_image(&xdrs, image, stream, name, 1, 0) != 0;
  if (!ok) {
    guard.releaseNow();
    reportError_DAXO(who, "XDR I/O failed.");
    return nullptr;
  }
  guard.dismiss();
  if (verbose) listAttributes(who, image, "COMPLEX");
  return image;
}

int daxotozum(Image* image, const char* path, FILE* stream, int history, int compressed, int verbose) {
  const char* who = "daxotozum";
  if (image == nullptr || stream == nullptr) {
    reportError_DAXO(who, "NULL pointer passed.");
    return 0;
  }
  if (image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO(who, "Invalid structure passed.");
    return 0;
  }
  if (path == nullptr) path = "";
  if (verbose) listAttributes(who, image, "COMPEX");
  if (std::fputc('Z', stream) == EOF || std::fputc('u', stream) == EOF || std::fputc('M', stream) == EOF) {
    reportError_DAXO(who, "error writing magic number");
    return 0;
  }
  XDR xdrs(stream, daxo::XdrDirection::Encode);
  const bool ok = xdr_image(&xdrs, image, stream, path, history, compressed) != 0 && xdrs.flush();
  if (!ok) {
    reportError_DAXO(who, "XDR I/O failed.");
    reportError_DAXO(who, "could not write image to %s.", path);
    return 0;
  }
  return 1;
}

int read_Matrix(Matrix* matrix, const char* path) {
  if (matrix == nullptr || path == nullptr) {
    reportError_DAXO("read_Matrix", "NULL pointer passed.");
    return 0;
  }
  FILE* stream = openREAD_DAXO(path);
  if (stream == nullptr) return 0;
  XDR xdrs(stream, daxo::XdrDirection::Decode);
  const Source source{stream, path};
  const bool ok = matrixRecord(&xdrs, matrix, &source);
  close_DAXO(stream);
  if (!ok) {
    reportError_DAXO("read_Matrix", "could not read matrix from %s.", path);
    return 0;
  }
  return 1;
}

int write_Matrix(const Matrix* matrix, const char* path) {
  if (matrix == nullptr || path == nullptr) {
    reportError_DAXO("write_Matrix", "NULL pointer passed.");
    return 0;
  }
  FILE* stream = openWrite_DAXO(path, 0);
  if (stream == nullptr) return 0;
  XDR xdrs(stream, daxo::XdrDirection::Encode);
  // Encoding only reads the record.
  const bool ok = matrixRecord(&xdrs, const_cast<Matrix*>(matrix), nullptr) && xdrs.flush();
  close_DAXO(stream);
  if (!ok) {
    reportError_DAXO("write_Matrix", "could not write matrix to %s.", path);
    return 0;
  }
  return 1;
}

// --- format module -----------------------------------------------------------------------------

namespace {

void keepCodecOrMarkZum(Image* image) {
  if (!isCodecFormat_DAXO(image->image_format)) image->image_format = ZUM;
}

Image* readZum(const daxo::ReadRequest& request) { return zumtodaxo(request.name, request.stream, request.verbose); }

// An image that a codec compressed is written with the codec's output file as its payload when
// that file is there; anything else is written with its bands.
int writeZum(Image* image, const daxo::WriteRequest& request) {
  if (isCodecFormat_DAXO(image->image_format)) {
    char* codecFile = codecOutputName_DAXO(request.path, image->image_format);
    FILE* probe = codecFile != nullptr ? std::fopen(codecFile, "rb") : nullptr;
    if (probe != nullptr) {
      std::fclose(probe);
      const int written = daxotozum(image, codecFile, request.stream, 1, 1, request.verbose);
      std::free(codecFile);
      return written;
    }
    std::free(codecFile);
  }
  return daxotozum(image, request.name, request.stream, 1, 0, request.verbose);
}

// ZUM has no dialogue: asking for one writes the same file.
int setupZum(Image** image, const daxo::WriteRequest& request) { return writeZum(*image, request); }

constexpr daxo::MagicRule kZumFileMagic[] = {{.order = 11, .lead = "ZuM"}};
constexpr daxo::MagicRule kZumStreamMagic[] = {{.order = 3, .lead = "ZuM"}};
constexpr const char* kZumAliases[] = {"zum"};

}  // namespace

namespace daxo {
extern const FormatModule kZumFormat{.name = "ZUM", .magic = kZumFileMagic, .streamMagic = kZumStreamMagic,
                                     .aliases = kZumAliases, .read = readZum, .afterRead = keepCodecOrMarkZum,
                                     .write = writeZum, .setup = setupZum, .support = 7};
}  // namespace daxo
