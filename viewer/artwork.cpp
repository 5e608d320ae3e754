// Default picture and button icons of the viewer, drawn with QPainter.
#include "artwork.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace zurez {

// Makes the viewer's start picture and button icons in memory, without image files. The picture is
// computed pixel by pixel as palette indices, while the icons are painted on transparent pixmaps
// with antialiased strokes. The two arrow icons share one routine that swaps the ends of the
// arrows. Since the icons use QPixmap, a QGuiApplication must exist before they are made; the
// picture uses QImage and has no such need.
QImage defaultPicture() {
  constexpr int size = 256;
  QImage picture(size, size, QImage::Format_Indexed8);
  QList<QRgb> palette(256);
  for (int i = 0; i < 256; ++i) {
    // A hue circle, darker and paler bands alternating so neighbours differ.
    const int value = 150 + (i % 4) * 30;
    // Integer arithmetic spreads the hue over 0 to 359, and saturation (90 to 230) and value (150
    // to 240) stay within the range fromHsv accepts. For i = 5 the colour is hue 7, saturation
    // 190, value 180.
    palette[i] = QColor::fromHsv(i * 359 / 255, 90 + (i % 8) * 20, value).rgb();
  }
  picture.setColorTable(palette);
  // The centre, 127.5, falls between pixels, so dx and dy are never 0 and atan2 has a defined
  // direction everywhere.
  const double centre = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y) {
    uchar* row = picture.scanLine(y);
    for (int x = 0; x < size; ++x) {
      const double dx = x - centre;
      const double dy = y - centre;
      const double angle = std::atan2(dy, dx) + std::numbers::pi;  // 0 .. 2 pi
      const double radius = std::sqrt(dx * dx + dy * dy);
      // A spiral: colour follows the angle and turns with the radius.
      const int index = static_cast<int>(angle / (2 * std::numbers::pi) * 256 + radius * 1.5);
      // The sum can pass 255; keeping the low eight bits wraps it round the palette. At x = 255, y
      // = 128 it is 128.2 + 191.3, cut to 319, which gives index 63.
      row[x] = static_cast<uchar>(index & 0xff);
    }
  }
  return picture;
}

namespace {

constexpr int kIconSize = 32;

QPixmap blankIcon() {
  QPixmap pixmap(kIconSize, kIconSize);
  // A new pixmap has undefined contents, so it must be cleared before painting.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

void drawArrow(QPainter& painter, QPointF from, QPointF to) {
  painter.drawLine(from, to);
  // Runs from the tip back to the tail, because setLength and setAngle keep a line's first point
  // fixed: both wings then start at the tip.
  const QLineF shaft(to, from);
  QLineF wing = shaft;
  wing.setLength(5);
  QLineF left = wing;
  left.setAngle(shaft.angle() + 35);
  QLineF right = wing;
  right.setAngle(shaft.angle() - 35);
  QPainterPath head;
  head.moveTo(to);
  head.lineTo(left.p2());
  head.lineTo(right.p2());
  head.closeSubpath();
  painter.fillPath(head, painter.pen().color());
}

void drawScreen(QPainter& painter, const QRectF& screen) {
  painter.setPen(QPen(QColor(40, 40, 40), 1.5));
  painter.setBrush(QColor(70, 130, 200));
  painter.drawRoundedRect(screen, 2, 2);
}

// A screen in the middle with arrows between its corners and the icon's corners.
QIcon screenWithArrows(bool outward) {
  QPixmap pixmap = blankIcon();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF screen(9, 10, 14, 12);
  drawScreen(painter, screen);
  painter.setPen(QPen(QColor(200, 30, 30), 2));
  // The order of the corners must match that in outer, since the loop pairs them by index.
  const QPointF inner[4] = {screen.topLeft() + QPointF(-1, -1), screen.topRight() + QPointF(1, -1),
                            screen.bottomLeft() + QPointF(-1, 1),
                            screen.bottomRight() + QPointF(1, 1)};
  const QPointF outer[4] = {{2, 2}, {30, 2}, {2, 30}, {30, 30}};
  for (int i = 0; i < 4; ++i) {
    if (outward)
      drawArrow(painter, inner[i], outer[i]);
    else
      drawArrow(painter, outer[i], inner[i]);
  }
  return QIcon(pixmap);
}

}  // namespace

QIcon enlargeIcon() { return screenWithArrows(true); }

QIcon reduceIcon() { return screenWithArrows(false); }

QIcon zoomIcon() {
  QPixmap pixmap = blankIcon();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The page, with its corner folded and a few lines of text.
  QPainterPath page;
  page.moveTo(4, 2);
  page.lineTo(20, 2);
  page.lineTo(26, 8);
  page.lineTo(26, 30);
  page.lineTo(4, 30);
  page.closeSubpath();
  painter.setPen(QPen(QColor(60, 60, 60), 1));
  painter.setBrush(Qt::white);
  painter.drawPath(page);
  painter.drawLine(QPointF(20, 2), QPointF(20, 8));
  painter.drawLine(QPointF(20, 8), QPointF(26, 8));
  painter.setPen(QPen(QColor(150, 150, 150), 1));
  for (int y = 12; y <= 26; y += 4) painter.drawLine(QPointF(7, y), QPointF(23, y));
  // The magnifying glass over it.
  painter.setPen(QPen(QColor(90, 60, 30), 4, Qt::SolidLine, Qt::RoundCap));
  // The handle goes first so that the rim of the lens covers its rounded end.
  painter.drawLine(QPointF(20, 22), QPointF(29, 30));
  painter.setPen(QPen(QColor(30, 30, 30), 2));
  painter.setBrush(QColor(180, 220, 255, 170));
  painter.drawEllipse(QPointF(14, 16), 7, 7);
  return QIcon(pixmap);
}

QIcon restoreIcon() {
  QPixmap pixmap = blankIcon();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 40, 40), 1.5));
  painter.setBrush(QColor(200, 200, 195));
  painter.drawRoundedRect(QRectF(2, 3, 28, 20), 2, 2);  // casing
  painter.setBrush(QColor(60, 150, 90));
  painter.drawRect(QRectF(5, 6, 22, 14));  // screen
  painter.setBrush(QColor(170, 170, 165));
  // The neck starts at the casing's lower edge (3 + 20 = 23) and ends where the foot begins, at
  // 27.
  painter.drawRect(QRectF(13, 23, 6, 4));  // neck
  painter.drawRoundedRect(QRectF(7, 27, 18, 3), 1, 1);  // foot
  return QIcon(pixmap);
}

}  // namespace zurez
