// Pictures that move a row at a time between a file and another file, for conversions that need
// no whole picture: a format's row source reads its file's rows, a format's row sink writes a
// file from rows. Rows are bytes, the bands of a pixel side by side (1 or 3 of them), as an
// Image's byte bands would hold them after the format's reader (bitmaps: 0 black, 255 white).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/image.h"

namespace daxo {

struct RowShape {
  uint32_t rows = 0;
  uint32_t cols = 0;
  unsigned bands = 1;  // 1 or 3
  ColorSpace space = GRAY_SCALE;  // BINARY, GRAY_SCALE (one band) or RGB (three)
  ImageFormat format = PGM;       // what the reader gives as the image's format
  int maxval = 255;               // the largest value the samples can take, as the file keeps them
  size_t rowBytes() const { return size_t{cols} * bands; }
};

// What sources and sinks share: their stream, and their end when the library ends the program
// (libnetpbm's and libjpeg's errors do) while they are open: one made with new and marked
// onHeap is deleted, any other releases what it holds and closes its stream.
class RowEnds {
 public:
  RowEnds();
  virtual ~RowEnds();
  RowEnds(const RowEnds&) = delete;
  RowEnds& operator=(const RowEnds&) = delete;
  // Frees what the source or sink holds; may run more than once.
  virtual void release() {}
  // The stream read or written, closed with the object; null when it closes its own.
  FILE* stream = nullptr;
  // The stream's buffer (malloc), freed after the stream is closed; null for stdio's own.
  char* streamBuffer = nullptr;
  bool onHeap = false;

 private:
  static void atEnd(void* self);
  uint64_t ticket_;
};

class RowSource : public RowEnds {
 public:
  const RowShape& shape() const { return shape_; }
  // Reads the next row (shape().rowBytes() bytes) into row; false after a message when the file
  // ends early or is malformed.
  virtual bool read(unsigned char* row) = 0;

 protected:
  RowShape shape_;
};

class RowSink : public RowEnds {
 public:
  // Writes the next row; false after a message.
  virtual bool write(const unsigned char* row) = 0;
  // After the last row: true when the whole file was written (and flushed), else false after a
  // message.
  virtual bool finish() = 0;
};

// A source over the rows of the file at path (not the standard input), or null when the file's
// format or this file's kind of picture does not stream; null also when the file can not be
// opened (without a message: the whole-picture reader then says what is wrong).
std::unique_ptr<RowSource> openRowSource(const char* path, int verbose);

// Whether format has a row sink for a picture of that shape.
bool takesRows(int format, const RowShape& shape);

// A sink writing path as format would write an Image of that shape, or null when the format or
// the shape does not stream (no message, nothing created) or the file can not be opened (after
// a message). quality: JPEG's quality, -1 for its default.
std::unique_ptr<RowSink> openRowSink(int format, const RowShape& shape, const char* path, int quality, int verbose);

}  // namespace daxo
