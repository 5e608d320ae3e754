// The viewer window: controls, menus and the handlers of its events.
#include "zurez_form.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include "artwork.h"
#include "views.h"

namespace zurez {
namespace {

// Builds the viewer window and runs its commands. Qt events are converted from pixels to twips and
// passed to handlers, which change state_ and layout_ through the geometry functions; sync() then
// copies layout_ onto the widgets, so a handler that changes the layout has to end with it.
// pictureClip_ holds the full picture, while the main view shows either that or a piece cut from
// it. The constructor fills in missing services and builds the widgets, and Form_Load() is meant
// to follow it with the first picture.
ViewerServices withDefaults(ViewerServices services) {
  if (!services.dialogs) services.dialogs = std::make_unique<QtDialogBackend>();
  if (!services.messages) services.messages = std::make_unique<QtMessageBoxes>();
  if (!services.clipboard) services.clipboard = std::make_unique<QtClipboard>();
  return services;
}

// Measures the scale between screen pixels and twips, of which 1440 make an inch: at 96 logical
// dots per inch one pixel is 15 twips. Both axes are measured separately. Without a screen the
// default values of TwipsPerPixel apply.
TwipsPerPixel screenTwipsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return {twipsPerPixel(screen->logicalDotsPerInchX()),
          twipsPerPixel(screen->logicalDotsPerInchY())};
}

// The key code of the handlers: ASCII for Esc and the letters.
int keyCode(const QKeyEvent* event) {
  // Qt numbers its letter keys like the ASCII capitals, so Key_C is already 67 with or without
  // Shift. Escape lies outside that range in Qt and needs its own translation.
  if (event->key() == Qt::Key_Escape) return kKeyEscape;
  return event->key();
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// services_ has to stay declared before dialogo_, because dialogo_ is built on the dialog backend
// that withDefaults() guarantees to exist. The screen scale is read once here and kept for the
// life of the window.
ZurezForm::ZurezForm(ViewerServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(withDefaults(std::move(services))),
      tpp_(screenTwipsPerPixel()),
      dialogo_(*services_.dialogs) {
  // Only the Qt implementations know a parent window, so other backends, such as those of a test,
  // are left as they are.
  if (auto* dialogs = dynamic_cast<QtDialogBackend*>(services_.dialogs.get()))
    dialogs->setParent(this);
  if (auto* messages = dynamic_cast<QtMessageBoxes*>(services_.messages.get()))
    messages->setParent(this);
  dialogo_.dialogTitle = QString::fromUtf8(kDialogTitle);
  // A picture is in place from the start, so Form_Load() has something to show when its path is
  // empty or cannot be loaded.
  pictureClip_.setPicture(defaultPicture());
  setWindowTitle(QString::fromUtf8(kFixedCaption));
  buildControls();
  buildMenus();
  // Design size of the client area below the menu bar.
  resize(static_cast<int>(twipsToPixels(kDesignClientWidth, tpp_.x)),
         static_cast<int>(twipsToPixels(kDesignClientHeight, tpp_.y)) +
             menuBar()->sizeHint().height());
  sync();
}

ZurezForm::~ZurezForm() = default;

// Creates the controls as children of background_, which therefore owns them and gives them one
// common coordinate origin. Buttons and overview get their final place here; the main view and the
// outlines are placed by sync(), so buildControls() must run before the first sync().
void ZurezForm::buildControls() {
  background_ = new FormBackground(this);
  setCentralWidget(background_);
  connect(background_, &FormBackground::pressed, this,
          [this](int button, int shift, QPointF p) {
            // Widget positions are in pixels and the handlers expect twips. At 15 twips per pixel,
            // a press at (10, 20) arrives as (150, 300).
            Form_MouseDown(button, shift, p.x() * tpp_.x, p.y() * tpp_.y);
          });

  auto makeButton = [this](const char* name, const QIcon& icon, const char* tip,
                           const TwipRect& rect) {
    auto* button = new QPushButton(background_);
    button->setObjectName(QString::fromUtf8(name));
    button->setIcon(icon);
    button->setIconSize(QSize(28, 28));
    button->setToolTip(QString::fromUtf8(tip));
    button->setGeometry(pixelRect(rect));
    return button;
  };
  aumenta_ = makeButton("Aumenta", enlargeIcon(), "Aumenta la ventana de visión", kAumentaRect);
  disminuye_ = makeButton("Disminuye", reduceIcon(), "Reduce la ventana de visión", kDisminuyeRect);
  zoom_ = makeButton("Zoom", zoomIcon(), "Ejectúa un zoom del área seleccionada", kZoomRect);
  restore_ = makeButton("Restore", restoreIcon(), "Restaura la imagen original", kRestoreRect);
  QWidget::setTabOrder(aumenta_, disminuye_);
  QWidget::setTabOrder(disminuye_, zoom_);
  QWidget::setTabOrder(zoom_, restore_);
  connect(aumenta_, &QPushButton::clicked, this, [this] { Aumenta_Click(); });
  connect(disminuye_, &QPushButton::clicked, this, [this] { Disminuye_Click(); });
  connect(zoom_, &QPushButton::clicked, this, [this] { Zoom_Click(); });
  connect(restore_, &QPushButton::clicked, this, [this] { Restore_Click(); });

  panoramica_ = new ImageView(background_);
  panoramica_->setObjectName(QStringLiteral("ImagenPanoramica"));
  panoramica_->setStretch(true);
  panoramica_->setSmooth(true);
  panoramica_->setGeometry(pixelRect(kPanoramicaRect));
  connect(panoramica_, &ImageView::pressed, this, [this](int button, int shift, QPointF p) {
    ImagenPanoramica_MouseDown(button, shift, p.x() * tpp_.x, p.y() * tpp_.y);
  });
  // The first argument is the set of buttons held during the move, not the single button that a
  // press reports.
  connect(panoramica_, &ImageView::moved, this, [this](int buttons, int shift, QPointF p) {
    ImagenPanoramica_MouseMove(buttons, shift, p.x() * tpp_.x, p.y() * tpp_.y);
  });

  // No geometry is set here because the main view changes size with zoom and scaling; sync() takes
  // it from layout_.
  image1_ = new ImageView(background_);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setCursor(Qt::CrossCursor);
  connect(image1_, &ImageView::pressed, this, [this](int button, int shift, QPointF p) {
    Image1_MouseDown(button, shift, p.x() * tpp_.x, p.y() * tpp_.y);
  });
  connect(image1_, &ImageView::moved, this, [this](int buttons, int shift, QPointF p) {
    Image1_MouseMove(buttons, shift, p.x() * tpp_.x, p.y() * tpp_.y);
  });

  recuadro_ = new OutlineBox(background_);
  recuadro_->setObjectName(QStringLiteral("Recuadro"));
  cuadroEnfoque_ = new OutlineBox(background_);
  cuadroEnfoque_->setObjectName(QStringLiteral("CuadroEnfoque"));
}

// Builds the menu bar from four small helpers. Every entry gets an object name, by which it can be
// looked up apart from its visible caption. The File and Edit menus are also kept in members,
// because right clicks open them as context menus.
void ZurezForm::buildMenus() {
  auto item = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto inert = [](QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    return action;
  };
  auto separator = [](QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromUtf8(name));
  };
  // A check mark that stays whatever the user clicks.
  auto checked = [&inert](QMenu* menu, const char* name, const char* caption) {
    QAction* action = inert(menu, name, caption);
    action->setCheckable(true);
    action->setChecked(true);
    // A click unchecks the action, which emits toggled and sets it again. That second change emits
    // toggled once more, but setting a mark that is already set emits nothing, so the recursion
    // ends there.
    QObject::connect(action, &QAction::toggled, action, [action] { action->setChecked(true); });
  };

  menuFile_ = menuBar()->addMenu(QStringLiteral("Fichero"));
  menuFile_->setObjectName(QStringLiteral("MenuFile"));
  item(menuFile_, "SubMenuAbrir", "Abrir Imagen", [this] { SubMenuAbrir_Click(); });
  item(menuFile_, "SubMenuCerrar", "Cerrar", [this] { SubMenuCerrar_Click(); });
  separator(menuFile_, "separador");
  item(menuFile_, "SaveSelected", "Guardar seleccionado", [this] { SaveSelected_Click(); });
  separator(menuFile_, "separator1");
  inert(menuFile_, "SubMenuPropiedades", "Propiedades")->setEnabled(false);

  menuEdit_ = menuBar()->addMenu(QStringLiteral("Editar"));
  menuEdit_->setObjectName(QStringLiteral("menuEdit"));
  item(menuEdit_, "ToClipBoard", "Pegar al portapapeles", [this] { ToClipBoard_Click(); });
  inert(menuEdit_, "FromClipBoard", "Leer del Portapapeles")->setEnabled(false);
  separator(menuEdit_, "separator2");
  item(menuEdit_, "SubMenuAmpliar", "Ampliar Ventana", [this] { SubMenuAmpliar_Click(); });
  item(menuEdit_, "SubMenuReducir", "Reducir ventana", [this] { SubMenuReducir_Click(); });
  separator(menuEdit_, "separator");
  item(menuEdit_, "SubMenuRestore", "Restaurar imagen", [this] { SubMenuRestore_Click(); });

  QMenu* menuZurez = menuBar()->addMenu(QStringLiteral("Zurez"));
  menuZurez->setObjectName(QStringLiteral("MenuZurez"));
  checked(menuZurez, "VerMenu", "Barra de menús");
  checked(menuZurez, "VerHerramientas", "Herramientas");
  inert(menuZurez, "VerPanorámica", "Ventana panorámica");

  QMenu* menuImprimir = menuBar()->addMenu(QStringLiteral("Imprimir"));
  menuImprimir->setObjectName(QStringLiteral("MenuImprimir"));
  item(menuImprimir, "SubMenuImprimirImagen", "Imprimir imagen",
       [this] { SubMenuImprimirImagen_Click(); });
  separator(menuImprimir, "seoarador");
  item(menuImprimir, "SubMenuConfigImpresora", "Configurar impresora",
       [this] { SubMenuConfigImpresora_Click(); });

  QMenu* menuHelp = menuBar()->addMenu(QStringLiteral("Ayuda"));
  menuHelp->setObjectName(QStringLiteral("MenuHelp"));
  inert(menuHelp, "SubMenuAyuda", "Ayuda del visor")->setEnabled(false);
  inert(menuHelp, "SubMenuAcercaDe", "Acerca de")->setEnabled(false);
}

// Converts a twip rectangle to widget pixels. Take two neighbours 20 twips wide, starting at 0 and
// 20, with 15 twips per pixel and rounding to nearest: the edges fall on 0, 1 and 3, giving widths
// of 1 and 2 with no gap. Rounding the widths alone would give 1 and 1 and leave a column
// uncovered.
QRect ZurezForm::pixelRect(const TwipRect& rect) const {
  // Edges are rounded, not sizes, so neighbouring rectangles meet exactly.
  const auto left = twipsToPixels(rect.left, tpp_.x);
  const auto top = twipsToPixels(rect.top, tpp_.y);
  const auto right = twipsToPixels(rect.left + rect.width, tpp_.x);
  const auto bottom = twipsToPixels(rect.top + rect.height, tpp_.y);
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
               static_cast<int>(bottom - top));
}

// Undoes the conversion made for the handlers, so that a popup menu can be placed from a twip
// position. The result is relative to the widget that reported the press, and that same widget
// must map it to the screen.
QPoint ZurezForm::pixelPoint(double x, double y) const {
  return QPoint(static_cast<int>(twipsToPixels(x, tpp_.x)),
                static_cast<int>(twipsToPixels(y, tpp_.y)));
}

// Copies in one direction only: nothing is read back from the widgets into layout_. Pictures are
// not touched, so a new picture has to be set separately.
void ZurezForm::sync() {
  image1_->setStretch(layout_.image1Stretch);
  image1_->setGeometry(pixelRect(layout_.image1));
  auto placeOutline = [this](OutlineBox* box, const TwipRect& rect, bool visible) {
    // The outline covers its last row and column too, so an empty selection
    // still shows as a dot.
    QRect r = pixelRect(rect);
    r.setSize(r.size() + QSize(1, 1));
    box->setGeometry(r);
    box->setVisible(visible);
    // Raising keeps the outlines above the views. The last one raised lies on top, so
    // cuadroEnfoque_ covers recuadro_ where they cross.
    box->raise();
  };
  placeOutline(recuadro_, layout_.recuadro, layout_.recuadroVisible);
  placeOutline(cuadroEnfoque_, layout_.cuadroEnfoque, layout_.cuadroEnfoqueVisible);
  applyOuterSize();
}

// Turns the wanted outer window size into the client size that resize() expects. With an outer
// width of 9000 twips at 15 per pixel and a frame 8 pixels wide, the client becomes 600 - 8 = 592
// pixels wide.
void ZurezForm::applyOuterSize() {
  // Until the layout carries an outer size, the window keeps the design size given by the
  // constructor.
  if (!layout_.outerSizeSet) return;
  // The outer size counts the frame that the window system adds; without a
  // frame (no window manager, offscreen) it is the client size.
  QSize frame(0, 0);
  if (isVisible()) frame = frameGeometry().size() - geometry().size();
  // Remembered so that moveEvent() can tell whether the frame has changed since this fit.
  appliedFrame_ = frame;
  const int width = static_cast<int>(twipsToPixels(layout_.outerWidth, tpp_.x)) - frame.width();
  const int height =
      static_cast<int>(twipsToPixels(layout_.outerHeight, tpp_.y)) - frame.height();
  // A frame larger than the wanted size would give zero or less, so at least one pixel is kept.
  resize(std::max(width, 1), std::max(height, 1));
}

// A size applied while the window was hidden counted no frame, so the fit is repeated after
// showing. The timer is bound to this window and does not fire if the window is destroyed first.
void ZurezForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame is known only once the window system has shown the window.
  QTimer::singleShot(0, this, [this] { applyOuterSize(); });
}

void ZurezForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // A window manager reports its frame some time after the window is shown,
  // when it has put the window into that frame: fit the outer size again then.
  if (!isVisible() || windowState() != Qt::WindowNoState) return;
  // Comparing frames lets ordinary moves pass without a resize. It also stops the cycle in which a
  // refit causes another move event, since the frame then equals appliedFrame_. Maximised,
  // minimised and full-screen windows have already left above, because a resize would work against
  // their state.
  if (frameGeometry().size() - geometry().size() != appliedFrame_) applyOuterSize();
}

// Gives the main view a picture and adapts the layout to its pixel size. The widget's geometry
// stays as it was until the caller runs sync().
void ZurezForm::showInImage1(const QImage& picture) {
  giveImage1Picture(layout_, picture.width(), picture.height(), tpp_);
  image1_->setPicture(picture);
}

void ZurezForm::setCaption(const QString& caption) {
  // "[*]" is the window system's placeholder; doubled it shows as written.
  QString title = caption;
  // A file called "a[*].bmp" becomes "a[*][*].bmp" here and appears in the title bar as
  // "a[*].bmp".
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(title);
}

// Resets state and layout, then loads the start picture. An empty path is no failure: the default
// picture stays and start-up goes on. A file that cannot be loaded also leaves the default picture
// in the main view, but the method then ends after the message, before the window is fitted and
// the overview filled.
void ZurezForm::Form_Load(const QString& path) {
  initialiseForm(state_, layout_);
  bool failed = false;
  if (!path.isEmpty()) {
    const QImage picture = loadPicture(path);
    if (picture.isNull())
      failed = true;
    else
      pictureClip_.setPicture(picture);
  }
  showInImage1(pictureClip_.picture());
  // The message box returns only when dismissed, so the widgets are brought up to date before it
  // can open.
  sync();
  if (failed) {
    services_.messages->show(MessageIcon::None, QString::fromUtf8(kMessageTitle),
                             QString::fromUtf8(kNotCompatibleText));
    return;
  }
  fitWindowToPicture(state_, layout_, false);
  panoramica_->setPicture(pictureClip_.picture());
  sync();
}

// The base class is not called, so a key press that reaches the window ends here even when it
// matches no command.
void ZurezForm::keyPressEvent(QKeyEvent* event) {
  Form_KeyDown(keyCode(event), shiftCode(event->modifiers()));
}

void ZurezForm::Form_KeyDown(int code, int shift) {
  switch (keyCommand(code, shift)) {
    case KeyCommand::HideSelection:
      // Only the visibility flag changes; the rectangle in layout_ keeps its values.
      layout_.recuadroVisible = false;
      sync();
      break;
    case KeyCommand::CopySelection:
      ToClipBoard_Click();
      break;
    case KeyCommand::None:
      break;
  }
}

void ZurezForm::Form_MouseDown(int button, int, double x, double y) {
  // popup() returns at once, and the chosen entry runs later through its own action.
  if (button == kRightButton) menuFile_->popup(background_->mapToGlobal(pixelPoint(x, y)));
}

// The left button starts a selection that Image1_MouseMove() extends while the drag goes on. The
// right button opens the Edit menu and leaves the selection alone, so its copy command can still
// use it.
void ZurezForm::Image1_MouseDown(int button, int, double x, double y) {
  if (button == kLeftButton) {
    startSelection(layout_, x, y);
    sync();
  } else if (button == kRightButton) {
    menuEdit_->popup(image1_->mapToGlobal(pixelPoint(x, y)));
  }
}

void ZurezForm::Image1_MouseMove(int buttons, int, double x, double y) {
  // Moves come in quick succession, so the widgets are updated only when growSelection() reports
  // true.
  if (growSelection(state_, layout_, buttons, x, y)) sync();
}

// Shows the selected area in the main view. The region is counted in pixels of the full picture
// and cut from pictureClip_, not from the piece on display, so zooming again does not cut from an
// earlier cut.
void ZurezForm::Zoom_Click() {
  const QImage& full = pictureClip_.picture();
  const std::optional<PixelRect> region =
      zoomIntoSelection(state_, layout_, tpp_, full.width(), full.height());
  // Without a region the picture and the widgets stay as they are.
  if (!region) return;
  showInImage1(pictureClip_.clip(region->left, region->top, region->width, region->height));
  sync();
}

// Scaling changes only state and layout; the main view keeps its picture and draws it in the new
// rectangle after sync().
void ZurezForm::Aumenta_Click() {
  scaleView(state_, layout_, ViewStep::Enlarge);
  sync();
}

void ZurezForm::Disminuye_Click() {
  scaleView(state_, layout_, ViewStep::Reduce);
  sync();
}

// Zooming never alters pictureClip_, so the whole picture can be shown again without reading the
// file a second time.
void ZurezForm::Restore_Click() {
  restoreView(state_, layout_);
  showInImage1(pictureClip_.picture());
  sync();
}

// A press only updates state_ for the drag that may follow. The layout is not involved, so no
// sync() is needed.
void ZurezForm::ImagenPanoramica_MouseDown(int button, int, double x, double y) {
  panoramicPress(state_, button, x, y);
}

// Drags the focus outline over the overview and shows the matching part of the full picture in the
// main view.
void ZurezForm::ImagenPanoramica_MouseMove(int buttons, int, double x, double y) {
  const QImage& full = pictureClip_.picture();
  // A copy, not a reference, because panoramicDrag() may change the outline in layout_. The
  // outline can move without yielding a region, and comparing with this copy notices that case, so
  // the widgets still follow.
  const TwipRect before = layout_.cuadroEnfoque;
  const std::optional<PixelRect> region =
      panoramicDrag(state_, layout_, buttons, x, y, tpp_, full.width(), full.height());
  if (region)
    showInImage1(pictureClip_.clip(region->left, region->top, region->width, region->height));
  if (region || before.left != layout_.cuadroEnfoque.left ||
      before.top != layout_.cuadroEnfoque.top)
    sync();
}

// Cancelling the dialog changes nothing. After a file is chosen the zoom is reset even if loading
// fails; in that case pictureClip_ keeps the previous picture, which is shown whole again, while
// caption and overview stay as they were.
void ZurezForm::SubMenuAbrir_Click() {
  if (!dialogo_.showOpen() || dialogo_.fileName.isEmpty()) return;
  const QString file = dialogo_.fileName;
  resetZoom(state_);
  const QImage picture = loadPicture(file);
  const bool failed = picture.isNull();
  // A null picture must not get in here, since the other commands cut from and print what
  // pictureClip_ holds.
  if (!failed) pictureClip_.setPicture(picture);
  layout_.image1Stretch = false;
  showInImage1(pictureClip_.picture());
  if (failed) {
    sync();
    services_.messages->show(MessageIcon::None, QString::fromUtf8(kMessageTitle),
                             QString::fromUtf8(kCannotFindText) + file);
    return;
  }
  setCaption(file);
  fitWindowToPicture(state_, layout_, true);
  panoramica_->setPicture(pictureClip_.picture());
  // Both outlines were drawn for the previous picture and have no meaning on the new one.
  layout_.recuadroVisible = false;
  layout_.cuadroEnfoqueVisible = false;
  sync();
}

void ZurezForm::SubMenuCerrar_Click() { close(); }

// Common check for saving and copying. On success it fills the region, in pixels of the full
// picture, and returns true. On failure it has already told the user and leaves the output
// untouched, so callers simply return.
bool ZurezForm::selectedRegion(PixelRect* region) {
  const QImage& full = pictureClip_.picture();
  const std::optional<PixelRect> found =
      selectionRegion(state_, layout_, tpp_, full.width(), full.height());
  // A click without a drag, or a box beside the picture, selects no pixel:
  // that is no area either.
  if (!found) {
    services_.messages->show(MessageIcon::Critical, QString::fromUtf8(kErrorTitle),
                             QString::fromUtf8(kNoSelectionText));
    return false;
  }
  *region = *found;
  return true;
}

void ZurezForm::SaveSelected_Click() {
  PixelRect region;
  if (!selectedRegion(&region)) return;
  dialogo_.filter = QString::fromUtf8(kSaveFilter);
  // The area is checked before this dialog opens, so nobody is asked for a file name when there is
  // nothing to save.
  if (!dialogo_.showSave() || dialogo_.fileName.isEmpty()) return;
  const QString file = dialogo_.fileName;
  const QImage cut = pictureClip_.clip(region.left, region.top, region.width, region.height);
  const QString reason = writeBitmap(cut, file);
  // An empty reason means the file was written. Both texts go into one arg() call, which replaces
  // the markers in a single pass: a file name that itself contains "%2" is left intact, as it
  // would not be with two chained calls.
  if (!reason.isEmpty())
    services_.messages->show(MessageIcon::Critical, QString::fromUtf8(kErrorTitle),
                             QStringLiteral("No se pudo guardar el archivo %1: %2")
                                 .arg(file, reason));
}

void ZurezForm::ToClipBoard_Click() {
  PixelRect region;
  if (!selectedRegion(&region)) return;
  // Clearing comes after the selection check, so a copy without a selection leaves the clipboard's
  // contents alone.
  services_.clipboard->clear();
  services_.clipboard->setImage(
      pictureClip_.clip(region.left, region.top, region.width, region.height));
}

// The same object is kept for the life of the window, so printer set-up and later print jobs share
// their settings.
QPrinter& ZurezForm::printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

// Draws the picture on one page at the physical size it has on the screen by the logical
// resolution. lastPrinted_ is updated only after a job was drawn; a null picture or a printer that
// cannot start leaves it unchanged.
void ZurezForm::printPicture(QPrinter& target, const QImage& picture) {
  if (picture.isNull()) return;
  QPainter painter;
  if (!painter.begin(&target)) return;  // no printer: the command ends quietly
  // The painter's origin is the corner of the printable area.
  const double unitsPerTwipX = target.logicalDpiX() / 1440.0;
  const double unitsPerTwipY = target.logicalDpiY() / 1440.0;
  // Pixels become twips, then printer units. A picture 600 pixels wide at 15 twips per pixel is
  // 9000 twips or 6.25 inches, which makes 7500 units on a printer with 1200 dots per inch.
  const QRectF place(kPrintOffsetTwips * unitsPerTwipX, kPrintOffsetTwips * unitsPerTwipY,
                     picture.width() * tpp_.x * unitsPerTwipX,
                     picture.height() * tpp_.y * unitsPerTwipY);
  painter.drawImage(place, picture);
  painter.end();  // ends the job and sends the page
  lastPrinted_ = picture;
}

// The flags work in both directions: they set up the dialog and are read again afterwards for the
// user's choice. Cancelling prints nothing.
void ZurezForm::SubMenuImprimirImagen_Click() {
  dialogo_.flags = kPrintImageFlags;
  dialogo_.cancelError = true;
  QPrinter& target = printer();
  if (dialogo_.showPrinter(target)) {
    // With a count of 1 or less, the printer keeps the number of copies it already has.
    if (dialogo_.copies > 1) target.setCopyCount(dialogo_.copies);
    const bool selection = (dialogo_.flags & kPrintSelectionFlag) != 0;
    // "Selection" here means the picture now in the main view, such as a zoomed piece, not the
    // outlined rectangle.
    printPicture(target, selection ? image1_->picture() : pictureClip_.picture());
  }
  // dialogo_ is shared with the open and save commands, so the setting is taken back after the
  // printer dialog.
  dialogo_.cancelError = false;
}

void ZurezForm::SubMenuConfigImpresora_Click() {
  dialogo_.cancelError = true;
  dialogo_.flags = kPrintSetupFlag;
  dialogo_.cancelError = true;
  // The result can be ignored because nothing is printed here; the dialog works directly on the
  // printer object that later jobs use.
  dialogo_.showPrinter(printer());
  dialogo_.cancelError = false;
}

}  // namespace zurez
