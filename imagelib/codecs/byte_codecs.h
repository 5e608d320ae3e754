// What the byte-wise codecs (block truncation, grey-level and bit-plane run length) share: the
// output file written byte by byte with the message of the first write that fails, the size
// report of an encoder, the planes of an image taken as bytes, the checks a decoder makes on the
// picture a stream announces, and the eight-number header of the block-truncation streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/image.h"
#include "codecs/codec_stream.h"
#include "core/byteorder.h"
#include "core/elements.h"

namespace daxo {

// A decoder makes no more bands than this from a stream (each band is at least three
// allocations, and a stream whose blocks are larger than the picture carries no pixels at all).
constexpr uint32_t kByteCodecMaxBands = 1024;

// An encoder's output file. Each write names the text printed on the standard output when it is
// the first write that fails; writes after a failure are dropped.
class CodecOutput {
 public:
  CodecOutput() = default;
  CodecOutput(const CodecOutput&) = delete;
  CodecOutput& operator=(const CodecOutput&) = delete;
  // An output still open here was abandoned: it is closed and removed.
  ~CodecOutput();

  // Creates (or truncates) path with the stdio mode; false when it can not be created.
  bool create(const char* path, const char* mode);
  void byte(unsigned char value, const char* failure);
  void le32(int32_t value, const char* failure);
  // As byte, with the system's error text after the failure text (as perror prints it).
  void byteWithSystemText(unsigned char value, const char* failure);
  bool ok() const { return ok_; }

  // Closes the file. True when every byte reached it. Otherwise (a failed write, or a close that
  // failed, reported under who) the unfinished file is removed and false is returned, so that no
  // half-written stream is left for a compressed ZUM file to carry.
  bool close(const char* who);

 private:
  void failed(const char* failure, bool systemText);
  FILE* file_ = nullptr;
  const char* path_ = nullptr;
  bool ok_ = true;
};

// The report every encoder prints on the standard output after closing its file: the raw size
// (bands x cols x rows), the size of the file at path and their ratio, printed with ratioFormat
// (which takes one double). Nothing is printed when the file system gives no size.
void reportCompression(const char* path, uint64_t rawBytes, const char* ratioFormat);

// Reads a codec stream's magic of length bytes. False, after printing text on report (the
// codec's own message), when the stream ends first or holds another magic.
bool readMagic(StreamReader& in, const char* magic, size_t length, const char* text, FILE* report);

// A new DAXO_BYTE image of a decoded picture: one band is a PGM gray picture, more an RGB one.
// Null after new_Image's message.
Image* newDecodedImage(int64_t bands, int64_t rows, int64_t cols);

// The file decoder of a codec: opens path for binary reading and decodes it with decode; the
// file is closed afterwards, also when the decoder ends the program. When the file can not be
// opened, prints text on report (the codec's own message) and returns null.
Image* decodeFile(const char* path, Image* (*decode)(FILE* stream), const char* text, FILE* report);

// decodeFile with the open failure message of the run-length and entropy codecs (BRC, GLR, HUF,
// ZVL) on the standard output.
Image* decodeRunFile(const char* path, Image* (*decode)(FILE* stream));

// Returns true when a stream decoder was given a stream; false after "NULL pointer passed." under
// who.
bool streamGiven(const char* who, FILE* stream);

// The real plane of every band of an image as bytes. DAXO_BYTE bands are used as they are;
// other types are converted by the library's conversion rule (rounded, limited to 0..255) after
// a notice under who saying so.
class BytePlanes {
 public:
  BytePlanes(const Image* image, const char* who);
  // False when the conversion buffer could not be allocated (after a message).
  bool ok() const { return ok_; }
  const unsigned char* band(uint32_t k) const { return planes_[k]; }
  uint32_t bands() const { return bands_; }
  uint32_t rows() const { return rows_; }
  uint32_t cols() const { return cols_; }

 private:
  Scratch<unsigned char> converted_;
  Scratch<const unsigned char*> planes_;
  uint32_t bands_, rows_, cols_;
  bool ok_ = true;
};

// An encoder's check of its input: a non-null image with bands. False after a message under who.
bool encodableImage(const Image* image, const char* who);

// A decoder's check of the picture its stream announces, before anything is allocated: rows,
// cols and bands of at least 1, at most kByteCodecMaxBands bands, and a raster of elementSize
// bytes per sample within the pixel limit. False after a message under who.
bool checkDecodedPicture(const char* who, int64_t rows, int64_t cols, int64_t bands, size_t elementSize);

// The magic and the three little-endian 32-bit numbers (rows, cols, bands) that begin a run or
// entropy coded stream, checked as checkDecodedPicture checks them. False after a message: text
// on the standard output for another magic, a message under who otherwise.
struct PictureSize {
  int32_t rows, cols, bands;
};
bool readPictureSize(StreamReader& in, const char* who, const char* magic, size_t length, const char* text,
                     PictureSize* size);

// The eight numbers after the magic of a block-truncation stream, in stream order.
struct BlockHeader {
  int32_t imageFormat, colorSpace, bands, rows, cols, dataType, dataFormat, blockSize;
};

// Writes the eight numbers; a failed one prints "cannot write1\n" ... "cannot write8\n".
void writeBlockHeader(CodecOutput& out, const BlockHeader& header);

// Reads the eight numbers; false after "cannot read\n" (standard output) when the stream ends.
bool readBlockHeader(StreamReader& in, BlockHeader* header);

// Checks a block-truncation header before anything is allocated from it: a known colour space,
// data type and data format, a block size from 1 to maxBlock, a picture checkDecodedPicture
// accepts, and a stream that can hold the blocks (recordBytes each). Stores the number of whole
// blocks per band and returns true; false after a message under who.
bool checkBlockHeader(const char* who, const BlockHeader& header, int64_t maxBlock, FILE* stream,
                      uint64_t recordBytes, uint64_t* blocksPerBand);

// A new image for a decoded block-truncation stream: its samples are decoded as bytes, so the
// image is made DAXO_BYTE; finishBlockImage then gives it the data type the header names (the
// byte values kept) and the codec's format. Null after a message.
Image* newBlockImage(const BlockHeader& header);
Image* finishBlockImage(Image* image, const BlockHeader& header, ImageFormat format, const char* who);

}  // namespace daxo
