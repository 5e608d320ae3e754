// Opening the row sources and sinks of the format modules.
#include "formats/rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cleanup.h"
#include "core/messages.h"
#include "formats/format_module.h"
#include "formats/formats.h"
#include "formats/output_name.h"

namespace daxo {
namespace {
constexpr size_t kStreamBuffer = size_t{1} << 18;
}  // namespace

RowEnds::RowEnds() : ticket_(pushCleanup(&RowEnds::atEnd, this)) {}

RowEnds::~RowEnds() {
  dropCleanup(ticket_);
  if (stream != nullptr) close_DAXO(stream);
  stream = nullptr;
  std::free(streamBuffer);
}

void RowEnds::atEnd(void* self) {
  auto* ends = static_cast<RowEnds*>(self);
  if (ends->onHeap) {
    delete ends;
    return;
  }
  ends->release();
  if (ends->stream != nullptr) close_DAXO(ends->stream);
  ends->stream = nullptr;
  std::free(ends->streamBuffer);
  ends->streamBuffer = nullptr;
}

namespace {
// Rows go one at a time: a large buffer makes few reads and writes of them. Returns the buffer
// (null when none could be had: the stream keeps stdio's own).
char* enlargeBuffer(FILE* file) {
  char* buffer = static_cast<char*>(std::malloc(kStreamBuffer));
  if (buffer != nullptr && std::setvbuf(file, buffer, _IOFBF, kStreamBuffer) != 0) {
    std::free(buffer);
    buffer = nullptr;
  }
  return buffer;
}
}  // namespace

std::unique_ptr<RowSource> openRowSource(const char* path, int verbose) {
  if (path == nullptr || std::strcmp(path, "-") == 0) return nullptr;
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || access(path, R_OK) != 0) return nullptr;
  const FormatModule* module = formatModule(getFormat_DAXO(path));
  if (module == nullptr || module->openRows == nullptr) return nullptr;
  FILE* file = module->readStream == StreamUse::ByName ? nullptr : std::fopen(path, "rb");
  if (module->readStream != StreamUse::ByName && file == nullptr) return nullptr;
  char* buffer = file != nullptr ? enlargeBuffer(file) : nullptr;
  // The reader may end the program on a malformed header; the file goes with it.
  CleanupGuard closeFile([&file, &buffer] {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    std::free(buffer);
    buffer = nullptr;
  });
  RowSource* source = module->openRows(ReadRequest{path, path, file, 0, verbose});
  if (source == nullptr) {
    closeFile.releaseNow();
    return nullptr;
  }
  closeFile.dismiss();
  source->stream = file;
  source->streamBuffer = buffer;
  return std::unique_ptr<RowSource>(source);
}

bool takesRows(int format, const RowShape& shape) {
  const FormatModule* module = formatModule(format);
  return module != nullptr && module->createRows != nullptr && module->takesRows != nullptr &&
         module->takesRows(shape);
}

std::unique_ptr<RowSink> openRowSink(int format, const RowShape& shape, const char* path, int quality, int verbose) {
  const FormatModule* module = formatModule(format);
  if (path == nullptr || !takesRows(format, shape)) return nullptr;
  FILE* file = nullptr;
  if (module->writeStream != StreamUse::ByName) {
    file = openWrite_DAXO(path, 0);
    if (file == nullptr) {
      reportError_DAXO("write_Image", "could not open file %s for writing.\n", outputName_DAXO(path));
      return nullptr;
    }
  }
  // Messages name the output as its caller named it, as a whole-picture write does.
  const std::string shown = std::strcmp(path, "-") == 0 ? "Standard Output" : outputName_DAXO(path);
  const WriteRequest request{path, shown.c_str(), file, verbose};
  char* buffer = file != nullptr && file != stdout ? enlargeBuffer(file) : nullptr;
  CleanupGuard closeFile([&file, &buffer] {
    if (file != nullptr) close_DAXO(file);
    file = nullptr;
    std::free(buffer);
    buffer = nullptr;
  });
  RowSink* sink = module->createRows(shape, request, quality);
  if (sink == nullptr) {
    closeFile.releaseNow();
    return nullptr;
  }
  closeFile.dismiss();
  sink->stream = file;
  sink->streamBuffer = buffer;
  return std::unique_ptr<RowSink>(sink);
}

}  // namespace daxo
