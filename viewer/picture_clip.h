// PictureClip holds the viewer's full picture and cuts pixel rectangles from it;
// also the picture file loader and the bitmap writer the viewer uses.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

namespace zurez {

class PictureClip {
 public:
  void setPicture(const QImage& picture) { picture_ = picture; }
  const QImage& picture() const { return picture_; }
  // The pixels of the rectangle (left, top, width, height) of the picture,
  // with the picture's own format and palette; the part outside the picture is
  // cut off. A null image when nothing of the picture is left.
  QImage clip(std::int64_t left, std::int64_t top, std::int64_t width,
              std::int64_t height) const;

 private:
  QImage picture_;
};

// The picture in the file, recognised by its content alone (BMP, GIF, JPEG,
// PNG, PBM, PGM, PPM, ...); a null image when the file cannot be read as one.
QImage loadPicture(const QString& path);

// Writes picture to path as a Windows bitmap, whatever the name's extension.
// The file appears complete or not at all. Returns an empty string on
// success, otherwise the reason it failed.
QString writeBitmap(const QImage& picture, const QString& path);

}  // namespace zurez
