// How a file format describes itself to the rest of the library. Each format file defines one
// FormatModule per format value it serves, written with designated initialisers next to its
// reader and writer: the dispatchers, the format names and daxoconv all read what they know
// about a format from here. The table of format values (core/image.h) names each module.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "core/image.h"

namespace daxo {

class RowSource;
class RowSink;
struct RowShape;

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

// One identification rule: the leading bytes of a file (or of the standard input) that tell the
// format. Rules of all formats are tried by their order, lowest first, and the first match
// decides; the alternatives of one format may share their order.
struct MagicRule {
  int order;
  std::string_view lead;
  // Standard input only: a format that can not be read from a stream is refused with this
  // message ("%s" is the identifying routine's name) instead of being read.
  const char* refusal = nullptr;
};

// The options a codec's encoder takes from a program; a value below 0 means the codec's default.
struct CodecOptions {
  int block = -1;
  int tolerance = -1;
  int planes = -1;
  double rho = -1;
  int bits = -1;
  int clip = -1;
  int vertical = -1;
  int method = -1;
  double sigma = -1;
};

// An encoder's option, or the codec's default when the program left it unset.
constexpr int optionOr(int value, int fallback) { return value >= 0 ? value : fallback; }

struct FormatModule {
  // Display name in messages: "PBM", "ZUM/GLR", "JPEG".
  const char* name = nullptr;
  // The short extension that names a codec's output file ("glr"); "" for none.
  const char* shortExtension = "";

  // Identification. magic: rules for a file's first 20 bytes; streamMagic: rules for the first
  // bytes (at most four) of the standard input; extensions: the lowered first three characters
  // of a file name's extension that tell the format when no magic matched.
  std::span<const MagicRule> magic{};
  std::span<const MagicRule> streamMagic{};
  std::span<const char* const> extensions{};
  // Expected size of a file of this format whose first 20 bytes are header (count of them read);
  // 0 when the header does not look like one. Tried after the magic rules, before the extensions.
  long long (*sizeRule)(const unsigned char* header, size_t count) = nullptr;
  // Names by which programs ask for the format (an output's extension, daxoconv's --to).
  std::span<const char* const> aliases{};

  // Reading; null read: the format is never read. Returns the new image, or null after a message.
  Image* (*read)(const ReadRequest& request) = nullptr;
  StreamUse readStream = StreamUse::Dispatcher;
  // What must happen to an image after its reader returned it; null for nothing.
  void (*afterRead)(Image* image) = nullptr;

  // Writing; null write: the format is never written. Returns 1 when the file was written, 0
  // when it was not (after a message). Never frees the image: the dispatcher does, unless told
  // to retain it.
  int (*write)(Image* image, const WriteRequest& request) = nullptr;
  // The console dialogue run instead of write when the caller asks for one; it may replace
  // *image by a converted image (the one it was given is then consumed). Returns like write.
  int (*setup)(Image** image, const WriteRequest& request) = nullptr;
  StreamUse writeStream = StreamUse::Dispatcher;

  // Rows a picture at a time (formats/rows.h), for conversions that need no whole picture; null
  // where the format has none. openRows: a source over the file's rows (the stream is opened by
  // the caller as for read), or null when this file's picture does not stream. takesRows: whether
  // createRows writes a picture of that shape; createRows: a sink that writes the same file as
  // write would write the Image of that shape, or null after a message.
  RowSource* (*openRows)(const ReadRequest& request) = nullptr;
  bool (*takesRows)(const RowShape& shape) = nullptr;
  RowSink* (*createRows)(const RowShape& shape, const WriteRequest& request, int quality) = nullptr;
  // Colour spaces the dialogue accepts: bit 0 BINARY, bit 1 GRAY_SCALE, bit 2 RGB.
  uint8_t support = 7;

  // Codecs whose streams compressed ZUM files carry. decoder: reads the codec stream from the
  // stream's position (it starts with the codec's own magic); returns the new image, or null
  // after a message. encoder: compresses image (consumed) into the codec file at path; returns 0,
  // or -1 after the encoder's message.
  Image* (*decoder)(FILE* stream) = nullptr;
  int (*encoder)(Image* image, const char* path, const CodecOptions& options) = nullptr;
};

// The module of a format value, or null for values outside the table and values that no module
// serves.
const FormatModule* formatModule(int format);

// The codec formats are written as PNM files, after the notice "File is transfered to PNM
// format" (on the standard output, or the standard error when the picture goes to the standard
// output). Codec modules take these as their writer and dialogue.
int writeCodecAsPnm(Image* image, const WriteRequest& request);
int setupCodecAsPnm(Image** image, const WriteRequest& request);

}  // namespace daxo
