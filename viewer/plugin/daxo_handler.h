// The image handler of the Qt plugin for the DAXO library's formats: it tells the library's
// files from their content, reads them through the library's public interface and hands Qt a
// gray or RGB picture. Every call into the library runs behind one lock, quiet, with the
// library's termination routine turned into a failed read, so that a bad file never ends the
// program that shows it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QIODevice>

struct Image;

namespace daxoqt {

// The format keys the plugin answers to when a caller names a format (or Qt a file suffix).
// PNM, TIFF, GIF and JPEG are not among them: Qt's own handlers take those files, and the
// plugin reads them only when those handlers decline (see claimedFormat).
bool isOwnKey(const QByteArray& key);

// The name (lower case, "ras", "zum", ...) of the library's format that the plugin takes the
// device's content for, from its current position, or empty when the library does not read it
// or Qt's own handler for that kind of file accepts it. The format is told as read_Image tells
// it: from the first 20 bytes, the size and, for a file device, the file name's extension;
// content that only the name makes a format of the library's is read ahead once and taken only
// when the library reads it. The device is not consumed.
QByteArray claimedFormat(QIODevice* device);

// Converts a picture of the library to a QImage: one or two bands become Grayscale8 (band 0; a
// BINARY band shows non-zero values white), three or more RGB888 (bands 0 to 2); elements of
// other types go through the library's conversion to bytes (rounding, limiting). Returns false,
// out untouched, for a picture without rows or columns, with unlike bands or too large for Qt's
// allocation limit.
bool toQImage(const Image* picture, QImage* out);

class DaxoHandler : public QImageIOHandler {
 public:
  // True when the plugin takes the device's content (claimedFormat); sets format() to its name.
  bool canRead() const override;
  // Reads the rest of the device through read_Image, with the library's pixel limit lowered to
  // Qt's allocation limit meanwhile. False, *image untouched, when the library refuses the bytes
  // (its message goes to the error stream).
  bool read(QImage* image) override;

  static bool canRead(QIODevice* device);
};

}  // namespace daxoqt
