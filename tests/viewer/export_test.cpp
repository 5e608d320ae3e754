// Saving, copying and printing the selected area of the viewer window, on the
// offscreen platform with dialogs, message boxes and clipboard answered by doubles.
#include <QClipboard>
#include <QFileInfo>
#include <QAction>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>

#include "common_dialog.h"
#include "geometry.h"
#include "picture_clip.h"
#include "test_doubles.h"
#include "views.h"

using namespace zurez;
using namespace zurez::testing;

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test that needs a window builds its own TestWindow, whose doubles
// hold the prepared answers and record the calls; the tests share just the temporary directory.
class ExportTest : public QObject {
  Q_OBJECT

 private:
  // Files stay here until the object is destroyed, so tests use different names for their output.
  // The pattern picture is simply written again.
  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // A window showing a 64 x 48 pattern picture (so pixels are told apart).
  void startWithPattern(TestWindow& w) {
    const QString name = path(QStringLiteral("pattern.png"));
    QVERIFY(patternPicture(64, 48).save(name, "png"));
    w->Form_Load(name);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Loading must be silent, because later checks count messages from zero.
    QVERIFY(w.messages->shown.empty());
  }
  static void select(TestWindow& w, double x0, double y0, double x1, double y1) {
    // Press and drag without a release: the selection is already usable while the button is down.
    // Coordinates are in twips, 15 to a picture pixel at zoom 1, as 960 twips for 64 pixels shows.
    w->Image1_MouseDown(kLeftButton, 0, x0, y0);
    w->Image1_MouseMove(kLeftButton, 0, x1, y1);
  }
  static void expectNoSelectionMessage(const TestWindow& w) {
    // Exactly one message is expected, so a test that calls this twice has to clear the list in
    // between.
    QCOMPARE(w.messages->shown.size(), size_t(1));
    QCOMPARE(w.messages->shown[0].text, QStringLiteral("No se ha seleccionado el área"));
    QCOMPARE(w.messages->shown[0].title, QStringLiteral("Error"));
    QVERIFY(w.messages->shown[0].icon == MessageIcon::Critical);
  }
  static QImage readBack(const QString& file) {
    QImageReader reader(file);
    // The format is taken from the content because a bitmap may have been saved under a .gif name.
    reader.setDecideFormatFromContent(true);
    return reader.read();
  }

 private slots:
  // If the directory could not be made, a failure here keeps the other tests from running.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void savingTwiceWritesTheSameBitmapWhateverTheName() {
    TestWindow w;
    startWithPattern(w);
    // 150 / 15 = 10 and 300 / 15 = 20 give the corner, 450 / 15 = 30 and 300 / 15 = 20 the size.
    select(w, 150, 300, 600, 600);  // pixels (10, 20), 30 x 20
    const QImage expected = w->pictureClip().picture().copy(10, 20, 30, 20);
    const QStringList names = {path("first.bmp"), path("second.gif")};
    for (const QString& name : names) {
      w.dialogs->saveAnswer = name;
      w.child<QAction>("SaveSelected")->trigger();
      // The first two bytes mark a bitmap, for the .gif name as well: the extension does not
      // choose the format.
      QCOMPARE(fileStart(name, 2), QByteArray("BM"));
      const QImage saved = readBack(name);
      QCOMPARE(saved.size(), QSize(30, 20));
      QCOMPARE(rgb(saved), rgb(expected));
    }
    QCOMPARE(w.dialogs->saves.back().filter, QStringLiteral("*.bmp;*.gif;*.ico"));
    QVERIFY(w.messages->shown.empty());
    QVERIFY(w.child<OutlineBox>("Recuadro")->isVisible());  // the selection stays
    // A zoom afterwards shows exactly what was saved.
    w->Zoom_Click();
    QCOMPARE(rgb(w.child<ImageView>("Image1")->picture()), rgb(readBack(names[0])));
  }

  void savingAtZoomTwoTakesThePicturePixels() {
    TestWindow w;
    startWithPattern(w);  // Image1 is 960 x 720 twips
    // Half the width and half the height from the origin, so the zoom factor becomes 960 / 480 = 2
    // and the view still starts at pixel (0, 0).
    select(w, 0, 0, 480, 360);
    w->Zoom_Click();
    QCOMPARE(w->state().zoomX, 2.0);
    // At zoom 2 a picture pixel covers 30 twips: the corner is 300 / 30 = 10 and 150 / 30 = 5, the
    // size 10 x 5. Dividing by 15 would give twice these numbers.
    select(w, 300, 150, 600, 300);  // 300 x 150 twips at zoom 2
    w.dialogs->saveAnswer = path("zoomed.bmp");
    w->SaveSelected_Click();
    const QImage saved = readBack(path("zoomed.bmp"));
    QCOMPARE(saved.size(), QSize(10, 5));
    QCOMPARE(rgb(saved), rgb(w->pictureClip().picture().copy(10, 5, 10, 5)));
  }

  void savingWithoutASelectionSaysSo_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("never selected") << "none";
    QTest::newRow("Esc before saving") << "esc";
    QTest::newRow("click without drag") << "click";
    QTest::newRow("selection beside the picture") << "beside";
  }
  void savingWithoutASelectionSaysSo() {
    QFETCH(QString, how);
    TestWindow w;
    startWithPattern(w);
    // The "none" row matches no branch and goes on with an untouched window.
    if (how == "esc") {
      select(w, 150, 150, 450, 450);
      QTest::keyClick(w.form.get(), Qt::Key_Escape);
    } else if (how == "click") {
      w->Image1_MouseDown(kLeftButton, 0, 150, 150);
    } else if (how == "beside") {
      // The 64-pixel picture is 960 twips wide: this box lies wholly past it.
      select(w, 1000, 150, 1400, 450);
    }
    // An answer is ready although the dialog must not open; if it did, the call would be recorded
    // and a file could appear.
    w.dialogs->saveAnswer = path("never.bmp");
    w->SaveSelected_Click();
    expectNoSelectionMessage(w);
    QVERIFY(w.dialogs->saves.empty());
    QVERIFY(!QFileInfo::exists(path("never.bmp")));
    // Emptied so that the copy command is checked for one message of its own.
    w.messages->shown.clear();
    w->ToClipBoard_Click();
    expectNoSelectionMessage(w);
    QVERIFY(w.clipboard->calls.isEmpty());
  }

  void aCancelledSaveWritesNothing() {
    TestWindow w;
    startWithPattern(w);
    select(w, 150, 150, 450, 450);
    const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::Files);
    // Two ways to cancel: no answer at all and an empty file name. Both must be silent.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional(QString())}) {
      w.dialogs->saveAnswer = answer;
      w->SaveSelected_Click();
    }
    QCOMPARE(w.dialogs->saves.size(), size_t(2));
    QVERIFY(w.messages->shown.empty());
    // With no name to look for, the whole directory listing is compared.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), filesBefore);
  }

  void aFileThatCannotBeWrittenIsReportedByName() {
    TestWindow w;
    startWithPattern(w);
    select(w, 150, 150, 450, 450);
    // The folder does not exist, so the file can not be created.
    const QString name = path("no-such-folder/out.bmp");
    w.dialogs->saveAnswer = name;
    w->SaveSelected_Click();
    QCOMPARE(w.messages->shown.size(), size_t(1));
    QVERIFY(w.messages->shown[0].text.contains(name));
    // The length test asks for some text beyond the name without fixing its wording, which can
    // depend on the system.
    QVERIFY(w.messages->shown[0].text.size() > name.size() + 10);  // and a reason
    QCOMPARE(w.messages->shown[0].title, QStringLiteral("Error"));
    QVERIFY(!QFileInfo::exists(name));
  }

  void savingReplacesAnExistingFile() {
    TestWindow w;
    startWithPattern(w);
    select(w, 150, 150, 450, 450);
    const QString name = path("replace.bmp");
    {
      QFile old(name);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write(QByteArray(100000, 'x'));
    }
    w.dialogs->saveAnswer = name;
    w->SaveSelected_Click();
    QCOMPARE(readBack(name).size(), QSize(20, 20));
    // A 20 x 20 bitmap takes a few kilobytes at most. Reading it back could succeed even with old
    // bytes left behind it, so the size shows that the old content is gone.
    QVERIFY(QFileInfo(name).size() < 100000);
  }

  void bitmapsKeepPalettesAndGrays_data() {
    QTest::addColumn<QImage>("picture");
    // Five pixels is a useful width: bitmap rows are padded to multiples of four bytes, and
    // neither 5 bytes nor 15 bytes is one.
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorCount(3);
    indexed.setColor(0, qRgb(255, 0, 0));
    indexed.setColor(1, qRgb(0, 128, 0));
    indexed.setColor(2, qRgb(1, 2, 3));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) indexed.setPixel(x, y, (x + y) % 3);
    QImage gray(5, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) gray.scanLine(y)[x] = static_cast<uchar>(x * 50 + y);
    QImage deep = patternPicture(5, 3).convertToFormat(QImage::Format_RGBX64);
    QTest::newRow("palette") << indexed;
    QTest::newRow("gray") << gray;
    QTest::newRow("16-bit channels") << deep;
    QTest::newRow("24-bit") << patternPicture(5, 3).convertToFormat(QImage::Format_RGB888);
  }
  void bitmapsKeepPalettesAndGrays() {
    QFETCH(QImage, picture);
    const QString name = path(QStringLiteral("%1.bmp").arg(QTest::currentDataTag()));
    // An empty string means that the bitmap was written; otherwise the comparison prints the
    // returned text.
    QCOMPARE(writeBitmap(picture, name), QString());
    QCOMPARE(fileStart(name, 2), QByteArray("BM"));
    QCOMPARE(rgb(readBack(name)), rgb(picture));
  }

  void ctrlCCopiesWithOrWithoutShift_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("copies");
    QTest::newRow("Ctrl+C") << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+C") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("C") << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+C") << int(Qt::ShiftModifier) << false;
  }
  void ctrlCCopiesWithOrWithoutShift() {
    QFETCH(int, modifiers);
    QFETCH(bool, copies);
    TestWindow w;
    startWithPattern(w);
    select(w, 150, 300, 600, 600);
    auto* button = w.child<QPushButton>("Restore");
    // The key goes to a focused button rather than to the form, so the shortcut has to work
    // wherever the focus is.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    if (copies) {
      QCOMPARE(w.clipboard->calls, QStringList({"clear", "setImage"}));  // cleared first
      QCOMPARE(w.clipboard->image, w->pictureClip().picture().copy(10, 20, 30, 20));
    } else {
      // Without Ctrl the clipboard must not even be cleared.
      QVERIFY(w.clipboard->calls.isEmpty());
    }
    QVERIFY(w.messages->shown.empty());
    QVERIFY(w.child<OutlineBox>("Recuadro")->isVisible());
  }

  void theMenuItemCopiesTheZoomIndependentRegion() {
    TestWindow w;
    startWithPattern(w);
    select(w, 0, 0, 480, 360);
    w->Zoom_Click();
    // The same region as in the saving test at zoom 2, so copying and saving must agree on the
    // pixels (10, 5), 10 x 5.
    select(w, 300, 150, 600, 300);
    w.child<QAction>("ToClipBoard")->trigger();
    QCOMPARE(w.clipboard->image, w->pictureClip().picture().copy(10, 5, 10, 5));
  }

  void theQtClipboardReceivesTheImage() {
    // The real clipboard class is used here instead of the double, and the image is read back
    // through Qt.
    QtClipboard clipboard;
    const QImage picture = patternPicture(6, 4);
    clipboard.clear();
    clipboard.setImage(picture);
    QCOMPARE(rgb(QGuiApplication::clipboard()->image()), rgb(picture));
  }

  void printingSelectionAfterAZoomPrintsTheZoomedRegion_data() {
    QTest::addColumn<bool>("selection");
    QTest::newRow("selection") << true;
    QTest::newRow("all") << false;
  }
  void printingSelectionAfterAZoomPrintsTheZoomedRegion() {
    QFETCH(bool, selection);
    TestWindow w;
    startWithPattern(w);
    select(w, 150, 150, 450, 450);
    w->Zoom_Click();
    const QString pdf = path(QStringLiteral("print-%1.pdf").arg(QTest::currentDataTag()));
    // Makes the print job end up in a PDF file, whose existence and first bytes can be checked.
    w.dialogs->printToFile = pdf;
    w.dialogs->chooseSelection = selection;
    w.child<QAction>("SubMenuImprimirImagen")->trigger();
    QCOMPARE(w.dialogs->printCalls, 1);
    const auto options = w.dialogs->printOptions;
    // The dialog offers the selection but neither printing to a file nor a page range.
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintToFile));
    QVERIFY(options.testFlag(QAbstractPrintDialog::PrintSelection));
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintPageRange));
    QVERIFY(QFileInfo(pdf).size() > 0);
    QCOMPARE(fileStart(pdf, 5), QByteArray("%PDF-"));
    // The selection is 300 / 15 = 20 pixels square from (10, 10). Choosing everything prints the
    // full picture even though the window shows a zoomed part.
    const QImage expected = selection ? w->pictureClip().picture().copy(10, 10, 20, 20)
                                      : w->pictureClip().picture();
    QCOMPARE(w->lastPrinted(), expected);
    // The mask leaves the other dialog flags out of the comparison; the bit follows the user's
    // choice.
    QCOMPARE(w->dialog().flags & kPrintSelectionFlag, selection ? kPrintSelectionFlag : 0);
    QVERIFY(!w->dialog().cancelError);
  }

  void printingSetsTheCopyCountAndCancelPrintsNothing() {
    TestWindow w;
    startWithPattern(w);
    w.dialogs->printToFile = path("copies.pdf");
    w.dialogs->chooseCopies = 3;
    w->SubMenuImprimirImagen_Click();
    QCOMPARE(w->printer().copyCount(), 3);
    QCOMPARE(w->dialog().copies, 3);
    w.dialogs->printAccepted = false;
    w.dialogs->printToFile = path("cancelled.pdf");
    // Holds the image of the first, accepted job; a cancelled one must not replace it.
    const QImage before = w->lastPrinted();
    w->SubMenuImprimirImagen_Click();
    QCOMPARE(w.dialogs->printCalls, 2);
    QVERIFY(!QFileInfo::exists(path("cancelled.pdf")));
    QCOMPARE(w->lastPrinted(), before);
    QVERIFY(!w->dialog().cancelError);
    QVERIFY(w.messages->shown.empty());
  }

  void printerSetUpUsesItsOwnDialog() {
    TestWindow w;
    startWithPattern(w);
    // Accepting and cancelling are treated alike: the flags are the set-up flag alone, and no
    // print dialog or message follows.
    for (bool accepted : {true, false}) {
      w.dialogs->setupAccepted = accepted;
      w.child<QAction>("SubMenuConfigImpresora")->trigger();
      QCOMPARE(w->dialog().flags, kPrintSetupFlag);
      QVERIFY(!w->dialog().cancelError);
    }
    QCOMPARE(w.dialogs->setupCalls, 2);
    QCOMPARE(w.dialogs->printCalls, 0);
    QVERIFY(w.messages->shown.empty());
  }

  void dialogFlagsAndFiltersTranslateToQt() {
    QCOMPARE(kPrintImageFlags, 1310728);
    // With no flags set, printing to a file and page ranges are both on offer: these flags take
    // choices away.
    const auto plain = printDialogOptions(0);
    QVERIFY(plain.testFlag(QAbstractPrintDialog::PrintToFile));
    QVERIFY(plain.testFlag(QAbstractPrintDialog::PrintPageRange));
    QVERIFY(!printDialogOptions(kPrintNoSelectionFlag)
                 .testFlag(QAbstractPrintDialog::PrintSelection));
    QCOMPARE(qtNameFilter(QString()), QString());
    // A pattern list without a description serves as its own description, and semicolons become
    // spaces inside the brackets. With bars, descriptions and patterns alternate and the pairs are
    // joined by two semicolons.
    QCOMPARE(qtNameFilter("*.bmp;*.gif;*.ico"),
             QStringLiteral("*.bmp;*.gif;*.ico (*.bmp *.gif *.ico)"));
    QCOMPARE(qtNameFilter("Bitmaps|*.bmp|All|*.*"),
             QStringLiteral("Bitmaps (*.bmp);;All (*.*)"));
  }
};

// The class is declared in a .cpp file, so the moc output that Q_OBJECT needs is included below,
// after the full class definition.
ZUREZ_TEST_MAIN(ExportTest)
#include "export_test.moc"
