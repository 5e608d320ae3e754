// The picture header of our own codec streams and the helpers their encoders and decoders share.
#include "codecs/codec_stream.h"

#include <cmath>
#include <cstring>

#include "core/messages.h"
#include "core/limits.h"

namespace daxo {

// Encoding and decoding meet in one four-number picture header: the writer emits colour space,
// bands, rows and cols in the order the reader takes them back. An encoder needs encodableBytes to
// pass first, because the header is built from band 0 without a null check. A decoder reads the
// magic, then the header, and checkPaddedRaster relies on the nonzero dimensions established
// there.
CodecPicture codecPictureOf(const Image* image) {
  const Matrix* band0 = image->image_ptr[0];
  return CodecPicture{static_cast<uint32_t>(image->color_space), image->bands, band0->rows, band0->cols};
}

void writeCodecPicture(StreamWriter& out, const CodecPicture& picture) {
  out.be32(picture.colorSpace);
  out.be32(picture.bands);
  out.be32(picture.rows);
  out.be32(picture.cols);
}

bool readCodecMagic(StreamReader& in, const char* who, const char* magic, size_t count) {
  unsigned char bytes[8] = {};
  // The size test comes first, so a magic longer than the 8-byte buffer is refused before anything
  // is read into it.
  if (count > sizeof bytes || !in.bytes(bytes, count) || std::memcmp(bytes, magic, count) != 0) {
    reportError_DAXO(who, "Wrong image format: the stream does not begin with its magic number\n");
    return false;
  }
  return true;
}

bool readCodecPicture(StreamReader& in, const char* who, CodecPicture* picture) {
  picture->colorSpace = in.be32();
  picture->bands = in.be32();
  picture->rows = in.be32();
  picture->cols = in.be32();
  // One test covers all four reads, and it precedes the range checks so that a truncated stream is
  // reported as such.
  if (!in.ok()) {
    reportError_DAXO(who, "the stream ends inside its picture header\n");
    return false;
  }
  // The field is unsigned, so a stored -1 arrives as 4294967295 and is refused here too.
  if (picture->colorSpace > XYZ) {
    reportError_DAXO(who, "colour space %u is not one of 0 to 9\n", picture->colorSpace);
    return false;
  }
  if (picture->bands == 0 || picture->bands > kCodecMaxBands) {
    reportError_DAXO(who, "%u bands: a stream holds 1 to %u\n", picture->bands, kCodecMaxBands);
    return false;
  }
  if (picture->rows == 0 || picture->cols == 0) {
    reportError_DAXO(who, "a picture of %u x %u pixels has nothing to decode\n", picture->rows, picture->cols);
    return false;
  }
  return true;
}

bool checkPaddedRaster(const char* who, const CodecPicture& picture, uint32_t B, size_t elementSize) {
  size_t bytes = 0;
  // The padded size is what counts: with B = 8, 17 rows become (17 + 7) / 8 * 8 = 24. The byte
  // total is dropped; only the verdict is used.
  return checkRaster(who, "the codec stream", wholeBlocks(picture.rows, B), wholeBlocks(picture.cols, B), picture.bands,
                     elementSize, &bytes);
}

bool encodableBytes(const Image* image, const char* who) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr) {
    reportError_DAXO(who, "NULL pointer passed.\n");
    return false;
  }
  const Matrix* band0 = image->image_ptr[0];
  if (band0->data_type != DAXO_BYTE || band0->data_format != REAL) {
    reportError_DAXO(who, "the codec takes REAL DAXO_BYTE images, not %s %s ones\n", dataFormatName(band0->data_format),
                     dataTypeName(band0->data_type));
    return false;
  }
  if (image->bands > kCodecMaxBands) {
    reportError_DAXO(who, "%u bands: the codec takes 1 to %u\n", image->bands, kCodecMaxBands);
    return false;
  }
  return true;
}

FILE* createCodecFile(const char* who, const char* path) {
  FILE* file = path == nullptr ? nullptr : std::fopen(path, "wb");
  if (file == nullptr) reportError_DAXO(who, "cannot open file to write: %s\n", path == nullptr ? "(null)" : path);
  return file;
}

bool closeCodecFile(const char* who, const char* path, FILE* file, bool written) {
  // Flushing comes before ferror so that an error in still-buffered data is seen. Both results are
  // computed before written is tested, so the file is closed even after a failed encode.
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  if (written && flushed && closed) return true;
  reportError_DAXO(who, "could not write the codec stream to %s\n", path);
  return false;
}

// A caller can pass the encoder call itself as result: arguments are evaluated before the body
// runs, so the encoder is done with image when it is deleted.
int consumed(Image* image, int result) {
  if (image != nullptr) delete_Image(image);
  return result;
}

}  // namespace daxo
