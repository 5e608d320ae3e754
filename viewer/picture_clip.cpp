// Cutting, loading and writing the viewer's pictures.
#include "picture_clip.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include "geometry.h"

namespace zurez {

QImage PictureClip::clip(std::int64_t left, std::int64_t top, std::int64_t width,
                         std::int64_t height) const {
  if (picture_.isNull()) return {};
  const std::optional<PixelRect> inside =
      clipToPicture({left, top, width, height}, picture_.width(), picture_.height());
  if (!inside) return {};
  return picture_.copy(static_cast<int>(inside->left), static_cast<int>(inside->top),
                       static_cast<int>(inside->width), static_cast<int>(inside->height));
}

QImage loadPicture(const QString& path) {
  // The reader gets the opened file, not the name: given a name of no file it
  // would go on to try that name with picture suffixes appended.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  QImage picture;
  if (!reader.read(&picture)) return {};
  return picture;
}

namespace {

// A form that the bitmap writer stores pixel for pixel.
QImage bitmapReady(const QImage& picture) {
  switch (picture.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return picture;
    case QImage::Format_Grayscale8: {
      QList<QRgb> grays(256);
      for (int i = 0; i < 256; ++i) grays[i] = qRgb(i, i, i);
      return picture.convertToFormat(QImage::Format_Indexed8, grays);
    }
    default:
      return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                : QImage::Format_RGB32);
  }
}

}  // namespace

QString writeBitmap(const QImage& picture, const QString& path) {
  if (picture.isNull()) return QStringLiteral("no hay imagen que guardar");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  QImageWriter writer(&file, "bmp");
  if (!writer.write(bitmapReady(picture))) {
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace zurez
