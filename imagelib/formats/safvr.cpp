// SAFVR images (read only). The header is five big-endian 32-bit words, PhysicalImageNumber,
// IsColor, DigitizeBand, XSize and YSize, padded to 24 bytes; then XSize x YSize bytes per band,
// rows top to bottom, the three planes of a colour file one after the other. These are the
// files the identification accepts: a file is taken for SAFVR when its size is exactly the
// pixels plus 24.
#include "formats/safvr.h"

#include <cstdio>

#include "core/messages.h"
#include "core/byteorder.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

constexpr const char* kReaderName = "safvrtodaxo";
constexpr uint64_t kDataStart = 24;
constexpr uint64_t kHeaderWords = 5;

}  // namespace

Image* safvrtodaxo(const char* name, FILE* stream, int verbose) {
  if (name == nullptr) name = "";
  if (stream == nullptr) {
    reportError_DAXO(kReaderName, "NULL pointer passed.\n");
    return nullptr;
  }
  daxo::StreamReader in(stream);
  const uint32_t physicalImageNumber = in.be32();
  const uint32_t isColor = in.be32();
  const uint32_t digitizeBand = in.be32();
  const uint32_t xSize = in.be32();
  const uint32_t ySize = in.be32();
  in.skip(kDataStart - 4 * kHeaderWords);
  if (!in.ok()) {
    reportError_DAXO(kReaderName, "'%s' ends inside its 24-byte SAFVR header; not read\n", name);
    return nullptr;
  }
  if (verbose) {
    fprintf(stdout, "Loading SAFVR Image file %s:\n", name);
    fprintf(stdout, "\tPhysicalImageNumber:  %d\n", static_cast<int>(physicalImageNumber));
    fprintf(stdout, "\t            IsColor:  %d\n", static_cast<int>(isColor));
    fprintf(stdout, "\t       DigitizeBand:  %d\n", static_cast<int>(digitizeBand));
    fprintf(stdout, "\t              XSize:  %d\n", static_cast<int>(xSize));
    fprintf(stdout, "\t              YSize:  %d\n", static_cast<int>(ySize));
    fflush(stdout);
  }
  if (isColor > 1) {
    reportError_DAXO(kReaderName, "'%s' has IsColor %u: 0 (gray) or 1 (colour) expected; not read\n", name, isColor);
    return nullptr;
  }
  const uint32_t bands = 2 * isColor + 1;
  if (!daxo::checkRaster(kReaderName, name, ySize, xSize, bands, 1, nullptr)) return nullptr;
  Image* image = new_Image(PGM, isColor ? RGB : GRAY_SCALE, static_cast<int>(bands), ySize, xSize, DAXO_BYTE, REAL);
  if (image == nullptr) return nullptr;
  // Pixels missing at the end of the file stay 0.
  const size_t plane = static_cast<size_t>(xSize) * ySize;
  for (uint32_t b = 0; b < bands; ++b)
    if (std::fread(image->image_ptr[b]->real_rows[0], 1, plane, stream) != plane) break;
  return image;
}

// --- format module ------------------------------------------------------------------------------

namespace {

Image* readSafvr(const daxo::ReadRequest& r) { return safvrtodaxo(r.name, r.stream, r.verbose); }

// SAFVR files have no magic number: a header with zeros where the format keeps them, whose
// picture size plus the 24 header bytes is the file's size, tells them. Returns that size, or 0
// when the header does not look like one.
long long safvrFileSize(const unsigned char* b, size_t count) {
  if (count < 20) return 0;
  for (int i : {4, 5, 6, 12, 13, 16, 17})
    if (b[i] != 0) return 0;
  if (b[7] > 1) return 0;
  long long pixels = static_cast<long long>(daxo::loadBE16(b + 14)) * daxo::loadBE16(b + 18);
  if (b[7] == 1) pixels *= 3;
  return pixels != 0 ? pixels + 24 : 0;
}

}  // namespace

namespace daxo {
extern const FormatModule kSafvrFormat{.name = "SAFVR", .sizeRule = safvrFileSize, .read = readSafvr};
}  // namespace daxo
