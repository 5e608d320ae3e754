// The platform services the viewer window talks to: message boxes, the
// clipboard and the dialogs. Each sits behind a small interface so that tests
// can answer it without a blocking dialog.
#pragma once

#include <QImage>
#include <QString>

#include <memory>

#include "common_dialog.h"

class QWidget;

namespace zurez {

enum class MessageIcon { None, Critical };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a message with an OK button and returns when it is dismissed.
  virtual void show(MessageIcon icon, const QString& title, const QString& text) = 0;
};

class ClipboardTarget {
 public:
  virtual ~ClipboardTarget() = default;
  virtual void clear() = 0;
  // Puts the picture on the clipboard as an image.
  virtual void setImage(const QImage& picture) = 0;
};

// Qt's message boxes, modal to the window given.
class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void show(MessageIcon icon, const QString& title, const QString& text) override;

 private:
  QWidget* parent_;
};

// The application's clipboard.
class QtClipboard : public ClipboardTarget {
 public:
  void clear() override;
  void setImage(const QImage& picture) override;
};

// Everything the window needs from outside; empty members get the Qt ones.
struct ViewerServices {
  std::unique_ptr<DialogBackend> dialogs;
  std::unique_ptr<MessageBoxes> messages;
  std::unique_ptr<ClipboardTarget> clipboard;
};

}  // namespace zurez
