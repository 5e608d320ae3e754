// Opening the row sources and sinks of the format modules.
#include "formats/rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/cleanup.h"
#include "core/messages.h"
#include "formats/format_module.h"
#include "formats/formats.h"
#include "formats/output_name.h"

namespace daxo {

RowEnds::RowEnds() : ticket_(pushCleanup(&RowEnds::atEnd, this)) {}

RowEnds::~RowEnds() {
  dropCleanup(ticket_);
  if (stream != nullptr) close_DAXO(stream);
  stream = nullptr;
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
}

std::unique_ptr<RowSource> openRowSource(const char* path, int verbose) {
  if (path == nullptr || std::strcmp(path, "-") == 0) return nullptr;
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || access(path, R_OK) != 0) return nullptr;
  const FormatModule* module = formatModule(getFormat_DAXO(path));
  if (module == nullptr || module->openRows == nullptr) return nullptr;
  FILE* file = module->readStream == StreamUse::ByName ? nullptr : std::fopen(path, "rb");
  if (module->readStream != StreamUse::ByName && file == nullptr) return nullptr;
  // The reader may end the program on a malformed header; the file goes with it.
  CleanupGuard closeFile([&file] {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  });
  RowSource* source = module->openRows(ReadRequest{path, path, file, 0, verbose});
  if (source == nullptr) {
    closeFile.releaseNow();
    return nullptr;
  }
  closeFile.dismiss();
  if (file != nullptr) source->stream = file;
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
  CleanupGuard closeFile([&file] {
    if (file != nullptr) close_DAXO(file);
    file = nullptr;
  });
  RowSink* sink = module->createRows(shape, request, quality);
  if (sink == nullptr) {
    closeFile.releaseNow();
    return nullptr;
  }
  closeFile.dismiss();
  if (file != nullptr) sink->stream = file;
  return std::unique_ptr<RowSink>(sink);
}

}  // namespace daxo
