// Widgets of the viewer window: the image views, the rectangle outlines drawn
// over them and the window background that reports its own presses.
#pragma once

#include <QImage>
#include <QWidget>

namespace zurez {

// Shows one picture, at its natural size or stretched to the widget, with a
// single-line border. Reports presses and moves with the buttons as codes.
class ImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);
  void setPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }
  void setStretch(bool stretch);
  bool stretch() const { return stretch_; }
  // Smooth scaling suits the reduced overview; the main view shows pixels as blocks.
  void setSmooth(bool smooth) { smooth_ = smooth; }

 signals:
  void pressed(int button, int shift, QPointF position);
  void moved(int buttons, int shift, QPointF position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  bool stretch_ = false;
  bool smooth_ = false;
};

// A rectangle outline over the other controls; mouse events pass through it.
// Drawn black over white dashes so it shows on any picture.
class OutlineBox : public QWidget {
  Q_OBJECT
 public:
  explicit OutlineBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The window's client area; reports presses on itself, not on its controls.
class FormBackground : public QWidget {
  Q_OBJECT
 public:
  explicit FormBackground(QWidget* parent = nullptr) : QWidget(parent) {}

 signals:
  void pressed(int button, int shift, QPointF position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// Button codes of the handlers for a set of Qt mouse buttons.
int buttonCode(Qt::MouseButtons buttons);
// Shift codes of the handlers (1 Shift, 2 Ctrl, 4 Alt) for Qt modifiers.
int shiftCode(Qt::KeyboardModifiers modifiers);

}  // namespace zurez
