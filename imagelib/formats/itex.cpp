// ITEX gray images. The header, all 16-bit fields little-endian:
//   0 "IM" | 2 comment length | 4 width | 6 height | 8 x offset | 10 y offset | 12 file type
//   (0: uncompressed) | 13..62 reserved, zero | 63 comment | 63 + comment length: the pixels,
//   one byte each, rows top to bottom.
#include "formats/itex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/luminance.h"
#include "core/messages.h"
#include "formats/formats.h"
#include "core/byteorder.h"
#include "formats/format_module.h"
#include "formats/setup.h"
#include "core/limits.h"

const char* const kItexDefaultComment_DAXO = "DAXO Image Converter - daxotoitex()";

namespace {

constexpr const char* kReaderName = "itextodaxo";
constexpr const char* kWriterName = "daxotoitex";

constexpr size_t kFixedFields = 13;   // magic to file type
constexpr size_t kCommentStart = 63;  // after the reserved section
constexpr uint32_t kLargestSide = 0xFFFF;

// Field offsets within the header.
constexpr size_t kCommentLength = 2, kWidth = 4, kHeight = 6, kFileType = 12;

// What the reader keeps of the comment: 255 characters and the terminating zero. The rest of a
// longer comment is passed over, so that the pixels still start where the header says.
constexpr size_t kCommentBuffer = 256;

}  // namespace

Image* itextodaxo(const char* name, FILE* stream, int verbose) {
  setProgram_DAXO(kReaderName, verbose);
  if (name == nullptr) name = "";
  if (stream == nullptr) {
    converterError_DAXO("NULL pointer passed.");
    return nullptr;
  }
  // On the standard input the identification has taken the magic; the other fields keep their
  // offsets.
  unsigned char header[kFixedFields] = {'I', 'M'};
  const size_t first = stream == stdin ? 2 : 0;
  daxo::StreamReader in(stream);
  if (!in.bytes(header + first, kFixedFields - first)) {
    converterError_DAXO("'%s' ends inside its ITEX header; not read", name);
    return nullptr;
  }
  if (header[0] != 'I' || header[1] != 'M') {
    converterError_DAXO("Attempted to Read Non ITEX Image File");
    return nullptr;
  }
  const uint32_t commentLength = daxo::loadLE16(header + kCommentLength);
  const uint32_t cols = daxo::loadLE16(header + kWidth);
  const uint32_t rows = daxo::loadLE16(header + kHeight);
  converterMsg_DAXO("loading %dx%d ITEX image data - %s", static_cast<int>(cols), static_cast<int>(rows), name);
  converterMsg_DAXO("8 bits per sample.");
  converterMsg_DAXO("1 sample per pixel.");
  if (header[kFileType] != 0) {
    converterError_DAXO("ITEX format appears to be compressed - can not handle this!");
    return nullptr;
  }
  if (!daxo::checkRaster(kReaderName, name, rows, cols, 1, 1, nullptr)) return nullptr;
  const uint64_t pixels = uint64_t{rows} * cols;
  if (!daxo::holdsHalf(kReaderName, name, stream, pixels, kCommentStart - kFixedFields + commentLength)) return nullptr;
  Image* image = new_Image(ITX, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
  if (image == nullptr) {
    converterError_DAXO("could not allocate Image structure");
    return nullptr;
  }

  if (!in.skip(kCommentStart - kFixedFields)) converterError_DAXO("ITEX reserved section apparently is not!");
  char comment[kCommentBuffer] = {};
  const size_t kept = commentLength < kCommentBuffer - 1 ? commentLength : kCommentBuffer - 1;
  const bool commentRead = in.bytes(comment, kept) && in.skip(commentLength - kept);
  if (commentLength != 0 && !commentRead) converterError_DAXO("could not read ITEX comment");
  if (commentLength == 0)
    converterMsg_DAXO("ITEX image file contains no comment\n");
  else
    converterMsg_DAXO("the comment contained in the ITEX image file is: \n            %s\n", comment);

  // Pixels missing at the end of the file stay 0; the read is then reported as incomplete.
  const size_t got = in.ok() ? std::fread(image->image_ptr[0]->real_rows[0], 1, static_cast<size_t>(pixels), stream) : 0;
  if (got < pixels) daxo::reportShortData(kReaderName, name, got, pixels);
  return image;
}

int daxotoitex(Image* image, const char* path, FILE* stream, const char* comment, int) {
  setProgram_DAXO(kWriterName, 1);
  if (image == nullptr || stream == nullptr || image->bands == 0 || image->image_ptr == nullptr ||
      image->image_ptr[0] == nullptr) {
    converterError_DAXO("NULL pointer passed.");
    return 0;
  }
  if (path == nullptr) path = "";
  if (comment == nullptr) comment = "";
  const Matrix* band = image->image_ptr[0];
  if (band->cols > kLargestSide || band->rows > kLargestSide) {
    converterError_DAXO("a %ux%u picture does not fit in an ITEX header (at most 65535 pixels a side); nothing written",
                        band->cols, band->rows);
    return 0;
  }
  // The comment and its zero byte must fit in the 16-bit length field.
  const size_t textLength = std::min<size_t>(std::strlen(comment), kLargestSide - 1);
  unsigned char* scratch = nullptr;
  if (band->data_type != DAXO_BYTE) {
    scratch = static_cast<unsigned char*>(std::malloc(band->cols + 1u));
    if (scratch == nullptr) {
      converterError_DAXO("Unable to allocate memory.");
      return 0;
    }
  }

  converterMsg_DAXO("opening binary ITEX output file as: %s", path);
  unsigned char header[kCommentStart] = {'I', 'M'};
  daxo::storeLE16(header + kCommentLength, static_cast<uint16_t>(textLength + 1));
  daxo::storeLE16(header + kWidth, static_cast<uint16_t>(band->cols));
  daxo::storeLE16(header + kHeight, static_cast<uint16_t>(band->rows));
  // The offsets, the file type (uncompressed) and the reserved section stay zero. They are
  // written rather than skipped, so that the file can also go to a pipe.
  daxo::StreamWriter out(stream);
  out.bytes(header, sizeof header);
  out.bytes(comment, textLength);
  out.u8(0);
  converterMsg_DAXO("image comment: %s", comment);
  for (uint32_t r = 0; r < band->rows; ++r) out.bytes(byteRow_DAXO(band, r, scratch), band->cols);
  std::free(scratch);
  converterMsg_DAXO("writing %dx%d 8-bit grayscale image", static_cast<int>(band->cols), static_cast<int>(band->rows));
  converterMsg_DAXO("8 bits per sample.");
  converterMsg_DAXO("1 sample per pixel.\n");
  return out.ok() ? 1 : 0;
}

// --- write set-up dialogue ----------------------------------------------------------------------

int itex_setup(Image** imageP, const char* path, FILE* stream, int verbose) {
  const char* prefix = "itex_setup";
  if (!daxo::usable(prefix, imageP, path)) return 0;
  char comment[80];
  if (!daxo::askComment(prefix, "ITEX", comment)) return daxo::endedEarly(prefix);
  const int original = (*imageP)->color_space;
  daxo::record(*imageP, ITX, GRAY_SCALE);
  if (original == RGB) {
    *imageP = DAXOluminance(*imageP);
    if (*imageP == nullptr) return 0;
    daxo::record(*imageP, ITX, GRAY_SCALE);
  }
  return daxotoitex(*imageP, path, stream, comment, verbose);
}

// --- format module ------------------------------------------------------------------------------

namespace {

Image* readItex(const daxo::ReadRequest& r) { return itextodaxo(r.name, r.stream, r.verbose); }

int writeItex(Image* image, const daxo::WriteRequest& r) {
  return daxotoitex(image, r.name, r.stream, kItexDefaultComment_DAXO, r.verbose);
}

int setupItex(Image** image, const daxo::WriteRequest& r) { return itex_setup(image, r.name, r.stream, r.verbose); }

constexpr daxo::MagicRule kItexMagic[] = {{.order = 9, .lead = "IM"}};
constexpr daxo::MagicRule kItexStreamMagic[] = {{.order = 4, .lead = "IM"}};
constexpr const char* kItexAliases[] = {"itx"};

}  // namespace

namespace daxo {
extern const FormatModule kItexFormat{.name = "ITX", .magic = kItexMagic, .streamMagic = kItexStreamMagic,
                                      .aliases = kItexAliases, .read = readItex, .write = writeItex,
                                      .setup = setupItex, .support = 2};
}  // namespace daxo
