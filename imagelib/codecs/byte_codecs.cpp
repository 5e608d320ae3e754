// Output files, size reports, byte planes and header checks of the byte-wise codecs.
#include "codecs/byte_codecs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/messages.h"
#include "core/cleanup.h"
#include "core/limits.h"

namespace daxo {

// A file still open here was never closed by its encoder, so it is unfinished. Clearing ok_ first
// makes close() skip its own message and remove the file instead of keeping it.
CodecOutput::~CodecOutput() {
  if (file_ == nullptr) return;
  ok_ = false;
  close("CodecOutput");
}

// Only the pointer to the path is kept, and close() uses it again, so the caller's string must
// live until then. ok_ becomes true even when the open fails, so a caller must stop on false and
// write nothing.
bool CodecOutput::create(const char* path, const char* mode) {
  path_ = path;
  ok_ = true;
  file_ = path != nullptr ? std::fopen(path, mode) : nullptr;
  return file_ != nullptr;
}

void CodecOutput::failed(const char* failure, bool systemText) {
  // Saved before any output, since printing may change errno.
  const int error = errno;
  // The write methods test ok_ first, so only the first failure prints its text and later writes
  // do nothing.
  ok_ = false;
  if (systemText)
    std::printf("%s: %s\n", failure, std::strerror(error));
  else
    std::fputs(failure, stdout);
}

// putc writes into the stdio buffer, so a full disk may show up only in a later call or in
// close(). An encoder therefore can't count its output as written until close() returns true.
void CodecOutput::byte(unsigned char value, const char* failure) {
  if (ok_ && std::putc(value, file_) == EOF) failed(failure, false);
}

void CodecOutput::byteWithSystemText(unsigned char value, const char* failure) {
  if (ok_ && std::putc(value, file_) == EOF) failed(failure, true);
}

void CodecOutput::le32(int32_t value, const char* failure) {
  unsigned char bytes[4];
  storeLE32(bytes, static_cast<uint32_t>(value));
  if (ok_ && std::fwrite(bytes, 1, sizeof bytes, file_) != sizeof bytes) failed(failure, false);
}

// Returns true only when every write, the flush and the fclose succeeded. In the other cases with
// an open file, the partial output is removed. A second call finds no open file and returns false,
// even after a first one that succeeded.
bool CodecOutput::close(const char* who) {
  if (file_ == nullptr) return false;
  // The flush brings out delayed write errors while the stream still exists, and ferror also
  // catches those of earlier writes.
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  // fclose may overwrite errno, so the flush's error is kept for the message below.
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  // Keeps the destructor from closing the stream a second time.
  file_ = nullptr;
  // An earlier failed write has already printed its text, so a message comes only when ok_ still
  // held up to this point.
  if (ok_ && (!flushed || !closed))
    reportError_DAXO(who, "could not write %s: %s\n", path_, std::strerror(flushed ? errno : error));
  if (ok_ && flushed && closed) return true;
  ok_ = false;
  // Only a regular file is removed: a device or a pipe given as the path stays as it is.
  struct stat status;
  if (stat(path_, &status) == 0 && S_ISREG(status.st_mode)) std::remove(path_);
  return false;
}

void reportCompression(const char* path, uint64_t rawBytes, const char* ratioFormat) {
  struct stat status;
  // An empty file is left out as well, which keeps the division below from having a zero divisor.
  if (!noticesOn_DAXO() || stat(path, &status) != 0 || status.st_size <= 0) return;
  const long size = static_cast<long>(status.st_size);
  std::printf("\nThe original raw data occupies %ld bytes", static_cast<long>(rawBytes));
  std::printf("\nThe compressed data occupies %ld bytes", size);
  // ratioFormat must take exactly one double. For 4096 raw bytes in a file of 1024, it prints
  // 4.000000.
  std::printf(ratioFormat, static_cast<double>(rawBytes) / static_cast<double>(size));
}

// Gives the encoders one byte pointer per band. Byte images are not copied: the pointers lead into
// the image's own pixels, so the image must outlive this object. Other types are converted into
// one buffer, band after band. Type and size come from band 0 and are applied to all bands.
BytePlanes::BytePlanes(const Image* image, const char* who)
    : converted_(image->image_ptr[0]->data_type == DAXO_BYTE
                     ? 0
                     : static_cast<size_t>(image->bands) * image->image_ptr[0]->rows * image->image_ptr[0]->cols),
      planes_(image->bands),
      bands_(image->bands),
      rows_(image->image_ptr[0]->rows),
      cols_(image->image_ptr[0]->cols) {
  const int type = image->image_ptr[0]->data_type;
  // A constructor can't return a failure, so callers must test ok() before using a band.
  if (!converted_.ok() || !planes_.ok()) {
    reportError_DAXO(who, "not enough memory for the %u bands as bytes\n", bands_);
    ok_ = false;
    return;
  }
  const size_t plane = static_cast<size_t>(rows_) * cols_;
  if (type != DAXO_BYTE)
    reportMsg_DAXO(who, "coding the %s samples as bytes (rounded, limited to 0..255)\n", dataTypeName(type));
  for (uint32_t k = 0; k < bands_; ++k) {
    const Matrix* band = image->image_ptr[k];
    if (type == DAXO_BYTE) {
      planes_[k] = band->real_rows[0];
    } else {
      // With bands of 4 x 5 pixels, plane is 20 and band 2 starts at byte 40 of the buffer.
      castVector(band->real_rows[0], converted_.get() + k * plane, plane, type, DAXO_BYTE);
      planes_[k] = converted_.get() + k * plane;
    }
  }
}

// Must pass before BytePlanes is built, whose initialisers read image_ptr[0] without a test.
bool encodableImage(const Image* image, const char* who) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO(who, "NULL pointer passed.\n");
    return false;
  }
  if (dataTypeSize(image->image_ptr[0]->data_type) == 0) {
    reportError_DAXO(who, "unknown data type %d\n", image->image_ptr[0]->data_type);
    return false;
  }
  return true;
}

// The sizes come in signed, so a stored number with its top bit set arrives negative and is
// refused here, before the casts below could turn it into a huge unsigned size.
bool checkDecodedPicture(const char* who, int64_t rows, int64_t cols, int64_t bands, size_t elementSize) {
  if (rows < 1 || cols < 1 || bands < 1) {
    reportError_DAXO(who, "the stream announces %lld rows, %lld columns and %lld bands; nothing to decode\n",
                     static_cast<long long>(rows), static_cast<long long>(cols), static_cast<long long>(bands));
    return false;
  }
  if (bands > kByteCodecMaxBands) {
    reportError_DAXO(who, "the stream announces %lld bands; a decoder makes at most %u\n",
                     static_cast<long long>(bands), kByteCodecMaxBands);
    return false;
  }
  size_t bytes = 0;
  return checkRaster(who, "the codec stream", static_cast<uint64_t>(rows), static_cast<uint64_t>(cols),
                     static_cast<uint64_t>(bands), elementSize, &bytes);
}

bool readPictureSize(StreamReader& in, const char* who, const char* magic, size_t length, const char* text,
                     PictureSize* size) {
  if (!readMagic(in, magic, length, text, stdout)) return false;
  size->rows = static_cast<int32_t>(in.le32());
  size->cols = static_cast<int32_t>(in.le32());
  size->bands = static_cast<int32_t>(in.le32());
  // One test after the three reads is enough, because none of the numbers is used before it.
  if (!in.ok()) {
    reportError_DAXO(who, "the stream ends inside its header\n");
    return false;
  }
  return checkDecodedPicture(who, size->rows, size->cols, size->bands, 1);
}

// The order of the eight numbers is the stream format: readBlockHeader lists the same fields in
// the same order, and the two must change together.
void writeBlockHeader(CodecOutput& out, const BlockHeader& header) {
  const int32_t numbers[8] = {header.imageFormat, header.colorSpace, header.bands,      header.rows,
                              header.cols,        header.dataType,   header.dataFormat, header.blockSize};
  static const char* const failures[8] = {"cannot write1\n", "cannot write2\n", "cannot write3\n",
                                          "cannot write4\n", "cannot write5\n", "cannot write6\n",
                                          "cannot write7\n", "cannot write8\n"};
  for (int i = 0; i < 8; ++i) out.le32(numbers[i], failures[i]);
}

bool readBlockHeader(StreamReader& in, BlockHeader* header) {
  int32_t* numbers[8] = {&header->imageFormat, &header->colorSpace, &header->bands,      &header->rows,
                         &header->cols,        &header->dataType,   &header->dataFormat, &header->blockSize};
  for (int32_t* number : numbers) {
    *number = static_cast<int32_t>(in.le32());
    if (!in.ok()) {
      std::fputs("cannot read\n", stdout);
      return false;
    }
  }
  return true;
}

// Runs before the picture is allocated, so that a short stream can't ask for a large one. The
// order matters: the type is known before its size is used, and the block size is at least 1
// before it divides.
bool checkBlockHeader(const char* who, const BlockHeader& header, int64_t maxBlock, FILE* stream,
                      uint64_t recordBytes, uint64_t* blocksPerBand) {
  if (header.colorSpace < BINARY || header.colorSpace > XYZ) {
    reportError_DAXO(who, "colour space %d is not one of 0 to 9\n", header.colorSpace);
    return false;
  }
  if (dataTypeSize(header.dataType) == 0 || (header.dataFormat != REAL && header.dataFormat != COMPLEX)) {
    reportError_DAXO(who, "data type %d and data format %d: expected a type of 0 to 4 and a format of 0 or 1\n",
                     header.dataType, header.dataFormat);
    return false;
  }
  if (header.blockSize < 1 || header.blockSize > maxBlock) {
    reportError_DAXO(who, "block size %d: a stream's blocks are 1 to %lld pixels wide\n", header.blockSize,
                     static_cast<long long>(maxBlock));
    return false;
  }
  // Uses the header's type, not bytes, since finishBlockImage casts the picture to that type.
  // COMPLEX is 1, so it doubles the size.
  const size_t elementSize = dataTypeSize(header.dataType) * (1 + static_cast<size_t>(header.dataFormat));
  if (!checkDecodedPicture(who, header.rows, header.cols, header.bands, elementSize)) return false;
  // Only whole blocks count. A picture of 10 x 9 with B = 4 has 2 * 2 = 4 blocks per band; with
  // records of 4 bytes and 3 bands, the stream must still hold 48 bytes.
  const uint64_t B = static_cast<uint64_t>(header.blockSize);
  *blocksPerBand = (static_cast<uint64_t>(header.rows) / B) * (static_cast<uint64_t>(header.cols) / B);
  uint64_t needed = 0;
  if (!multiplyChecked(*blocksPerBand, static_cast<uint64_t>(header.bands), recordBytes, &needed)) {
    reportError_DAXO(who, "the stream announces more blocks than any file holds\n");
    return false;
  }
  return fileHolds(who, "the codec stream", stream, needed);
}

// Call only after checkBlockHeader, as the sizes are cast to unsigned. The samples are bytes
// whatever type the header names, because the decoder fills in bytes first.
Image* newBlockImage(const BlockHeader& header) {
  return new_Image(header.imageFormat, header.colorSpace, header.bands, static_cast<uint32_t>(header.rows),
                   static_cast<uint32_t>(header.cols), DAXO_BYTE, header.dataFormat);
}

// Takes over the image: when the cast fails, it is deleted here and the caller must not touch it
// again.
Image* finishBlockImage(Image* image, const BlockHeader& header, ImageFormat format, const char* who) {
  if (header.dataType != DAXO_BYTE && cast_Image(image, header.dataType) != 1) {
    reportError_DAXO(who, "could not make the decoded picture %s\n", dataTypeName(header.dataType));
    delete_Image(image);
    return nullptr;
  }
  image->image_format = format;
  return image;
}

Image* decodeFile(const char* path, Image* (*decode)(FILE* stream), const char* text, FILE* report) {
  FILE* stream = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (stream == nullptr) {
    std::fputs(text, report);
    return nullptr;
  }
  // The guard owns the close, so decode must leave the stream open, on failure too.
  CleanupGuard closer([stream] { std::fclose(stream); });
  Image* image = decode(stream);
  closer.releaseNow();
  return image;
}

Image* decodeRunFile(const char* path, Image* (*decode)(FILE* stream)) {
  return decodeFile(path, decode, "\nError opening the file\n", stdout);
}

bool streamGiven(const char* who, FILE* stream) {
  if (stream != nullptr) return true;
  reportError_DAXO(who, "NULL pointer passed.\n");
  return false;
}

bool readMagic(StreamReader& in, const char* magic, size_t length, const char* text, FILE* report) {
  char found[8] = {};
  // A magic longer than the 8-byte buffer, a stream that ends early and a wrong magic all give the
  // same text.
  if (length <= sizeof found && in.bytes(found, length) && std::memcmp(found, magic, length) == 0) return true;
  std::fputs(text, report);
  return false;
}

// Expects sizes that checkDecodedPicture has passed, since the casts to 32 bits don't test them.
// Two bands also make a PPM RGB image.
Image* newDecodedImage(int64_t bands, int64_t rows, int64_t cols) {
  const auto r = static_cast<uint32_t>(rows), c = static_cast<uint32_t>(cols);
  return bands == 1 ? new_Image(PGM, GRAY_SCALE, 1, r, c, DAXO_BYTE, REAL)
                    : new_Image(PPM, RGB, static_cast<int>(bands), r, c, DAXO_BYTE, REAL);
}

}  // namespace daxo
