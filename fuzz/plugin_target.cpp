// The Qt image plugin's handler on every input: identification and reading through a device, as
// Qt's reader drives it. The handler itself must keep the library's end of the program inside
// (nothing here intercepts it: an input that ends the process is a finding), leave no descriptor
// or scratch file behind, and hand back a whole picture. Qt's plugin folders are emptied, so the
// handler also reads the TIFF, GIF and JPEG files it leaves to Qt's own plugins elsewhere.
// fuzz/CMakeLists.txt compiles this file twice: DAXO_PLUGIN_FILE_SUFFIX unset reads a memory
// buffer; set, it reads the input as a file named with that extension (colour-cell files are
// told by it).
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <cstddef>
#include <cstdint>

#include "daxo_handler.h"
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef DAXO_PLUGIN_FILE_SUFFIX
  fuzz::initialise(DAXO_PLUGIN_FILE_SUFFIX);
#else
  fuzz::initialise("");
#endif
  QCoreApplication::setLibraryPaths({});
  return 0;
}

namespace {

void readThrough(QIODevice* device) {
  daxoqt::DaxoHandler handler;
  handler.setDevice(device);
  if (!handler.canRead()) return;
  QImage picture;
  if (!handler.read(&picture)) return;
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
    fuzz::report("fuzz harness: the handler reported a picture it did not give\n"), abort();
  volatile unsigned sum = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const uchar* line = picture.constScanLine(y);
    for (qsizetype x = 0; x < picture.bytesPerLine(); ++x) sum = sum + line[x];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::OpenDescriptors before;
#ifdef DAXO_PLUGIN_FILE_SUFFIX
  QFile file(QString::fromLocal8Bit(fuzz::writeInput(data, size)));
  if (file.open(QIODevice::ReadOnly)) readThrough(&file);
  file.close();
#else
  QBuffer buffer;
  buffer.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (buffer.open(QIODevice::ReadOnly)) readThrough(&buffer);
#endif
  before.check("the plugin's handler");
  return 0;
}
