// ZurezForm, the viewer's one window: main view, overview, four picture
// buttons, menus, and the handlers that its Qt events are turned into.
//
// Each handler carries the name of its control and event. Geometry is worked
// out by the free functions of geometry.h on `ViewerState` and `FormLayout`;
// the handlers here fetch pictures, talk to the services and copy the layout
// onto the widgets.
#pragma once

#include <QImage>
#include <QMainWindow>

#include <memory>

#include "common_dialog.h"
#include "geometry.h"
#include "picture_clip.h"
#include "services.h"

class QAction;
class QMenu;
class QPrinter;
class QPushButton;

namespace zurez {

class FormBackground;
class ImageView;
class OutlineBox;

// Texts of the window.
inline constexpr const char* kFixedCaption = "Zurez - visor de imágenes";
inline constexpr const char* kMessageTitle = "zurez";
inline constexpr const char* kDialogTitle = "Abrir archivo de Imágen";
inline constexpr const char* kSaveFilter = "*.bmp;*.gif;*.ico";
inline constexpr const char* kNotCompatibleText = "El archivo no es de un tipo compatible";
inline constexpr const char* kCannotFindText = "Imposible encontrar el archivo ";
inline constexpr const char* kNoSelectionText = "No se ha seleccionado el área";
inline constexpr const char* kErrorTitle = "Error";

class ZurezForm : public QMainWindow {
  Q_OBJECT
 public:
  // Services left empty are Qt's own (dialogs, message boxes, clipboard).
  explicit ZurezForm(ViewerServices services = {}, QWidget* parent = nullptr);
  ~ZurezForm() override;

  // Start-up with the path given on the command line (empty: default picture).
  void Form_Load(const QString& path);
  void Form_KeyDown(int keyCode, int shift);
  void Form_MouseDown(int button, int shift, double x, double y);
  void Image1_MouseDown(int button, int shift, double x, double y);
  void Image1_MouseMove(int button, int shift, double x, double y);
  void ImagenPanoramica_MouseDown(int button, int shift, double x, double y);
  void ImagenPanoramica_MouseMove(int button, int shift, double x, double y);
  void Zoom_Click();
  void Aumenta_Click();
  void Disminuye_Click();
  void Restore_Click();
  void SubMenuAbrir_Click();
  void SubMenuCerrar_Click();
  void SaveSelected_Click();
  void ToClipBoard_Click();
  void SubMenuImprimirImagen_Click();
  void SubMenuConfigImpresora_Click();
  void SubMenuAmpliar_Click() { Aumenta_Click(); }
  void SubMenuReducir_Click() { Disminuye_Click(); }
  void SubMenuRestore_Click() { Restore_Click(); }

  const ViewerState& state() const { return state_; }
  const FormLayout& layout() const { return layout_; }
  TwipsPerPixel twipsPerPixel() const { return tpp_; }
  const CommonDialog& dialog() const { return dialogo_; }
  const PictureClip& pictureClip() const { return pictureClip_; }
  // The printer that printing and the printer set-up use; made on first use.
  QPrinter& printer();
  // What the last print job drew (null before any).
  const QImage& lastPrinted() const { return lastPrinted_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void showInImage1(const QImage& picture);
  void setCaption(const QString& caption);
  // Copies the layout onto the widgets and the window.
  void sync();
  void applyOuterSize();
  QRect pixelRect(const TwipRect& rect) const;
  QPoint pixelPoint(double x, double y) const;
  bool selectedRegion(PixelRect* region);
  void printPicture(QPrinter& printer, const QImage& picture);

  ViewerServices services_;
  TwipsPerPixel tpp_;
  ViewerState state_;
  FormLayout layout_;
  CommonDialog dialogo_;
  PictureClip pictureClip_;
  std::unique_ptr<QPrinter> printer_;
  QImage lastPrinted_;
  // The window frame that the last outer size was fitted with.
  QSize appliedFrame_;

  FormBackground* background_ = nullptr;
  QPushButton* aumenta_ = nullptr;
  QPushButton* disminuye_ = nullptr;
  QPushButton* zoom_ = nullptr;
  QPushButton* restore_ = nullptr;
  ImageView* panoramica_ = nullptr;
  ImageView* image1_ = nullptr;
  OutlineBox* recuadro_ = nullptr;
  OutlineBox* cuadroEnfoque_ = nullptr;
  QMenu* menuFile_ = nullptr;
  QMenu* menuEdit_ = nullptr;
};

}  // namespace zurez
