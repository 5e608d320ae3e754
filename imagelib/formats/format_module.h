// How a file format describes itself to the read and write dispatchers. Each format file
// defines one FormatModule per format value it serves, next to its reader and writer; the
// dispatcher's table lists them in format-value order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/image.h"

namespace daxo {

// What a reader is given.
struct ReadRequest {
  const char* path;  // as the caller gave it ("-": the standard input)
  const char* name;  // for messages: the path, or "Standard Input"
  FILE* stream;      // opened by the dispatcher; null when the reader opens the file by name
  int magic;         // the code DAXOgetmagic assembled (meaningful for the standard input only)
  int verbose;
};

// What a writer or a set-up dialogue is given.
struct WriteRequest {
  const char* path;  // as the caller gave it ("-": the standard output, "+": the standard error)
  const char* name;  // for messages: the path, or "Standard Output"
  FILE* stream;      // opened by the dispatcher; null when the writer opens the file by path
  int verbose;
};

// Who opens and closes the file of a read or a write.
enum class StreamUse : uint8_t {
  Dispatcher,       // the dispatcher opens the stream before the call and closes it after
  ByName,           // no stream: the converter opens the file by its name itself
  ConverterCloses,  // the dispatcher opens the stream, the converter closes it
};

struct FormatModule {
  // Returns the new image, or null after a message.
  Image* (*read)(const ReadRequest& request);
  // Returns 1 when the file was written, 0 when it was not (after a message). Never frees the
  // image: the dispatcher does, unless told to retain it.
  int (*write)(Image* image, const WriteRequest& request);
  // The console dialogue run instead of write when the caller asks for one; it may replace
  // *image by a converted image (the one it was given is then consumed). Returns like write.
  int (*setup)(Image** image, const WriteRequest& request);
  // Colour spaces the dialogue accepts: bit 0 BINARY, bit 1 GRAY_SCALE, bit 2 RGB.
  uint8_t support;
  // Whether the library defines reading and writing for the format at all. A defined direction
  // whose function is null is one whose converter is not part of this build yet.
  bool readable;
  bool writable;
  StreamUse readStream;
  StreamUse writeStream;
  // A codec stream carried by compressed ZUM files.
  bool codec;
  // What must happen to an image after its reader returned it; null for nothing.
  void (*afterRead)(Image* image);
  // Codec formats: the decoder of the codec stream that a compressed ZUM file carries after its
  // header and history, reading from the stream's position (the stream starts with the codec's
  // own magic). Returns the new image, or null after a message; null while the codec is not part
  // of this build.
  Image* (*decodeStream)(FILE* stream);
};

// The module of a format value, or null for values outside the table.
const FormatModule* formatModule(int format);

// The codec formats are written as PNM files, after the notice "File is transfered to PNM
// format" (on the standard output, or the standard error when the picture goes to the standard
// output). A codec's module: codecModule(its stream decoder).
int writeCodecAsPnm(Image* image, const WriteRequest& request);
int setupCodecAsPnm(Image** image, const WriteRequest& request);
constexpr FormatModule codecModule(Image* (*decodeStream)(FILE* stream)) {
  return FormatModule{nullptr, writeCodecAsPnm, setupCodecAsPnm, 7, false, true,
                      StreamUse::Dispatcher, StreamUse::Dispatcher, true, nullptr, decodeStream};
}

}  // namespace daxo
