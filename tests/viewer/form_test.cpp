// The viewer window on the offscreen platform: start-up, opening pictures,
// selection, zoom, enlarge/reduce/restore, the overview, keys and menus.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include "geometry.h"
#include "test_doubles.h"
#include "views.h"

using namespace zurez;
using namespace zurez::testing;

namespace {

// Converts twips at 15 to a pixel, the ratio initTestCase checks. The result is rounded, not cut:
// 5294 twips are 352.93 pixels and give 353, and 4540 give 303.
int px(double twips) { return static_cast<int>(twipsToPixels(twips, 15)); }

// The outer size in pixels of a window fitted around a view of w x h pixels.
QSize fittedWindow(int w, int h) { return QSize(px(w * 15 + 1454.0), px(h * 15 + 700.0)); }

// Creates or overwrites the file. The bytes are flushed and the file closed when the QFile goes
// out of scope, so a window may read it as soon as this returns. A failed QVERIFY leaves this
// helper alone; the calling case is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

// Qt Test runs the private slots as cases and feeds a slot from the one of the same name ending in
// _data, row by row. The cases build a TestWindow of their own and have just the folder in common,
// so a name written by one case must not be one that another expects to be missing, such as
// "absent.png" or "missing".
class FormTest : public QObject {
  Q_OBJECT

 private:
  // Removed with its contents when the test object is destroyed. Files stay from case to case
  // until then.
  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // A window started without a file and shown.
  static void startShown(TestWindow& w, const QString& file = {}) {
    // The file is loaded before the window is shown, as at a real start, so messages and sizes
    // from loading exist before the first paint.
    w->Form_Load(file);
    w->show();
    // Child widgets count as visible only once their window is shown, and the title and size
    // checks need a native window. Waiting here keeps those checks from running too early.
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
  }
  // Selects (x0, y0)-(x1, y1) twips over Image1 and zooms into it.
  static void zoomInto(TestWindow& w, double x0, double y0, double x1, double y1) {
    // Calls the handlers directly with twips, so no pixel rounding comes in. No release is sent:
    // the zoom takes the box as the last move left it.
    w->Image1_MouseDown(kLeftButton, 0, x0, y0);
    w->Image1_MouseMove(kLeftButton, 0, x1, y1);
    w->Zoom_Click();
  }

 private slots:
  void initTestCase() {
    // When a check in initTestCase fails, Qt Test skips the cases, so none runs without its folder
    // or at another screen scale.
    QVERIFY(dir_.isValid());
    QCOMPARE(TestWindow()->twipsPerPixel().x, 15.0);  // the cases below assume 96 dpi
  }

  void startsWithTheDefaultPicture() {
    TestWindow w;
    startShown(w);
    const QImage& picture = w->pictureClip().picture();
    QCOMPARE(picture.size(), QSize(256, 256));
    // The default picture has to keep its palette of 256 entries when loaded; a conversion to true
    // colour would fail here.
    QCOMPARE(picture.format(), QImage::Format_Indexed8);
    QCOMPARE(picture.colorCount(), 256);
    auto* image1 = w.child<ImageView>("Image1");
    QCOMPARE(image1->size(), QSize(256, 256));
    // Image1 starts 1320 twips from the left, and 1320 / 15 is 88. The same offset returns
    // wherever a box over Image1 is compared in window coordinates.
    QCOMPARE(image1->pos(), QPoint(88, 0));
    QVERIFY(image1->stretch());
    QCOMPARE(image1->picture(), picture);
    // The window system may apply a new size later, so the comparison is retried until it holds.
    // For 256 x 256 the outer size is 353 x 303 pixels.
    QTRY_COMPARE(w->frameGeometry().size(), fittedWindow(256, 256));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Zurez")));
    QVERIFY(!w.child<ImageView>("ImagenPanoramica")->picture().isNull());
    // Overview width over picture width, both in twips: 1095 for the overview and 256 * 15 = 3840
    // for the picture.
    QCOMPARE(w->state().panScaleX, 1095.0 / 3840);
    QVERIFY(w.messages->shown.empty());
    QVERIFY(!w.child<OutlineBox>("Recuadro")->isVisible());
    QVERIFY(!w.child<OutlineBox>("CuadroEnfoque")->isVisible());
  }

  // Two contents are marks for the test body: "-" creates nothing and "/" creates a folder. Other
  // contents, the empty one included, are written to a file.
  void startUpWithAnUnreadableFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("pictureBeside");  // a real picture named file + ".png"
    QTest::newRow("text file") << "notes.txt" << QByteArray("not a picture\n") << false;
    QTest::newRow("text named as a bitmap") << "fake.bmp" << QByteArray("BMnot really") << false;
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << false;
    QTest::newRow("missing file") << "absent.png" << QByteArray("-") << false;
    // Here lonely.png exists and is a good picture, but "lonely" is asked for. Loading must fail
    // and not try the name with a suffix.
    QTest::newRow("missing file beside name.png") << "lonely" << QByteArray("-") << true;
    QTest::newRow("a folder") << "folder" << QByteArray("/") << false;
  }
  void startUpWithAnUnreadableFile() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, pictureBeside);
    const QString name = path(file);
    // An empty content differs from both marks, so the empty file really is created and is not
    // confused with the missing one.
    if (content == "/")
      QVERIFY(QDir().mkpath(name));
    else if (content != "-")
      writeFile(name, content);
    if (pictureBeside) QVERIFY(patternPicture(8, 8).save(name + ".png", "png"));
    TestWindow w;
    // Taken before loading, so that the last check proves a failed start leaves the caption as the
    // constructor set it.
    const QString caption = w->windowTitle();
    startShown(w, name);
    // Exactly one message: a second attempt that also complained would fail here. The size_t is
    // needed because QCOMPARE wants both sides of the same type.
    QCOMPARE(w.messages->shown.size(), size_t(1));
    QCOMPARE(w.messages->shown[0].text, QStringLiteral("El archivo no es de un tipo compatible"));
    QCOMPARE(w.messages->shown[0].title, QStringLiteral("zurez"));
    // 6195 x 4545 twips are 413 x 303 pixels. The window keeps this size because fitting it to a
    // picture is skipped after a failed load.
    QCOMPARE(w->centralWidget()->size(), QSize(px(6195), px(4545)));  // design size
    auto* image1 = w.child<ImageView>("Image1");
    QCOMPARE(image1->size(), QSize(256, 256));
    // Image1 still holds a 256 x 256 picture, but unstretched, which tells this state from a
    // successful start, where stretching is on.
    QVERIFY(!image1->stretch());
    QCOMPARE(image1->picture().size(), QSize(256, 256));
    QVERIFY(w.child<ImageView>("ImagenPanoramica")->picture().isNull());
    // With no picture fitted, the scales and the natural size stay zero. Code that divides by a
    // scale has to check for that first, as the overview drag does.
    QCOMPARE(w->state().panScaleX, 0.0);
    QCOMPARE(w->state().panScaleY, 0.0);
    QCOMPARE(w->state().naturalWidth, 0);
    QCOMPARE(w->windowTitle(), caption);
  }

  void opensPicturesByContent_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    // False where the format itself changes colours: JPEG compresses with loss, PGM keeps grey
    // levels and PBM black and white. For those rows the size alone is compared.
    QTest::addColumn<bool>("lossless");
    // Every name lies about its content: the content decides.
    QTest::newRow("bmp") << "bmp" << "bitmap.txt" << true;
    QTest::newRow("png") << "png" << "portable.jpg" << true;
    QTest::newRow("jpeg") << "jpg" << "photo.bmp" << false;
    QTest::newRow("ppm") << "ppm" << "pixmap.gif" << true;
    QTest::newRow("pgm") << "pgm" << "graymap" << false;
    QTest::newRow("pbm") << "pbm" << "bitmap.pbm.png" << false;
    QTest::newRow("gif") << "gif" << "tiny.png" << true;
  }
  void opensPicturesByContent() {
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(bool, lossless);
    const QString name = path(file);
    QImage source = patternPicture(16, 16);
    if (format == "gif") {
      // Qt writes no GIF: a 1 x 1 white GIF89a, by hand.
      writeFile(name, QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000"
                                          "010001000002024401003b"));
      // Replaces the pattern as the expected picture, so the size and colour checks below serve
      // the GIF row too.
      source = QImage(1, 1, QImage::Format_RGB32);
      source.fill(Qt::white);
    } else {
      // The format is passed by name because QImage would otherwise choose the writer from the
      // suffix, and the suffixes here are misleading on purpose.
      QVERIFY(source.save(name, format.toLatin1().constData()));
    }
    TestWindow w;
    startShown(w);
    w.open(name);
    // Reports the viewer's own message as the reason, which says more than a caption or size
    // mismatch further down.
    if (!w.messages->shown.empty()) QFAIL(qPrintable(w.messages->shown[0].text));
    QCOMPARE(w->windowTitle(), name);
    const QImage& shown = w->pictureClip().picture();
    QCOMPARE(shown.size(), source.size());
    if (lossless) QCOMPARE(rgb(shown), rgb(source));
    auto* image1 = w.child<ImageView>("Image1");
    QCOMPARE(image1->size(), source.size());  // the main view stays small ...
    QVERIFY(image1->stretch());
    // ... and the window grows so that the overview fits: 3355 twips.
    QCOMPARE(w->layout().outerHeight, 3355.0);
    // 3355 / 15 is 223.67, so 224 pixels. Fitted to the 16 x 16 picture alone, the window would be
    // 240 + 700 = 940 twips high.
    QTRY_COMPARE(w->frameGeometry().height(), px(3355));
    QCOMPARE(w.child<ImageView>("ImagenPanoramica")->picture(), shown);
  }

  void captionIsThePathAsTheDialogGaveIt() {
    // Qt takes "[*]" in a window title as the place of the modified mark and drops it from the
    // title shown. The name also has a blank and a letter outside ASCII.
    const QString name = path(QStringLiteral("my picture [*] ñ.png"));
    QVERIFY(patternPicture(4, 4).save(name, "png"));
    TestWindow w;
    startShown(w);
    w.open(name);
    QVERIFY(w.messages->shown.empty());
    // Asks the native window, not the widget: windowTitle() returns the text as it was set, while
    // this is what remains after Qt has handled the placeholder. It exists only once the window
    // has been created, hence startShown first.
    QCOMPARE(w->windowHandle()->title(), name);
  }

  void aFailedOpenKeepsThePreviousPictureWhole_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("text named as a bitmap") << "words.bmp";
    // Only the name asked for is read, never that name with a suffix added.
    QTest::newRow("missing file beside name.png") << "missing";
  }
  void aFailedOpenKeepsThePreviousPictureWhole() {
    QFETCH(QString, file);
    const QString name = path(file);
    // The suffix picks the row: the bitmap name gets unreadable text, while the other name stays
    // missing and gets a good picture beside it.
    if (file.endsWith(".bmp"))
      writeFile(name, "just some words");
    else
      QVERIFY(patternPicture(8, 8).save(name + ".png", "png"));
    TestWindow w;
    startShown(w);
    // Zooming first gives the failed open something to disturb: a focus frame, a cut region in
    // Image1 and a window already fitted.
    zoomInto(w, 0, 0, 1920, 1920);
    QVERIFY(w->layout().cuadroEnfoqueVisible);
    const QString caption = w->windowTitle();
    const double outerHeight = w->layout().outerHeight;
    w.open(name);
    QCOMPARE(w.messages->shown.size(), size_t(1));
    // This message carries the full path, unlike the fixed text shown when the file given at
    // start-up cannot be read.
    QCOMPARE(w.messages->shown[0].text, QStringLiteral("Imposible encontrar el archivo ") + name);
    auto* image1 = w.child<ImageView>("Image1");
    // Image1 is expected to hold the whole picture here, not the 128 x 128 pixels that the zoom
    // had cut out, while the focus frame stays visible.
    QCOMPARE(image1->picture(), w->pictureClip().picture());
    QCOMPARE(image1->size(), QSize(256, 256));
    QVERIFY(!image1->stretch());
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->layout().outerHeight, outerHeight);
    QVERIFY(w.child<OutlineBox>("CuadroEnfoque")->isVisible());
  }

  void aCancelledOpenLeavesTheZoomAlone() {
    TestWindow w;
    startShown(w);
    zoomInto(w, 0, 0, 1920, 1920);
    // A second box is drawn but not zoomed into, so both outlines are visible when the dialog is
    // cancelled. The move ends 1920 twips from the last pointer position on both axes, enough for
    // the box to grow.
    w->Image1_MouseDown(kLeftButton, 0, 1920, 1920);
    w->Image1_MouseMove(kLeftButton, 0, 3840, 3840);
    const QImage shown = w.child<ImageView>("Image1")->picture();
    // A cancelled dialog may come back as no value or as an empty string. Both must leave
    // everything as it was.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional(QString())}) {
      w.dialogs->openAnswer = answer;
      w->SubMenuAbrir_Click();
      QCOMPARE(w->state().zoomX, 2.0);
      QVERIFY(w.child<OutlineBox>("CuadroEnfoque")->isVisible());
      QVERIFY(w.child<OutlineBox>("Recuadro")->isVisible());
      QCOMPARE(w.child<ImageView>("Image1")->picture(), shown);
    }
    QCOMPARE(w.dialogs->opens.size(), size_t(2));
    // The waiting box covers half of the view on each axis, so the factor doubles from 2 to 4. Had
    // a cancel reset the zoom or hidden the box, this would not be reached.
    w->Zoom_Click();  // goes on from zoom 2
    QCOMPARE(w->state().zoomX, 4.0);
    QVERIFY(w.messages->shown.empty());
  }

  void fileDialogsKeepTheirTitleAndTheSaveFilter() {
    TestWindow w;
    startShown(w);
    w->SubMenuAbrir_Click();
    QCOMPARE(w.dialogs->opens.back().title, QStringLiteral("Abrir archivo de Imágen"));
    // Before anything has been saved, the open dialog has no filter.
    QCOMPARE(w.dialogs->opens.back().filter, QString());
    // Marks 150 to 600 twips, pixels 10 to 40 on both axes, so that there is a selection to save.
    w->Image1_MouseDown(kLeftButton, 0, 150, 150);
    w->Image1_MouseMove(kLeftButton, 0, 600, 600);
    w.dialogs->saveAnswer = path(QStringLiteral("filter.bmp"));
    w->SaveSelected_Click();
    QCOMPARE(w.dialogs->saves.back().title, QStringLiteral("Abrir archivo de Imágen"));
    w.dialogs->openAnswer.reset();
    w->SubMenuAbrir_Click();
    // The filter set for saving stays for the next open dialog, so the order open, save, open is
    // the point of this case.
    QCOMPARE(w.dialogs->opens.back().filter, QStringLiteral("*.bmp;*.gif;*.ico"));
    QCOMPARE(w.dialogs->opens.back().title, QStringLiteral("Abrir archivo de Imágen"));
  }

  void aDragThenZoomShowsTheCutRegion() {
    TestWindow w;
    startShown(w);
    auto* image1 = w.child<ImageView>("Image1");
    // Real mouse events in pixels, so this case also covers their conversion to twips, which
    // zoomInto leaves out.
    QTest::mousePress(image1, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseMove(image1, QPoint(100, 90));
    QTest::mouseRelease(image1, Qt::LeftButton, {}, QPoint(100, 90));
    auto* recuadro = w.child<OutlineBox>("Recuadro");
    QVERIFY(recuadro->isVisible());
    // The outline belongs to the window, not to Image1, hence the 88 added. It is one pixel larger
    // on each axis than the 80 x 60 pixels selected, so that the far edges are drawn too.
    QCOMPARE(recuadro->geometry(), QRect(88 + 20, 30, 81, 61));
    QTest::mouseClick(w.child<QPushButton>("Zoom"), Qt::LeftButton);
    QCOMPARE(image1->picture(), w->pictureClip().picture().copy(20, 30, 80, 60));
    // The view keeps its size and the 80 x 60 cut is stretched over it, so the two axes are
    // enlarged by different factors.
    QCOMPARE(image1->size(), QSize(256, 256));
    QVERIFY(!recuadro->isVisible());
    QVERIFY(w.child<OutlineBox>("CuadroEnfoque")->isVisible());
    // Restore shows the whole picture again.
    QTest::mouseClick(w.child<QPushButton>("Restore"), Qt::LeftButton);
    QCOMPARE(image1->picture(), w->pictureClip().picture());
    QVERIFY(!w.child<OutlineBox>("CuadroEnfoque")->isVisible());
  }

  void aZeroSizeSelectionDoesNotZoom() {
    TestWindow w;
    startShown(w);
    auto* image1 = w.child<ImageView>("Image1");
    // A click is a press without a move: the box is started but keeps width and height zero, and
    // the zoom has no pixel to show.
    QTest::mouseClick(image1, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(w.child<OutlineBox>("Recuadro")->isVisible());  // shown as a dot
    QTest::mouseClick(w.child<QPushButton>("Zoom"), Qt::LeftButton);
    QCOMPARE(image1->picture(), w->pictureClip().picture());
    QCOMPARE(w->state().zoomX, 1.0);
    QVERIFY(w.messages->shown.empty());
  }

  void enlargeAndReduceResizeViewAndWindow() {
    TestWindow w;
    startShown(w);
    auto* image1 = w.child<ImageView>("Image1");
    QTest::mouseClick(w.child<QPushButton>("Aumenta"), Qt::LeftButton);
    QCOMPARE(image1->size(), QSize(384, 384));
    // 384 pixels are 5760 twips. With the margins added the outer size is 7214 x 6460 twips, or
    // 481 x 431 pixels.
    QTRY_COMPARE(w->frameGeometry().size(), fittedWindow(384, 384));
    QCOMPARE(w->state().windowScale, 1.5);
    // From here on the menu items are used, which must act like the buttons. Reducing divides by
    // the same 1.5, so the scale is 1 again.
    w.child<QAction>("SubMenuReducir")->trigger();
    QCOMPARE(image1->size(), QSize(256, 256));
    QTRY_COMPARE(w->frameGeometry().size(), fittedWindow(256, 256));
    QCOMPARE(w->state().windowScale, 1.0);
    w.child<QAction>("SubMenuAmpliar")->trigger();
    QCOMPARE(image1->size(), QSize(384, 384));
    // Restore is tried from scale 1.5, where it has something to undo.
    w.child<QAction>("SubMenuRestore")->trigger();
    QCOMPARE(image1->size(), QSize(256, 256));
  }

  void draggingTheFocusFrameMovesTheShownRegion() {
    TestWindow w;
    startShown(w);
    zoomInto(w, 0, 0, 1920, 1920);  // the top-left quarter
    auto* overview = w.child<ImageView>("ImagenPanoramica");
    auto* frame = w.child<OutlineBox>("CuadroEnfoque");
    // Read after the zoom, which is what places the frame.
    const QPoint frameAt = frame->pos();
    // The events go to the overview, not to the frame lying over it. What counts is the distance
    // from the press to the move, so the press may be at any point there.
    QTest::mousePress(overview, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(overview, QPoint(30, 10));  // 300 twips to the right
    QTest::mouseRelease(overview, Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(frame->pos(), frameAt + QPoint(20, 0));
    // 300 twips of overview are 1052 twips of picture: 70 pixels.
    QCOMPARE(w.child<ImageView>("Image1")->picture(),
             w->pictureClip().picture().copy(70, 0, 128, 128));
    QCOMPARE(w->state().zoomX, 2.0);
  }

  void overviewDragBeforeAZoomDoesNothing() {
    TestWindow w;
    startShown(w);
    auto* overview = w.child<ImageView>("ImagenPanoramica");
    // The same kind of gesture as in the case before. Without a zoom there is no frame to move, so
    // the press and the drag must have no effect.
    QTest::mousePress(overview, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(overview, QPoint(40, 40));
    QTest::mouseRelease(overview, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(w.child<ImageView>("Image1")->picture(), w->pictureClip().picture());
    QVERIFY(!w.child<OutlineBox>("CuadroEnfoque")->isVisible());
  }

  void escHidesTheSelectionWhicheverButtonHasFocus() {
    TestWindow w;
    startShown(w);
    auto* zoom = w.child<QPushButton>("Zoom");
    // A focused button is the first to receive the key, so Esc has to reach the window's handler
    // from there.
    zoom->setFocus();
    QTest::keyClick(zoom, Qt::Key_Escape);  // nothing to hide: nothing changes
    QVERIFY(!w.child<OutlineBox>("Recuadro")->isVisible());
    w->Image1_MouseDown(kLeftButton, 0, 150, 150);
    w->Image1_MouseMove(kLeftButton, 0, 600, 600);
    QVERIFY(w.child<OutlineBox>("Recuadro")->isVisible());
    QTest::keyClick(zoom, Qt::Key_Escape);
    QVERIFY(!w.child<OutlineBox>("Recuadro")->isVisible());
    // Esc drops the selection without zooming: Image1 still shows the whole picture.
    QCOMPARE(w.child<ImageView>("Image1")->picture(), w->pictureClip().picture());
  }

  void rightClicksPopUpTheirMenus() {
    struct Case {
      const char* target;
      QPoint at;
      const char* menu;  // nullptr: no menu
    };
    // The name "background" stands for the central widget. Its point (20, 250) lies left of
    // Image1, which starts at 88, and below the overview, which ends at 177.
    const Case cases[] = {
        {"Image1", {40, 40}, "menuEdit"},
        {"background", {20, 250}, "MenuFile"},
        {"ImagenPanoramica", {10, 10}, nullptr},
        {"Aumenta", {5, 5}, nullptr},
    };
    for (const Case& c : cases) {
      TestWindow w;
      startShown(w);
      QWidget* target = QByteArray(c.target) == "background"
                            ? w->centralWidget()
                            : w->findChild<QWidget*>(QString::fromUtf8(c.target));
      QVERIFY(target);
      // The menu has to open on the press and without blocking, because the checks follow at once
      // in the same function.
      QTest::mousePress(target, Qt::RightButton, {}, c.at);
      auto* file = w.child<QMenu>("MenuFile");
      auto* edit = w.child<QMenu>("menuEdit");
      // A QByteArray made from nullptr is empty and equals neither name, so for those rows both
      // menus are expected to be closed.
      QCOMPARE(file->isVisible(), QByteArray(c.menu) == "MenuFile");
      QCOMPARE(edit->isVisible(), QByteArray(c.menu) == "menuEdit");
      QVERIFY2(!w.child<OutlineBox>("Recuadro")->isVisible(), c.target);
      // An open popup grabs the mouse, so both menus are closed before the next case sends its own
      // press.
      file->close();
      edit->close();
    }
  }

  void menusHoldTheirItemsInOrder() {
    struct Menu {
      const char* title;
      QStringList items;  // "-" is a separator
    };
    const Menu menus[] = {
        {"Fichero",
         {"Abrir Imagen", "Cerrar", "-", "Guardar seleccionado", "-", "Propiedades"}},
        {"Editar",
         {"Pegar al portapapeles", "Leer del Portapapeles", "-", "Ampliar Ventana",
          "Reducir ventana", "-", "Restaurar imagen"}},
        {"Zurez", {"Barra de menús", "Herramientas", "Ventana panorámica"}},
        {"Imprimir", {"Imprimir imagen", "-", "Configurar impresora"}},
        {"Ayuda", {"Ayuda del visor", "Acerca de"}},
    };
    const QStringList disabled = {"Propiedades", "Leer del Portapapeles", "Ayuda del visor",
                                  "Acerca de"};
    const QStringList checked = {"Barra de menús", "Herramientas"};
    // The window is neither loaded nor shown: the menus must be complete once it is constructed.
    TestWindow w;
    const QList<QAction*> bar = w->menuBar()->actions();
    QCOMPARE(bar.size(), qsizetype(std::size(menus)));
    for (qsizetype i = 0; i < bar.size(); ++i) {
      QCOMPARE(bar[i]->text(), QString::fromUtf8(menus[i].title));
      QStringList items;
      for (QAction* a : bar[i]->menu()->actions()) {
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QVERIFY(a->shortcut().isEmpty());
        // Separators are checked for shortcuts but not for state, since the two lists below hold
        // item texts.
        if (a->isSeparator()) continue;
        QCOMPARE(a->isEnabled(), !disabled.contains(a->text()));
        QCOMPARE(a->isChecked(), checked.contains(a->text()));
      }
      QCOMPARE(items, menus[i].items);
    }
  }

  void inertItemsDoNothingAndKeepTheirChecks() {
    TestWindow w;
    startShown(w);
    // An odd number of triggers: a plain checkable action would end up flipped after three,
    // whereas after two it would look unchanged.
    for (const char* name : {"VerMenu", "VerHerramientas", "VerPanorámica"}) {
      auto* action = w.child<QAction>(name);
      QVERIFY(action);
      const bool wasChecked = action->isChecked();
      action->trigger();
      action->trigger();
      action->trigger();
      QCOMPARE(action->isChecked(), wasChecked);
    }
    QVERIFY(w.child<QAction>("VerMenu")->isChecked());
    QVERIFY(w->menuBar()->isVisible());
    QVERIFY(w.child<ImageView>("ImagenPanoramica")->isVisible());
    QVERIFY(w.messages->shown.empty());
  }

  void buttonsShowIconsTipsAndTabOrder() {
    struct Button {
      const char* name;
      TwipRect rect;
      const char* tip;
    };
    const Button buttons[] = {
        {"Aumenta", {120, 120, 495, 495}, "Aumenta la ventana de visión"},
        {"Disminuye", {720, 120, 495, 495}, "Reduce la ventana de visión"},
        {"Zoom", {120, 720, 495, 615}, "Ejectúa un zoom del área seleccionada"},
        {"Restore", {720, 720, 495, 615}, "Restaura la imagen original"},
    };
    TestWindow w;
    startShown(w);
    QPushButton* previous = nullptr;
    for (const Button& b : buttons) {
      auto* button = w.child<QPushButton>(b.name);
      QVERIFY(button);
      // The width is the right edge minus the left edge, each rounded by itself, so that
      // neighbours meet without gaps when a size is no whole number of pixels. For "Aumenta" it is
      // 41 - 8 = 33.
      QCOMPARE(button->geometry(), QRect(px(b.rect.left), px(b.rect.top),
                                         px(b.rect.left + b.rect.width) - px(b.rect.left),
                                         px(b.rect.top + b.rect.height) - px(b.rect.top)));
      QCOMPARE(button->toolTip(), QString::fromUtf8(b.tip));
      QVERIFY(button->text().isEmpty());
      QVERIFY(!button->icon().isNull());
      // The buttons must follow one another directly in the focus chain; a widget in between would
      // fail here.
      if (previous) QCOMPARE(previous->nextInFocusChain(), button);
      previous = button;
    }
    // The overview's 120, 1440, 1095 and 1215 twips, divided by 15.
    QCOMPARE(w.child<ImageView>("ImagenPanoramica")->geometry(), QRect(8, 96, 73, 81));
    QCOMPARE(w.child<ImageView>("Image1")->cursor().shape(), Qt::CrossCursor);
  }

  void cerrarClosesTheWindow() {
    TestWindow w;
    startShown(w);
    w.child<QAction>("SubMenuCerrar")->trigger();
    // The window object is still asked after closing, so closing may hide it but must not destroy
    // it at once.
    QVERIFY(!w->isVisible());
  }
};

// A Q_OBJECT class defined in a source file needs moc's output included after it, or the slots
// have no meta-object code to be found by.
ZUREZ_TEST_MAIN(FormTest)
#include "form_test.moc"
