// Qt's message boxes and clipboard behind the viewer's service interfaces.
#include "services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

namespace zurez {

void QtMessageBoxes::show(MessageIcon icon, const QString& title, const QString& text) {
  QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                  title, text, QMessageBox::Ok, parent_);
  box.exec();
}

void QtClipboard::clear() { QGuiApplication::clipboard()->clear(); }

void QtClipboard::setImage(const QImage& picture) {
  QGuiApplication::clipboard()->setImage(picture);
}

}  // namespace zurez
