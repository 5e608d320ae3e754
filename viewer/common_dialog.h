// The viewer's one common dialog: open, save, print and printer set-up.
//
// `CommonDialog` keeps the title, filter, file name, flags and copy count
// between uses, the way the window's commands expect of it. The dialogs
// themselves are shown by a `DialogBackend`: `QtDialogBackend` shows Qt's
// dialogs, tests hand in a backend that answers at once.
#pragma once

#include <QAbstractPrintDialog>
#include <QString>

#include <optional>

class QPrinter;
class QWidget;

namespace zurez {

// What a file dialog is shown with.
struct FileDialogRequest {
  QString title;
  QString filter;    // "description|patterns|..." or a single pattern list "*.a;*.b"
  QString fileName;  // name to start from
};

// Shows the platform's dialogs; every call returns when the user has answered.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // The chosen name, or nothing when the dialog was cancelled.
  virtual std::optional<QString> openFile(const FileDialogRequest& request) = 0;
  virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
  // True when the user confirmed; the printer then holds the choices (range, copies).
  virtual bool print(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options) = 0;
  // True when the user confirmed the printer set-up; the printer keeps its settings.
  virtual bool printSetup(QPrinter& printer) = 0;
};

// Qt's own file, print and page set-up dialogs, modal to parent.
class QtDialogBackend : public DialogBackend {
 public:
  explicit QtDialogBackend(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  std::optional<QString> openFile(const FileDialogRequest& request) override;
  std::optional<QString> saveFile(const FileDialogRequest& request) override;
  bool print(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options) override;
  bool printSetup(QPrinter& printer) override;

 private:
  QWidget* parent_;
};

// A filter of the form "description|patterns|description|patterns" (or one
// bare pattern list) as a Qt name filter: "description (p1 p2)" entries joined
// by ";;". Empty for an empty filter.
QString qtNameFilter(const QString& filter);

// The print dialog options that the dialog flag bits ask for.
QAbstractPrintDialog::PrintDialogOptions printDialogOptions(int flags);

class CommonDialog {
 public:
  explicit CommonDialog(DialogBackend& backend) : backend_(&backend) {}

  QString dialogTitle;
  QString filter;
  QString fileName;
  int flags = 0;
  int copies = 1;
  // The platform raised an error on cancel; here it is only bookkeeping of
  // whether a printer dialog is in progress.
  bool cancelError = false;

  // Open-file dialog. True with fileName set to the choice; false when cancelled.
  bool showOpen();
  // Save-file dialog, likewise.
  bool showSave();
  // Printer dialog, or the printer set-up form when flags has kPrintSetupFlag.
  // True when confirmed; flags (selection bit) and copies are read back.
  bool showPrinter(QPrinter& printer);

 private:
  DialogBackend* backend_;
};

}  // namespace zurez
