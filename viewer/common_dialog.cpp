// The viewer's common dialog and the Qt dialogs behind it.
#include "common_dialog.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

#include "geometry.h"

namespace zurez {

// Carries the viewer's dialogs in two layers. CommonDialog keeps the title, filter, name, flags
// and copy count, hands them to its backend and stores the answer after a confirmation;
// QtDialogBackend shows Qt's modal dialogs. Two helpers translate filter strings and flag bits
// into the forms Qt takes. A cancelled dialog leaves the stored fields as they were.
QString qtNameFilter(const QString& filter) {
  if (filter.isEmpty()) return {};
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  auto add = [&entries](const QString& description, const QString& patterns) {
    QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : list) p = p.trimmed();
    // Both values go in with one arg call, so a "%2" inside a description is not taken for a
    // placeholder.
    entries << QStringLiteral("%1 (%2)").arg(description, list.join(QLatin1Char(' ')));
  };
  if (parts.size() == 1) {
    add(parts[0], parts[0]);
  } else {
    // Parts are taken in pairs and a last part without a partner is dropped:
    // "Images|*.bmp;*.gif|Rest" gives just "Images (*.bmp *.gif)".
    for (int i = 0; i + 1 < parts.size(); i += 2) add(parts[i], parts[i + 1]);
  }
  return entries.join(QStringLiteral(";;"));
}

QAbstractPrintDialog::PrintDialogOptions printDialogOptions(int flags) {
  QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
  // These bits switch features off, so a clear bit adds the option. With kPrintImageFlags, only
  // the page size and selection options remain.
  if ((flags & kPrintHidePrintToFileFlag) == 0) options |= QAbstractPrintDialog::PrintToFile;
  if ((flags & kPrintNoSelectionFlag) == 0) options |= QAbstractPrintDialog::PrintSelection;
  if ((flags & kPrintNoPageNumsFlag) == 0) options |= QAbstractPrintDialog::PrintPageRange;
  if ((flags & kPrintUseDevModeCopiesFlag) == 0)
    options |= QAbstractPrintDialog::PrintCollateCopies;
  return options;
}

std::optional<QString> QtDialogBackend::openFile(const FileDialogRequest& request) {
  const QString name =
      QFileDialog::getOpenFileName(parent_, request.title, request.fileName,
                                   qtNameFilter(request.filter));
  // Qt reports a cancelled dialog as an empty name.
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QString> QtDialogBackend::saveFile(const FileDialogRequest& request) {
  // The viewer writes a bitmap whatever the name says, so no suffix is added.
  const QString name =
      QFileDialog::getSaveFileName(parent_, request.title, request.fileName,
                                   qtNameFilter(request.filter));
  if (name.isEmpty()) return std::nullopt;
  return name;
}

bool QtDialogBackend::print(QPrinter& printer,
                            QAbstractPrintDialog::PrintDialogOptions options) {
  QPrintDialog dialog(&printer, parent_);
  dialog.setOptions(options);
  return dialog.exec() == QDialog::Accepted;
}

bool QtDialogBackend::printSetup(QPrinter& printer) {
  QPageSetupDialog dialog(&printer, parent_);
  return dialog.exec() == QDialog::Accepted;
}

bool CommonDialog::showOpen() {
  // The braces fill FileDialogRequest in its field order; all three are strings, so a swap would
  // still compile.
  const std::optional<QString> name = backend_->openFile({dialogTitle, filter, fileName});
  if (!name) return false;
  fileName = *name;
  return true;
}

bool CommonDialog::showSave() {
  const std::optional<QString> name = backend_->saveFile({dialogTitle, filter, fileName});
  if (!name) return false;
  fileName = *name;
  return true;
}

bool CommonDialog::showPrinter(QPrinter& printer) {
  // The set-up form returns here, so flags and copies are not read back from it.
  if ((flags & kPrintSetupFlag) != 0) return backend_->printSetup(printer);
  // The range is set before the dialog runs, so a cancel leaves it changed on the printer while
  // flags and copies keep their values.
  printer.setPrintRange((flags & kPrintSelectionFlag) != 0 ? QPrinter::Selection
                                                            : QPrinter::AllPages);
  if (!backend_->print(printer, printDialogOptions(flags))) return false;
  // Any range other than a selection, a page range included, clears the bit.
  if (printer.printRange() == QPrinter::Selection)
    flags |= kPrintSelectionFlag;
  else
    flags &= ~kPrintSelectionFlag;
  copies = printer.copyCount();
  return true;
}

}  // namespace zurez
