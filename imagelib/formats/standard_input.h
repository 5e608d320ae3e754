// The standard input made seekable for the readers that need the whole file or a seekable
// descriptor (TIFF, JPEG, IRIS): when it is a pipe, what it holds is copied into a temporary
// file without a name, which takes descriptor 0's place while the read lasts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace daxo {

class SeekableStandardInput {
 public:
  SeekableStandardInput() = default;
  ~SeekableStandardInput() { restore(); }
  SeekableStandardInput(const SeekableStandardInput&) = delete;
  SeekableStandardInput& operator=(const SeekableStandardInput&) = delete;

  // Makes descriptor 0 and the stdin stream read, from their start, the lead bytes (those the
  // identification has taken already) followed by the rest of the standard input. start is where
  // the lead began on a seekable standard input (-1 for a pipe): there the stream is only moved
  // back. Returns false after a message when no temporary file could be made or written.
  bool prepare(const unsigned char* lead, size_t count, long long start);
  // The first up to 20 bytes of what the standard input now holds, and its size in bytes.
  size_t header(unsigned char* bytes, size_t size) const;
  long long size() const;
  // Puts the original standard input back (at its end) and frees the copy; also run when the
  // library ends the program during the read.
  void restore();

 private:
  int saved_ = -1;  // the original descriptor 0 while the copy stands in for it
  long long base_ = 0;  // where the picture starts on descriptor 0
  uint64_t ticket_ = 0;
};

}  // namespace daxo
