// Window arithmetic of the zurez viewer: twips and pixels, selection, zoom,
// enlarge/reduce/restore and the focus frame of the overview.
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zurez {
namespace {

// Turns pointer positions, zoom steps and picture sizes into control rectangles and picture
// regions. The functions share ViewerState and FormLayout and update them in place. A whole
// picture goes through giveImage1Picture and then fitWindowToPicture, which records the natural
// size and overview scales that restoreView, zoomIntoSelection and panoramicDrag rely on.
// startSelection opens a box and growSelection resizes it; zoomIntoSelection turns it into a focus
// frame, which panoramicDrag moves. The screen scale is zoom times windowScale, and regions are
// clipped to the picture before they are returned.
std::int32_t toInt32(std::int64_t value) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

std::int32_t roundToInt32(double value) { return toInt32(roundHalfEven(value)); }

// Sizes are scaled as size * numerator / denominator, in that order.
struct Factor {
  double numerator;
  double denominator;
};

// Dividing last keeps whole results exact: 3900 * 2 / 3 is 2600, with no rounded 2/3 in between.
double scaled(double value, Factor f) { return value * f.numerator / f.denominator; }

}  // namespace

std::int64_t roundHalfEven(double value) {
  // Converting NaN or a value outside the int64 range to an integer is undefined, so both cases
  // are settled before the cast.
  if (std::isnan(value)) return 0;
  constexpr double limit = 9.0e18;  // inside the int64 range
  if (value >= limit) return static_cast<std::int64_t>(limit);
  if (value <= -limit) return -static_cast<std::int64_t>(limit);
  const double below = std::floor(value);
  const double fraction = value - below;
  auto result = static_cast<std::int64_t>(below);
  // The remainder is compared with 0 because it is -1 for negative odd numbers. For -0.5, floor
  // gives -1 and the fraction is 0.5; -1 is odd, so the result moves up to 0.
  if (fraction > 0.5 || (fraction == 0.5 && (result % 2) != 0)) ++result;
  return result;
}

double twipsPerPixel(double dotsPerInch) {
  // The negated comparison also catches NaN, which a plain "<= 0" would let through.
  if (!(dotsPerInch > 0) || !std::isfinite(dotsPerInch)) return 15.0;
  return 1440.0 / dotsPerInch;
}

// tpp must not be 0. At 15 twips per pixel, 100 twips are 6.67 pixels and give 7.
std::int64_t twipsToPixels(double twips, double tpp) { return roundHalfEven(twips / tpp); }

double pixelsToTwips(double pixels, double tpp) { return pixels * tpp; }

KeyCommand keyCommand(int keyCode, int shift) {
  if (keyCode == kKeyEscape) return KeyCommand::HideSelection;
  if (keyCode == kKeyC && (shift & kCtrlMask) != 0) return KeyCommand::CopySelection;
  return KeyCommand::None;
}

std::string pathFromArguments(const std::vector<std::string>& arguments) {
  std::string path;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Puts back the blanks at which an unquoted path was split: "my" and "pic.bmp" become "my
    // pic.bmp".
    if (i > 0) path += ' ';
    path += arguments[i];
  }
  return path;
}

void initialiseForm(ViewerState& state, FormLayout& layout) {
  state.marginWidth = 1454;
  state.marginHeight = 700;
  layout.image1.left = kImage1DesignRect.left;
  resetZoom(state);
}

// Changes the numbers but not image1, so restoreView sets the view's size itself.
void resetZoom(ViewerState& state) {
  state.zoomX = 1;
  state.zoomY = 1;
  state.windowScale = 1;
  state.originX = 0;
  state.originY = 0;
}

void giveImage1Picture(FormLayout& layout, std::int64_t pixelWidth, std::int64_t pixelHeight,
                       TwipsPerPixel tpp) {
  // fitWindowToPicture switches stretching on, so a later picture takes its natural size here only
  // if image1Stretch was switched off again beforehand.
  if (layout.image1Stretch) return;
  layout.image1.width = pixelsToTwips(static_cast<double>(pixelWidth), tpp.x);
  layout.image1.height = pixelsToTwips(static_cast<double>(pixelHeight), tpp.y);
}

void fitWindowToPicture(ViewerState& state, FormLayout& layout, bool growForOverview) {
  layout.outerSizeSet = true;
  // At 15 twips per pixel a 256 x 256 picture gives a view of 3840 twips and, with the starting
  // margins, a window 5294 wide and 4540 high.
  layout.outerHeight = layout.image1.height + state.marginHeight;
  layout.outerWidth = layout.image1.width + state.marginWidth;
  layout.image1Stretch = true;
  state.naturalHeight = roundToInt32(layout.image1.height);
  state.naturalWidth = roundToInt32(layout.image1.width);
  const TwipRect& view = layout.panoramica;
  // With the design layout the overview needs 1440 + 1215 + 700 = 3355 twips. A picture 100 pixels
  // high asks for just 2200 at 15 twips per pixel, so the window grows to 3355.
  if (growForOverview && view.top + view.height + state.marginHeight > layout.outerHeight)
    layout.outerHeight = view.top + view.height + state.marginHeight;
  // A picture always has pixels, but an empty view must not divide by zero.
  state.panScaleX = layout.image1.width > 0 ? view.width / layout.image1.width : 0;
  state.panScaleY = layout.image1.height > 0 ? view.height / layout.image1.height : 0;
}

// The pointer is measured from image1's corner but the box in window coordinates, hence the added
// offsets.
void startSelection(FormLayout& layout, double x, double y) {
  layout.recuadro.top = y + layout.image1.top;
  layout.recuadro.left = x + layout.image1.left;
  layout.recuadro.height = 0;
  layout.recuadro.width = 0;
  layout.recuadroVisible = true;
}

bool growSelection(ViewerState& state, FormLayout& layout, int buttons, double x, double y) {
  // The comparison is exact, so holding a second button along with the left one stops the
  // resizing.
  if (buttons != kLeftButton || !layout.recuadroVisible) return false;
  if (std::abs(x - state.lastX) < kMoveThreshold || std::abs(y - state.lastY) < kMoveThreshold)
    return false;
  TwipRect& box = layout.recuadro;
  const double pointerTop = y + layout.image1.top;
  const double pointerLeft = x + layout.image1.left;
  // The box's top left corner is the anchor and stays put. Past it, upwards or to the left, the
  // box keeps its last size and the remembered position goes back to 0.
  if (pointerTop >= box.top && pointerLeft >= box.left) {
    state.lastX = x;
    state.lastY = roundToInt32(y);
    box.height = pointerTop - box.top;
    box.width = pointerLeft - box.left;
    return true;
  }
  state.lastX = 0;
  state.lastY = 0;
  return false;
}

std::optional<PixelRect> clipToPicture(PixelRect region, std::int64_t pictureWidth,
                                       std::int64_t pictureHeight) {
  // Works on edges rather than sizes: left -3 and width 10 become left 0 and width 7. Rectangles
  // that merely touch the picture's edge give nothing.
  const std::int64_t left = std::max<std::int64_t>(region.left, 0);
  const std::int64_t top = std::max<std::int64_t>(region.top, 0);
  const std::int64_t right = std::min(region.left + region.width, pictureWidth);
  const std::int64_t bottom = std::min(region.top + region.height, pictureHeight);
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

namespace {

// The region under a selection box for a view showing from (originX, originY).
PixelRect regionUnder(const TwipRect& box, const ViewerState& state, const FormLayout& layout,
                      double originX, double originY, TwipsPerPixel tpp) {
  // A box on the screen is enlarged by both factors, so dividing by their product leads back to
  // natural-size twips. With scale 3, a box 450 twips right of image1's edge starts 150 twips past
  // the origin, which is 10 pixels at 15 twips per pixel.
  const double scaleX = state.zoomX * state.windowScale;
  const double scaleY = state.zoomY * state.windowScale;
  const double cornerX = originX + (box.left - layout.image1.left) / scaleX;
  const double cornerY = originY + (box.top - layout.image1.top) / scaleY;
  return PixelRect{roundHalfEven(cornerX / tpp.x), roundHalfEven(cornerY / tpp.y),
                   roundHalfEven(box.width / scaleX / tpp.x),
                   roundHalfEven(box.height / scaleY / tpp.y)};
}

}  // namespace

std::optional<PixelRect> selectionRegion(const ViewerState& state, const FormLayout& layout,
                                         TwipsPerPixel tpp, std::int64_t pictureWidth,
                                         std::int64_t pictureHeight) {
  if (!layout.recuadroVisible) return std::nullopt;
  // A click without a drag leaves a box of size 0, which rounds to no pixels and comes back empty
  // from the clip.
  const PixelRect raw =
      regionUnder(layout.recuadro, state, layout, state.originX, state.originY, tpp);
  return clipToPicture(raw, pictureWidth, pictureHeight);
}

std::optional<PixelRect> zoomIntoSelection(ViewerState& state, FormLayout& layout,
                                           TwipsPerPixel tpp, std::int64_t pictureWidth,
                                           std::int64_t pictureHeight) {
  if (!layout.recuadroVisible) return std::nullopt;
  const double scaleX = state.zoomX * state.windowScale;
  const double scaleY = state.zoomY * state.windowScale;
  // Both scales are divisors below; the negated test also rejects NaN.
  if (!(scaleX > 0) || !(scaleY > 0)) return std::nullopt;

  // A selection dragged past the picture is cut back to the picture first, so
  // that the zoom factors describe what the view will really show.
  const double pictureLeft = layout.image1.left - state.originX * scaleX;
  const double pictureTop = layout.image1.top - state.originY * scaleY;
  // The edges of the whole picture in window twips, including what lies outside the view. For 256
  // pixels at 15 twips, origin 600, scale 2 and image1 at 1320, they are 120 on the left and 7800
  // on the right.
  const double pictureRight = layout.image1.left +
                              (static_cast<double>(pictureWidth) * tpp.x - state.originX) * scaleX;
  const double pictureBottom = layout.image1.top +
                               (static_cast<double>(pictureHeight) * tpp.y - state.originY) * scaleY;
  const TwipRect& drawn = layout.recuadro;
  TwipRect box;
  box.left = std::max(drawn.left, pictureLeft);
  box.top = std::max(drawn.top, pictureTop);
  // Comes out zero or negative when the box lies off the picture, which the check below relies on.
  box.width = std::min(drawn.left + drawn.width, pictureRight) - box.left;
  box.height = std::min(drawn.top + drawn.height, pictureBottom) - box.top;
  // A click without a drag (or a box off the picture) has nothing to zoom into.
  if (!(box.width > 0) || !(box.height > 0)) return std::nullopt;

  // The new origin waits in locals: the region is still computed from the old one, and an empty
  // region must leave the state untouched.
  const double originX = state.originX + (box.left - layout.image1.left) / scaleX;
  const double originY = state.originY + (box.top - layout.image1.top) / scaleY;
  const std::optional<PixelRect> region = clipToPicture(
      regionUnder(box, state, layout, state.originX, state.originY, tpp), pictureWidth,
      pictureHeight);
  if (!region) return std::nullopt;

  layout.recuadroVisible = false;
  state.originX = originX;
  state.originY = originY;
  const TwipRect& view = layout.panoramica;
  TwipRect& frame = layout.cuadroEnfoque;
  // The overview shows the whole picture, so the frame's place is the origin times the overview
  // scale. Its size is the box taken back to natural twips, then scaled the same way.
  frame.top = view.top + state.panScaleY * state.originY;
  frame.left = view.left + state.panScaleX * state.originX;
  frame.height = state.panScaleY / scaleY * box.height;
  frame.width = state.panScaleX / scaleX * box.width;
  layout.cuadroEnfoqueVisible = true;
  // The box is to fill the view, so the zoom grows by view size over box size. A 960 twip box in a
  // 3840 twip view multiplies it by 4. Each axis has its own factor, so a box of another shape is
  // stretched.
  state.zoomX = state.zoomX * layout.image1.width / box.width;
  state.zoomY = state.zoomY * layout.image1.height / box.height;
  return region;
}

void scaleView(ViewerState& state, FormLayout& layout, ViewStep step) {
  // The two factors are inverses, so a reduce undoes an enlarge: 3900 to 5850 and back to 3900.
  const Factor f = step == ViewStep::Enlarge ? Factor{3, 2} : Factor{2, 3};
  TwipRect& view = layout.image1;
  layout.outerSizeSet = true;
  // The window size is taken from the view before the view is scaled; after those lines the factor
  // would count twice. The margins are not scaled.
  layout.outerHeight = scaled(view.height, f) + state.marginHeight;
  layout.outerWidth = scaled(view.width, f) + state.marginWidth;
  view.height = scaled(view.height, f);
  view.width = scaled(view.width, f);
  state.windowScale = scaled(state.windowScale, f);
  if (layout.recuadroVisible) {
    TwipRect& box = layout.recuadro;
    // The view grows from its fixed top left corner, so the distance to that corner is scaled, not
    // the coordinate. With image1 at 1320, a box at 1620 moves to 1770 on enlarging.
    box.left = scaled(box.left - view.left, f) + view.left;
    box.top = scaled(box.top - view.top, f) + view.top;
    box.width = scaled(box.width, f);
    box.height = scaled(box.height, f);
  }
}

void restoreView(ViewerState& state, FormLayout& layout) {
  // The natural size is 0 until fitWindowToPicture has run, so that must come first.
  layout.image1.height = state.naturalHeight;
  layout.image1.width = state.naturalWidth;
  layout.outerSizeSet = true;
  layout.outerHeight = layout.image1.height + state.marginHeight;
  layout.outerWidth = layout.image1.width + state.marginWidth;
  resetZoom(state);
  layout.cuadroEnfoqueVisible = false;
}

void panoramicPress(ViewerState& state, int button, double x, double y) {
  if (button != kLeftButton) return;
  // Other buttons leave the previous anchor in place.
  state.dragX = roundToInt32(x);
  state.dragY = roundToInt32(y);
}

void clampFocusFrame(TwipRect& frame, const TwipRect& view) {
  if (frame.left < view.left) frame.left = view.left;
  if (frame.top < view.top) frame.top = view.top;
  // The right edge is checked after the left, so it has the last word. With the overview at 120
  // and 1095 wide, a frame 300 wide can go no further right than 120 + 1095 - 300 - 40 = 875.
  if (frame.left + frame.width > view.left + view.width - kFrameInset)
    frame.left = view.left + view.width - frame.width - kFrameInset;
  if (frame.top + frame.height > view.top + view.height - kFrameInset)
    frame.top = view.top + view.height - frame.height - kFrameInset;
}

std::optional<PixelRect> panoramicDrag(ViewerState& state, FormLayout& layout, int buttons,
                                       double x, double y, TwipsPerPixel tpp,
                                       std::int64_t pictureWidth, std::int64_t pictureHeight) {
  if (buttons != kLeftButton || !layout.cuadroEnfoqueVisible) return std::nullopt;
  // Without a picture in the overview there is no scale to map the frame back.
  if (state.panScaleX == 0 || state.panScaleY == 0) return std::nullopt;
  const double dx = x - state.dragX;
  const double dy = y - state.dragY;
  TwipRect& frame = layout.cuadroEnfoque;
  const TwipRect& view = layout.panoramica;
  frame.left += dx;
  frame.top += dy;
  // The anchor follows the pointer even where the clamp below holds the frame back, so each event
  // adds just the movement since the last one.
  state.dragX = roundToInt32(state.dragX + dx);
  state.dragY = roundToInt32(state.dragY + dy);
  clampFocusFrame(frame, view);
  // Reverses the mapping in zoomIntoSelection and must use the clamped frame. With scale 0.25, a
  // frame 300 twips inside the overview means origin 1200, or pixel 80 at 15 twips per pixel.
  state.originY = (frame.top - view.top) / state.panScaleY;
  state.originX = (frame.left - view.left) / state.panScaleX;
  const PixelRect raw{roundHalfEven(state.originX / tpp.x), roundHalfEven(state.originY / tpp.y),
                      roundHalfEven(frame.width / (tpp.x * state.panScaleX)),
                      roundHalfEven(frame.height / (tpp.y * state.panScaleY))};
  // A frame as wide as the overview is clamped to 40 twips left of it, so the raw region can start
  // below 0 and has to be cut.
  return clipToPicture(raw, pictureWidth, pictureHeight);
}

}  // namespace zurez
