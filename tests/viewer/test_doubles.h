// Test doubles of the viewer's services (dialogs, message boxes, clipboard)
// that answer at once, a window built with them, small pictures made on the
// fly, and the main() of the Qt Test programs.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "services.h"
#include "zurez_form.h"

namespace zurez::testing {

class FakeDialogs : public DialogBackend {
 public:
  // What the next file dialogs answer: a name, or nothing for "cancelled".
  std::optional<QString> openAnswer;
  std::optional<QString> saveAnswer;
  std::vector<FileDialogRequest> opens;
  std::vector<FileDialogRequest> saves;

  // The print dialog: accepted or cancelled, "selection" or "all", copies.
  bool printAccepted = true;
  bool chooseSelection = false;
  int chooseCopies = 1;
  QString printToFile;
  int printCalls = 0;
  QAbstractPrintDialog::PrintDialogOptions printOptions;
  bool setupAccepted = true;
  int setupCalls = 0;

  std::optional<QString> openFile(const FileDialogRequest& request) override {
    opens.push_back(request);
    return openAnswer;
  }
  std::optional<QString> saveFile(const FileDialogRequest& request) override {
    saves.push_back(request);
    return saveAnswer;
  }
  bool print(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options) override {
    ++printCalls;
    printOptions = options;
    if (!printAccepted) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printToFile);
    printer.setPrintRange(chooseSelection ? QPrinter::Selection : QPrinter::AllPages);
    printer.setCopyCount(chooseCopies);
    return true;
  }
  bool printSetup(QPrinter&) override {
    ++setupCalls;
    return setupAccepted;
  }
};

class RecordingMessages : public MessageBoxes {
 public:
  struct Shown {
    MessageIcon icon;
    QString title;
    QString text;
  };
  std::vector<Shown> shown;
  void show(MessageIcon icon, const QString& title, const QString& text) override {
    shown.push_back({icon, title, text});
  }
};

class RecordingClipboard : public ClipboardTarget {
 public:
  QStringList calls;
  QImage image;
  void clear() override {
    calls << QStringLiteral("clear");
    image = QImage();
  }
  void setImage(const QImage& picture) override {
    calls << QStringLiteral("setImage");
    image = picture;
  }
};

// A window wired to the doubles; the raw pointers stay owned by the window.
struct TestWindow {
  FakeDialogs* dialogs;
  RecordingMessages* messages;
  RecordingClipboard* clipboard;
  std::unique_ptr<ZurezForm> form;

  TestWindow() {
    auto d = std::make_unique<FakeDialogs>();
    auto m = std::make_unique<RecordingMessages>();
    auto c = std::make_unique<RecordingClipboard>();
    dialogs = d.get();
    messages = m.get();
    clipboard = c.get();
    ViewerServices services;
    services.dialogs = std::move(d);
    services.messages = std::move(m);
    services.clipboard = std::move(c);
    form = std::make_unique<ZurezForm>(std::move(services));
  }
  ZurezForm* operator->() const { return form.get(); }
  template <typename T>
  T* child(const char* name) const {
    return form->findChild<T*>(QString::fromUtf8(name));
  }
  // Opens path through the menu's handler, the dialog answering path.
  void open(const QString& path) {
    dialogs->openAnswer = path;
    form->SubMenuAbrir_Click();
  }
};

// A picture whose every pixel differs from its neighbours, so that a region
// shifted by one pixel does not compare equal.
inline QImage patternPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 11) & 0xff, (x * y) & 0xff));
  return picture;
}

// Pixels in one format, for comparing pictures that went through a file.
inline QImage rgb(const QImage& picture) { return picture.convertToFormat(QImage::Format_RGB32); }

inline QByteArray fileStart(const QString& path, int bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(bytes);
}

}  // namespace zurez::testing

// main() of a Qt Test program of the viewer: offscreen unless told otherwise.
#define ZUREZ_TEST_MAIN(TestClass)                                              \
  int main(int argc, char** argv) {                                             \
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                          \
      qputenv("QT_QPA_PLATFORM", "offscreen");                                  \
    QApplication app(argc, argv);                                               \
    TestClass test;                                                             \
    return QTest::qExec(&test, argc, argv);                                     \
  }
