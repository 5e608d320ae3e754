// Window arithmetic of the zurez viewer, free of any window toolkit.
//
// Everything the viewer window measures is in twips (1/1440 inch); the screen's
// twips per pixel turn twips into screen pixels. `ViewerState` holds the
// window-level numbers, `FormLayout` the rectangles of the controls that the
// arithmetic moves. Each handler of the window that changes geometry has a
// free function here that updates both records and tells the window what to
// show; the window only copies the result onto its widgets.
//
// The twip counts that a 16-bit field would hold (natural sizes, bottom
// margin, drag anchors, lastY) are 32-bit here, so pictures wider or taller
// than 32767 twips (about 2184 pixels at 96 dpi) do not wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zurez {

// Twips per pixel of the screen, horizontally and vertically.
struct TwipsPerPixel {
  double x = 15.0;
  double y = 15.0;
};

// A rectangle in twips of the window's client area (or of a view).
struct TwipRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// A rectangle of picture pixels.
struct PixelRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The window-level state shared by every command of the viewer.
struct ViewerState {
  std::int32_t naturalHeight = 0;  // twips of Image1 when it last showed a whole picture
  std::int32_t naturalWidth = 0;
  double marginWidth = 1454;       // window width minus main-view width
  std::int32_t marginHeight = 700; // window height minus main-view height
  double originX = 0;              // left edge of the shown region, natural-size twips
  double originY = 0;
  double zoomX = 1;                // magnification of the shown region (before windowScale)
  double zoomY = 1;
  double windowScale = 1;          // product of the enlarge and reduce steps
  double panScaleX = 0;            // overview width / natural picture width
  double panScaleY = 0;
  std::int32_t dragX = 0;          // last pointer position on the overview during a drag
  std::int32_t dragY = 0;
  double lastX = 0;                // pointer when the selection was last resized
  std::int32_t lastY = 0;
};

// Design layout of the window, in twips.
inline constexpr double kDesignClientWidth = 6195;
inline constexpr double kDesignClientHeight = 4545;
inline constexpr TwipRect kAumentaRect{120, 120, 495, 495};
inline constexpr TwipRect kDisminuyeRect{720, 120, 495, 495};
inline constexpr TwipRect kZoomRect{120, 720, 495, 615};
inline constexpr TwipRect kRestoreRect{720, 720, 495, 615};
inline constexpr TwipRect kPanoramicaRect{120, 1440, 1095, 1215};
inline constexpr TwipRect kImage1DesignRect{1320, 0, 3900, 3900};
// The focus frame stops this far inside the overview's right and bottom edges.
inline constexpr double kFrameInset = 40;
// The selection only follows the pointer once it has moved this far on both axes.
inline constexpr double kMoveThreshold = 10;

// Where the moving controls of the window stand.
struct FormLayout {
  TwipRect image1 = kImage1DesignRect;  // main view
  bool image1Stretch = false;           // off: the view takes its picture's natural size
  TwipRect recuadro;                    // selection rectangle, window coordinates
  bool recuadroVisible = false;
  TwipRect cuadroEnfoque;               // focus frame over the overview
  bool cuadroEnfoqueVisible = false;
  TwipRect panoramica = kPanoramicaRect;
  // Outer size of the window (frame, caption and menu bar included); unset
  // while the window keeps its design size.
  bool outerSizeSet = false;
  double outerWidth = 0;
  double outerHeight = 0;
};

// Mouse button and modifier codes handed to the handlers.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyC = 67;

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
std::int64_t roundHalfEven(double value);

// 1440 / dots per inch; 15 (96 dpi) when the screen reports no usable value.
double twipsPerPixel(double dotsPerInch);

// Twips to the nearest whole number of pixels.
std::int64_t twipsToPixels(double twips, double twipsPerPixel);

// Pixels to twips.
double pixelsToTwips(double pixels, double twipsPerPixel);

// What a key press asks of the window.
enum class KeyCommand { None, HideSelection, CopySelection };

// Esc hides the selection; C with Ctrl held (Shift and the other modifiers
// are not looked at) copies it; every other key does nothing.
KeyCommand keyCommand(int keyCode, int shift);

// The single path the viewer is asked to show: the arguments after the
// program name joined by one blank; empty when there are none.
std::string pathFromArguments(const std::vector<std::string>& arguments);

// Start-up: margins, the main view's left edge and the zoom state take their
// first values.
void initialiseForm(ViewerState& state, FormLayout& layout);

// Zoom factors and window scale back to 1, origin back to (0, 0).
void resetZoom(ViewerState& state);

// Image1 is given a picture of pixelWidth x pixelHeight: with scaling off it
// takes the picture's natural size, with scaling on it keeps its rectangle.
void giveImage1Picture(FormLayout& layout, std::int64_t pixelWidth, std::int64_t pixelHeight,
                       TwipsPerPixel tpp);

// After a whole picture went into Image1: fits the window around the view,
// switches scaling on, records the natural size and the overview's scales.
// growForOverview also makes the window tall enough for the overview.
void fitWindowToPicture(ViewerState& state, FormLayout& layout, bool growForOverview);

// Left press on Image1 at (x, y) twips from its corner: a new empty selection there.
void startSelection(FormLayout& layout, double x, double y);

// Pointer move over Image1 with the buttons held: grows the selection down and
// to the right. Returns true when the rectangle changed.
bool growSelection(ViewerState& state, FormLayout& layout, int buttons, double x, double y);

// The picture pixels under the visible selection, clipped to a picture of
// pictureWidth x pictureHeight pixels. Empty when no selection is visible or
// nothing of the picture lies under it.
std::optional<PixelRect> selectionRegion(const ViewerState& state, const FormLayout& layout,
                                         TwipsPerPixel tpp, std::int64_t pictureWidth,
                                         std::int64_t pictureHeight);

// Intersection of a pixel rectangle with the picture; empty when they do not meet.
std::optional<PixelRect> clipToPicture(PixelRect region, std::int64_t pictureWidth,
                                       std::int64_t pictureHeight);

// Zoom into the visible selection. Returns the region to cut from the full
// picture and show in Image1; empty (and nothing changed) when no selection is
// visible or the selection covers no pixel of the picture.
std::optional<PixelRect> zoomIntoSelection(ViewerState& state, FormLayout& layout,
                                           TwipsPerPixel tpp, std::int64_t pictureWidth,
                                           std::int64_t pictureHeight);

// Enlarge (factor 3/2) or reduce (factor 2/3) the main view with the window.
enum class ViewStep { Enlarge, Reduce };
void scaleView(ViewerState& state, FormLayout& layout, ViewStep step);

// Main view back to the natural size of the whole picture, zoom state reset,
// focus frame hidden. The selection stays where it is.
void restoreView(ViewerState& state, FormLayout& layout);

// Press on the overview: a left press anchors a drag.
void panoramicPress(ViewerState& state, int button, double x, double y);

// Keeps the focus frame inside the overview: on its left and top edges,
// kFrameInset inside its right and bottom edges (those win when the frame is
// larger than the view).
void clampFocusFrame(TwipRect& frame, const TwipRect& view);

// Drag over the overview with the buttons held. Moves the focus frame and
// returns the region to cut and show; empty when nothing happens (not the left
// button alone, no zoom yet, no overview scale) or the region is empty.
std::optional<PixelRect> panoramicDrag(ViewerState& state, FormLayout& layout, int buttons,
                                       double x, double y, TwipsPerPixel tpp,
                                       std::int64_t pictureWidth, std::int64_t pictureHeight);

// Print dialog flag bits used by the viewer.
inline constexpr int kPrintSelectionFlag = 0x1;
inline constexpr int kPrintNoSelectionFlag = 0x4;
inline constexpr int kPrintNoPageNumsFlag = 0x8;
inline constexpr int kPrintSetupFlag = 0x40;
inline constexpr int kPrintUseDevModeCopiesFlag = 0x40000;
inline constexpr int kPrintHidePrintToFileFlag = 0x100000;
// Hides print-to-file, leaves copies to the printer, no page range: 1310728.
inline constexpr int kPrintImageFlags =
    kPrintHidePrintToFileFlag | kPrintUseDevModeCopiesFlag | kPrintNoPageNumsFlag;

// The picture is printed this many twips from the printable area's corner.
inline constexpr double kPrintOffsetTwips = 1;

}  // namespace zurez
