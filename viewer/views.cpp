// Image views, outlines and the window background of the viewer.
#include "views.h"

#include <QMouseEvent>
#include <QPainter>

#include "geometry.h"

namespace zurez {

// Paints the picture views and outlines, and turns mouse events into signals that carry plain
// integer codes. Qt calls the event overrides, which translate buttons and modifiers with
// buttonCode() and shiftCode() and emit the position in pixels of the widget. setPicture() and
// setStretch() store a value and request a repaint; paintEvent() later reads what they stored.
int buttonCode(Qt::MouseButtons buttons) {
  int code = 0;
  if (buttons & Qt::LeftButton) code |= kLeftButton;
  if (buttons & Qt::RightButton) code |= kRightButton;
  if (buttons & Qt::MiddleButton) code |= kMiddleButton;
  return code;
}

int shiftCode(Qt::KeyboardModifiers modifiers) {
  int code = 0;
  if (modifiers & Qt::ShiftModifier) code |= kShiftMask;
  if (modifiers & Qt::ControlModifier) code |= kCtrlMask;
  if (modifiers & Qt::AltModifier) code |= kAltMask;
  return code;
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageView::setPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void ImageView::setStretch(bool stretch) {
  if (stretch_ == stretch) return;
  stretch_ = stretch;
  update();
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!picture_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
    if (stretch_)
      painter.drawImage(QRectF(rect()), picture_);
    else
      painter.drawImage(QPointF(0, 0), picture_);
  }
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen covers one pixel more than the rectangle's size, so a 100 by 80 widget is
  // outlined with 99 by 79 to keep the right and bottom edges inside.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  // Every press is handled here, so none reaches the window background.
  event->accept();
  emit pressed(buttonCode(event->button()), shiftCode(event->modifiers()), event->position());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // A move has no button of its own, so the code is built from the buttons held down and may
  // combine several.
  emit moved(buttonCode(event->buttons()), shiftCode(event->modifiers()), event->position());
}

OutlineBox::OutlineBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void OutlineBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box = rect().adjusted(0, 0, -1, -1);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(box);
  // The dashes leave the solid white line visible in their gaps, so the outline shows on dark and
  // light pictures alike.
  painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
  painter.drawRect(box);
}

void FormBackground::mousePressEvent(QMouseEvent* event) {
  // A press that a control ignored (a right click on a button) arrives here
  // too; only the bare background counts.
  if (childAt(event->position().toPoint()) != nullptr) {
    // Ignoring the event hands it on to the parent widget; no signal is sent.
    event->ignore();
    return;
  }
  event->accept();
  emit pressed(buttonCode(event->button()), shiftCode(event->modifiers()), event->position());
}

}  // namespace zurez
