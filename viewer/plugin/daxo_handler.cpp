// The plugin's image handler: the device's bytes are copied to a scratch file (anonymous, or
// named with the device's own extension where the library identifies by extension) that the
// library reads by its path; see daxo_handler.h.
#include "daxo_handler.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileDevice>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "core/intercept.h"
#include "daxo.h"

namespace daxoqt {
namespace {

// getFormat_DAXO looks at no more than this many leading bytes.
constexpr qint64 kHeaderBytes = 20;
// A longer "extension" is no extension the library knows; it is not carried over.
constexpr qsizetype kLongestSuffix = 16;

constexpr std::array<const char*, 11> kOwnKeys = {"zum", "ras", "iris", "sgi", "rgb", "itx",
                                                  "ccc", "eps", "bin", "pic", "safvr"};

// The library keeps global state (verbose flag, notices, converter name, termination handler):
// one caller at a time, from whichever thread Qt reads on.
std::mutex libraryLock;

// Runs body with the library quiet (neither verbose reports nor notices, which would name the
// scratch file) and its termination routine turned into a jump back here; the verbose flag and
// the notices setting are put back. Returns false when the library tried to end the program (it
// has released what it held by then). Call with libraryLock held.
template <typename Body>
bool guarded(Body&& body) {
  const int verbose = verbose_DAXO;
  setQuiet_DAXO();
  const int notices = setNotices_DAXO(0);
  const bool returned = daxo::intercepted(body);
  setNotices_DAXO(notices);
  verbose_DAXO = verbose;
  return returned;
}

// The extension of the device's file name with its dot (".ccc"), when it is one that can be put
// into a file name safely; empty otherwise and for devices that are no files.
std::string fileSuffix(QIODevice* device) {
  const auto* file = qobject_cast<QFileDevice*>(device);
  if (file == nullptr) return {};
  const QString name = QFileInfo(file->fileName()).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return {};
  const QString suffix = name.mid(dot + 1);
  if (suffix.isEmpty() || suffix.size() > kLongestSuffix) return {};
  for (const QChar c : suffix)
    if (c.unicode() > 127 || !c.isLetterOrNumber()) return {};
  return "." + suffix.toStdString();
}

// A file holding the bytes the library is to read, named by a path the library opens: an
// anonymous memory file (/proc/self/fd/N) or, when an extension must be kept, a temporary file.
// Both are gone when the object is.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& suffix) {
    if (suffix.empty()) {
      fd_ = memfd_create("daxo-picture", MFD_CLOEXEC);
      if (fd_ >= 0) path_ = "/proc/self/fd/" + std::to_string(fd_);
      return;
    }
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/daxo-picture-XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd_ >= 0) {
      path_ = name.data();
      named_ = true;
    }
  }
  ~ScratchFile() {
    if (fd_ >= 0) close(fd_);
    if (named_) unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const char* path() const { return path_.c_str(); }

  bool write(const char* data, qint64 size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= n;
    }
    return true;
  }
  // Makes the file size bytes long; what lies past the written bytes reads as zeros.
  bool resize(qint64 size) { return ftruncate(fd_, static_cast<off_t>(size)) == 0; }

 private:
  int fd_ = -1;
  std::string path_;
  bool named_ = false;
};

bool readsFormat(int format) {
  return format >= 0 && isCodecFormat_DAXO(format) == 0 && formatSupport_DAXO(format) != 0;
}

// Whether Qt takes a file of the library's format itself, from its first bytes. Qt's reader
// cannot be asked (a reader inside a plugin's capabilities waits for the outer one), so its
// built-in PNM reader and its TIFF, GIF and JPEG plugins are judged by their own signatures: the
// PNM reader takes every "P1" to "P6" the library takes; a plugin, when its file lies in one of
// the library paths, takes classic TIFF, GIF87a/89a and every JPEG start of image.
bool qtReadsItself(int format, const QByteArray& head) {
  const char* plugin = nullptr;
  switch (format) {
    case PBM:
    case PGM:
    case PPM:
      return true;
    case TIF:
      if (!head.startsWith(QByteArrayLiteral("II\x2a\x00")) && !head.startsWith(QByteArrayLiteral("MM\x00\x2a"))) return false;
      plugin = "imageformats/libqtiff.so";
      break;
    case GIF:
      plugin = "imageformats/libqgif.so";
      break;
    case JPG:
      plugin = "imageformats/libqjpeg.so";
      break;
    default:
      return false;
  }
  const QStringList folders = QCoreApplication::libraryPaths();
  return std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
    return QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(plugin));
  });
}

QByteArray formatKey(int format) { return QByteArray(imageFormatName(format)).toLower(); }

// The library's format of the device's content as a file named with suffix ("" for none).
int identifyNamed(QIODevice* device, const std::string& suffix) {
  if (device == nullptr || !device->isOpen() || !device->isReadable()) return -1;
  const QByteArray head = device->peek(kHeaderBytes);
  // The file size tells SAFVR files; a sequential device does not know it, and is measured by
  // what it has at hand.
  qint64 size = head.size();
  if (!device->isSequential()) size = std::max(size, device->size() - device->pos());
  ScratchFile scratch(suffix);
  if (!scratch.ok() || !scratch.write(head.constData(), head.size()) || !scratch.resize(size)) return -1;
  std::lock_guard<std::mutex> lock(libraryLock);
  int format = -1;
  if (!guarded([&] { format = getFormat_DAXO(scratch.path()); })) return -1;
  return format;
}

// The picture read_Image makes of bytes as a file named with suffix; false, out untouched, when
// the library refuses them.
bool decode(const QByteArray& bytes, const std::string& suffix, QImage* out) {
  ScratchFile scratch(suffix);
  if (!scratch.ok() || !scratch.write(bytes.constData(), bytes.size())) return false;
  std::lock_guard<std::mutex> lock(libraryLock);
  // A picture above Qt's allocation limit could not be shown anyway: the library refuses it
  // before decoding (one byte per sample is what the picture takes in Qt).
  const uint64_t libraryLimit = pixelLimit_DAXO();
  const uint64_t qtLimit = static_cast<uint64_t>(std::max(QImageReader::allocationLimit(), 0)) << 20;
  if (qtLimit != 0 && qtLimit < libraryLimit) setPixelLimit_DAXO(qtLimit);
  Image* picture = nullptr;
  const bool returned = guarded([&] { picture = read_Image(scratch.path(), 0); });
  setPixelLimit_DAXO(libraryLimit);
  if (!returned || picture == nullptr) return false;
  QImage shown;
  const bool converted = toQImage(picture, &shown);
  delete_Image(picture);
  if (!converted) return false;
  *out = std::move(shown);
  return true;
}

}  // namespace

bool isOwnKey(const QByteArray& key) {
  const QByteArray lower = key.toLower();
  return std::any_of(kOwnKeys.begin(), kOwnKeys.end(), [&](const char* own) { return lower == own; });
}

QByteArray claimedFormat(QIODevice* device) {
  const std::string suffix = fileSuffix(device);
  const int format = identifyNamed(device, suffix);
  if (!readsFormat(format) || qtReadsItself(format, device->peek(kHeaderBytes))) return {};
  // Told by the name alone (colour-cell and raw files, EPS without its mark): taken only when the
  // library reads the bytes, so that a picture of another kind under such a name still goes to
  // the reader that knows it. A sequential device can not be read ahead of time.
  if (!suffix.empty() && !device->isSequential() && identifyNamed(device, "") != format) {
    QImage trial;
    if (!decode(device->peek(device->size() - device->pos()), suffix, &trial)) return {};
  }
  return formatKey(format);
}

bool toQImage(const Image* picture, QImage* out) {
  if (picture == nullptr || picture->bands == 0 || picture->image_ptr == nullptr) return false;
  const Matrix* first = picture->image_ptr[0];
  if (first == nullptr || first->rows == 0 || first->cols == 0 || first->real_rows == nullptr) return false;
  const uint32_t rows = first->rows, cols = first->cols;
  if (rows > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
      cols > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    return false;
  const uint32_t shown = picture->bands >= 3 ? 3 : 1;
  for (uint32_t b = 1; b < shown; ++b) {
    const Matrix* band = picture->image_ptr[b];
    if (band == nullptr || band->rows != rows || band->cols != cols || band->real_rows == nullptr) return false;
  }
  QImage image;
  if (!QImageIOHandler::allocateImage(QSize(static_cast<int>(cols), static_cast<int>(rows)),
                                      shown == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8, &image))
    return false;
  const bool binary = shown == 1 && picture->color_space == BINARY;
  std::vector<unsigned char> scratch(static_cast<size_t>(cols) * shown);
  for (uint32_t r = 0; r < rows; ++r) {
    uchar* line = image.scanLine(static_cast<int>(r));
    if (shown == 1) {
      const unsigned char* values = byteRow_DAXO(first, r, scratch.data());
      if (binary) {
        for (uint32_t c = 0; c < cols; ++c) line[c] = values[c] != 0 ? 255 : 0;
      } else {
        std::memcpy(line, values, cols);
      }
      continue;
    }
    for (uint32_t b = 0; b < 3; ++b) {
      const unsigned char* values = byteRow_DAXO(picture->image_ptr[b], r, scratch.data() + static_cast<size_t>(b) * cols);
      for (uint32_t c = 0; c < cols; ++c) line[3 * static_cast<size_t>(c) + b] = values[c];
    }
  }
  *out = std::move(image);
  return true;
}

bool DaxoHandler::canRead() const {
  const QByteArray name = claimedFormat(device());
  if (name.isEmpty()) return false;
  setFormat(name);
  return true;
}

bool DaxoHandler::canRead(QIODevice* device) { return !claimedFormat(device).isEmpty(); }

bool DaxoHandler::read(QImage* image) {
  QIODevice* const source = device();
  if (source == nullptr || !source->isOpen() || !source->isReadable()) return false;
  return decode(source->readAll(), fileSuffix(source), image);
}

}  // namespace daxoqt
