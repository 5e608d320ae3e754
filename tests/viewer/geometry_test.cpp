// Window arithmetic of the viewer, without a window: selection regions, zoom,
// enlarge/reduce/restore, the focus frame and the key commands.
#include "geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zurez {

// Lets a failing comparison print the rectangles.
void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ") " << r.width << " x " << r.height;
}

namespace {

// 96 dpi, so a pixel is 15 twips and a picture of 256 pixels measures 3840. Most numbers below
// follow from this.
constexpr TwipsPerPixel kTpp{15, 15};

TEST(RoundHalfEven, RoundsHalvesToEven) {
  struct Case {
    double value;
    std::int64_t expected;
  };
  const Case cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},    {3.5, 4},   {-0.5, 0},
                        {-1.5, -2}, {-2.5, -2}, {6.667, 7},  {6.4, 6},   {-6.6, -7},
                        {3855.5, 3856}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.expected) << c.value;
}

// An inch has 1440 twips, so the result is 1440 / dpi: 15 at 96, 12 at 120 and 10 at 144.
TEST(TwipsPerPixel, FollowsTheScreenDpi) {
  EXPECT_DOUBLE_EQ(twipsPerPixel(96), 15);
  EXPECT_DOUBLE_EQ(twipsPerPixel(120), 12);
  EXPECT_DOUBLE_EQ(twipsPerPixel(144), 10);
  // A screen that reports nothing usable is taken as 96 dpi.
  EXPECT_DOUBLE_EQ(twipsPerPixel(0), 15);
  EXPECT_DOUBLE_EQ(twipsPerPixel(-3), 15);
  EXPECT_EQ(twipsToPixels(3840, 15), 256);
  // 4540 / 15 is 302.67, so 303 shows that pixels are rounded and not cut.
  EXPECT_EQ(twipsToPixels(4540, 15), 303);
}

// The second argument is a set of modifier bits. Copying needs the Ctrl bit and tolerates others
// beside it, while Esc works whatever is held.
TEST(KeyCommand, EscHidesAndCtrlCCopies) {
  struct Case {
    int key;
    int shift;
    KeyCommand expected;
  };
  const Case cases[] = {
      {kKeyEscape, 0, KeyCommand::HideSelection},
      {kKeyEscape, kCtrlMask, KeyCommand::HideSelection},
      {kKeyC, kCtrlMask, KeyCommand::CopySelection},
      {kKeyC, kCtrlMask | kShiftMask, KeyCommand::CopySelection},
      {kKeyC, kCtrlMask | kAltMask, KeyCommand::CopySelection},
      {kKeyC, 0, KeyCommand::None},
      {kKeyC, kShiftMask, KeyCommand::None},
      {kKeyC, kAltMask, KeyCommand::None},
      {'X', kCtrlMask, KeyCommand::None},
      {'c', kCtrlMask, KeyCommand::None},  // key codes are upper-case letters
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyCommand(c.key, c.shift), c.expected) << c.key << " shift " << c.shift;
}

// An unquoted path with a blank arrives as two arguments, and joining them restores it. No
// arguments give an empty path.
TEST(PathFromArguments, JoinsTheArgumentsWithOneBlank) {
  EXPECT_EQ(pathFromArguments({}), "");
  EXPECT_EQ(pathFromArguments({"/tmp/a.ppm"}), "/tmp/a.ppm");
  EXPECT_EQ(pathFromArguments({"/tmp/my", "picture.bmp"}), "/tmp/my picture.bmp");
}

// The size is cut along with the position: from 90, a width of 30 would reach 120, so 10 pixels
// are left. Starting at -5, a width of 10 keeps the 5 inside.
TEST(ClipToPicture, CutsAtThePictureEdges) {
  EXPECT_EQ(clipToPicture({10, 20, 30, 40}, 100, 100), (PixelRect{10, 20, 30, 40}));
  EXPECT_EQ(clipToPicture({90, 95, 30, 40}, 100, 100), (PixelRect{90, 95, 10, 5}));
  EXPECT_EQ(clipToPicture({-5, -5, 10, 10}, 100, 100), (PixelRect{0, 0, 5, 5}));
  // Column 100 is already outside, since the columns run from 0 to 99. Nothing remains, and the
  // result is no value instead of an empty rectangle.
  EXPECT_FALSE(clipToPicture({100, 0, 10, 10}, 100, 100));
  EXPECT_FALSE(clipToPicture({5, 5, 0, 10}, 100, 100));
}

// A window that has just loaded a picture of the given pixel size.
struct LoadedWindow {
  ViewerState state;
  FormLayout layout;
  std::int64_t pictureWidth;
  std::int64_t pictureHeight;

  // The flag is true for opening a picture and false for start-up.
  LoadedWindow(std::int64_t width, std::int64_t height, bool growForOverview = true)
      : pictureWidth(width), pictureHeight(height) {
    // The order matters: the picture sets the size of Image1 only while it is unstretched, and
    // fitting then reads that size as the natural one and turns stretching on.
    initialiseForm(state, layout);
    giveImage1Picture(layout, width, height, kTpp);
    fitWindowToPicture(state, layout, growForOverview);
  }

  // A left press at (x0, y0) and a drag to (x1, y1), twips over Image1.
  void select(double x0, double y0, double x1, double y1) {
    // Starting a selection gets no ViewerState, so the last pointer position survives from the
    // previous drag. A second select() that ends within 10 twips of the previous end on either
    // axis would not grow its box.
    startSelection(layout, x0, y0);
    growSelection(state, layout, kLeftButton, x1, y1);
  }
  // Reads the box without changing anything; no value when it covers no pixel of the picture.
  std::optional<PixelRect> region() const {
    return selectionRegion(state, layout, kTpp, pictureWidth, pictureHeight);
  }
  // On success this changes the state and the layout: factors, origin and focus frame are set and
  // the selection is hidden.
  std::optional<PixelRect> zoom() {
    return zoomIntoSelection(state, layout, kTpp, pictureWidth, pictureHeight);
  }
};

TEST(FitWindowToPicture, SizesWindowAndOverviewToThePicture) {
  LoadedWindow w(256, 256, /*growForOverview=*/false);
  EXPECT_TRUE(w.layout.image1Stretch);
  EXPECT_DOUBLE_EQ(w.layout.image1.width, 3840);
  EXPECT_DOUBLE_EQ(w.layout.outerWidth, 3840 + 1454);
  EXPECT_DOUBLE_EQ(w.layout.outerHeight, 3840 + 700);
  EXPECT_EQ(w.state.naturalWidth, 3840);
  EXPECT_EQ(w.state.naturalHeight, 3840);
  EXPECT_DOUBLE_EQ(w.state.panScaleX, 1095.0 / 3840);
  EXPECT_DOUBLE_EQ(w.state.panScaleY, 1215.0 / 3840);
}

// The overview ends at 1440 + 1215 = 2655 twips, far below a 240 twips high view, so opening uses
// that height. At start-up the outer height is just 240 + 700 = 940.
TEST(FitWindowToPicture, OpeningGrowsTheWindowForTheOverviewButStartUpDoesNot) {
  LoadedWindow opened(16, 16, true);
  EXPECT_DOUBLE_EQ(opened.layout.outerHeight, 1440 + 1215 + 700);  // 3355
  EXPECT_DOUBLE_EQ(opened.layout.image1.height, 16 * 15);           // the view stays small
  LoadedWindow started(16, 16, false);
  EXPECT_DOUBLE_EQ(started.layout.outerHeight, 16 * 15 + 700);
}

TEST(FitWindowToPicture, LargePicturesDoNotWrapTheNaturalSize) {
  // 3000 pixels are 45000 twips, more than a 16-bit count holds.
  LoadedWindow w(3000, 2500);
  EXPECT_EQ(w.state.naturalWidth, 45000);
  EXPECT_EQ(w.state.naturalHeight, 37500);
  // Restoring takes the size from the stored natural size, so a wrapped value would show up here
  // as a wrong view.
  restoreView(w.state, w.layout);
  EXPECT_DOUBLE_EQ(w.layout.image1.width, 45000);
}

TEST(FitWindowToPicture, NaturalSizeRoundsHalvesToEven) {
  // Works on bare structures, because whole pixels of 15 twips never give a half to round.
  ViewerState state;
  FormLayout layout;
  layout.image1.width = 2.5;
  layout.image1.height = 3.5;
  fitWindowToPicture(state, layout, false);
  EXPECT_EQ(state.naturalWidth, 2);
  EXPECT_EQ(state.naturalHeight, 4);
}

TEST(GiveImage1Picture, OnlyAnUnscaledViewTakesThePictureSize) {
  FormLayout layout;
  giveImage1Picture(layout, 20, 10, kTpp);
  EXPECT_DOUBLE_EQ(layout.image1.width, 300);
  EXPECT_DOUBLE_EQ(layout.image1.height, 150);
  // Once stretched, the view keeps its 300 x 150 twips and a new picture is scaled into it; 500
  // pixels would otherwise make 7500 twips.
  layout.image1Stretch = true;
  giveImage1Picture(layout, 500, 500, kTpp);
  EXPECT_DOUBLE_EQ(layout.image1.width, 300);
}

TEST(Selection, DragFrom100To400GivesRegionAt7With20By10Pixels) {
  LoadedWindow w(256, 256);
  w.select(100, 100, 400, 250);
  // The box is kept in window coordinates, so Image1's left edge at 1320 is added to the pointer's
  // 100.
  EXPECT_DOUBLE_EQ(w.layout.recuadro.left, 1320 + 100);
  EXPECT_DOUBLE_EQ(w.layout.recuadro.width, 300);
  EXPECT_DOUBLE_EQ(w.layout.recuadro.height, 150);
  // The corner 100 / 15 is 6.67 and rounds to 7. The size is rounded by itself: 300 / 15 is 20 and
  // 150 / 15 is 10.
  EXPECT_EQ(w.region(), (PixelRect{7, 7, 20, 10}));
}

// The distance is taken from the last accepted pointer position and not from the corner, and 10 is
// the first value that counts. Moving back to 390 is also 10 away, so the box shrinks to 290.
TEST(Selection, FollowsThePointerOnlyAfterTenTwipsOnBothAxes) {
  struct Case {
    const char* name;
    double x;
    double y;
    bool grows;
  };
  // The last change was at (400, 400).
  const Case cases[] = {
      {"both axes far enough", 410, 410, true},
      {"x short by one", 409, 500, false},
      {"y short by one", 500, 409, false},
      {"purely horizontal", 800, 400, false},
      {"purely vertical", 400, 800, false},
      {"back up but still right and below the corner", 390, 390, true},
  };
  // A new window for each case, because an accepted move changes the position that the next one is
  // measured from.
  for (const Case& c : cases) {
    LoadedWindow w(256, 256);
    w.select(100, 100, 400, 400);
    ASSERT_DOUBLE_EQ(w.state.lastX, 400);
    ASSERT_EQ(w.state.lastY, 400);
    EXPECT_EQ(growSelection(w.state, w.layout, kLeftButton, c.x, c.y), c.grows) << c.name;
    // An accepted move sets the width to the pointer's distance from the corner at 100; a refused
    // one leaves the 300 of the first drag.
    const double expectedWidth = c.grows ? c.x - 100 : 300;
    EXPECT_DOUBLE_EQ(w.layout.recuadro.width, expectedWidth) << c.name;
  }
}

// One axis left of or above the corner is enough to refuse the move. The last position then
// returns to (0, 0), so the next move is measured from there.
TEST(Selection, CannotGrowUpOrLeftAndThenResetsTheLastPointer) {
  const std::pair<double, double> moves[] = {{50, 400}, {400, 50}, {50, 50}};
  for (auto [x, y] : moves) {
    LoadedWindow w(256, 256);
    startSelection(w.layout, 300, 300);
    EXPECT_FALSE(growSelection(w.state, w.layout, kLeftButton, x, y));
    EXPECT_TRUE(w.layout.recuadroVisible);
    EXPECT_DOUBLE_EQ(w.layout.recuadro.width, 0);  // a zero-size selection stays
    EXPECT_DOUBLE_EQ(w.layout.recuadro.height, 0);
    EXPECT_DOUBLE_EQ(w.state.lastX, 0);
    EXPECT_EQ(w.state.lastY, 0);
  }
}

TEST(Selection, MovesOnlyWithTheLeftButtonAloneOverAVisibleBox) {
  LoadedWindow w(256, 256);
  // The box is not visible before startSelection, so even a left drag is refused.
  EXPECT_FALSE(growSelection(w.state, w.layout, kLeftButton, 500, 500));  // nothing started
  startSelection(w.layout, 100, 100);
  EXPECT_FALSE(growSelection(w.state, w.layout, kLeftButton | kRightButton, 500, 500));
  EXPECT_FALSE(growSelection(w.state, w.layout, kRightButton, 500, 500));
  EXPECT_FALSE(growSelection(w.state, w.layout, 0, 500, 500));
  // The same point that was refused three times is now accepted, so the refused moves did not
  // record it: at distance zero the move would be turned down.
  EXPECT_TRUE(growSelection(w.state, w.layout, kLeftButton, 500, 500));
}

TEST(Selection, PastThePictureIsClippedToThePicture) {
  LoadedWindow w(20, 20);  // 300 x 300 twips
  w.select(150, 150, 900, 600);
  // The box reaches pixel 60 across and 40 down, but the picture ends at 20, which leaves 10
  // pixels from the corner at 10.
  EXPECT_EQ(w.region(), (PixelRect{10, 10, 10, 10}));
}

TEST(Selection, ZeroSizeSelectsNoPixel) {
  LoadedWindow w(256, 256);
  startSelection(w.layout, 100, 100);
  EXPECT_FALSE(w.region());
}

TEST(Zoom, TwoHalfSizeZoomsMakeTheZoomFactorsFour) {
  LoadedWindow w(256, 256);  // Image1 is 3840 x 3840 twips
  w.select(0, 0, 1920, 1920);
  EXPECT_EQ(w.zoom(), (PixelRect{0, 0, 128, 128}));
  EXPECT_DOUBLE_EQ(w.state.zoomX, 2);
  EXPECT_DOUBLE_EQ(w.state.zoomY, 2);
  EXPECT_FALSE(w.layout.recuadroVisible);
  // At zoom 2 the corner at 1920 lies 1920 / 2 = 960 twips into the picture, pixel 64. The box
  // covers 1920 / 2 / 15 = 64 pixels.
  w.select(1920, 1920, 3840, 3840);
  EXPECT_EQ(w.zoom(), (PixelRect{64, 64, 64, 64}));
  // The new factor multiplies the old one: 2 for half the view, times the 2 already reached. The
  // origin adds up in unscaled picture twips.
  EXPECT_DOUBLE_EQ(w.state.zoomX, 4);
  EXPECT_DOUBLE_EQ(w.state.zoomY, 4);
  EXPECT_DOUBLE_EQ(w.state.originX, 960);
  EXPECT_DOUBLE_EQ(w.state.originY, 960);
}

// The two axes zoom apart: each factor, the origin and the focus frame follow the selection's
// own width or height, also on a picture that is not square and after an earlier zoom.
TEST(Zoom, SelectionsOfOtherProportionsZoomEachAxisByItsOwnSide) {
  struct Selection {
    double x0, y0, x1, y1;
  };
  struct Case {
    const char* name;
    std::int64_t pictureWidth, pictureHeight;
    std::vector<Selection> selections;  // zoomed into one after the other
    PixelRect region;                   // shown after the last zoom
    double zoomX, zoomY, originX, originY;
    // The overview's 1215 twips divided by the vertical factor, whatever the picture's height.
    double frameHeight;
  };
  // A factor is the view's side over the box's side. In the third case the view is 1920 high and
  // the box 480, which gives 4. In the last the vertical factor is 4 from the first box times 2
  // from the second, 8.
  const Case cases[] = {
      // The overview's scales: 1095 / 3840 across, 1215 / 3840 down.
      {"wide box on a square picture", 256, 256, {{0, 0, 1920, 960}}, {0, 0, 128, 64}, 2, 4, 0, 0, 1215.0 / 4},
      {"tall box on a square picture", 256, 256, {{960, 0, 1920, 3840}}, {64, 0, 64, 256}, 4, 1, 960, 0, 1215},
      // Image1 is 3840 x 1920 twips; the overview's scale down is 1215 / 1920.
      {"wide box low on a wide picture", 256, 128, {{0, 960, 1920, 1440}}, {0, 64, 128, 32}, 2, 4, 0, 960,
       1215.0 / 4},
      // The second box, the lower left quarter of the view, starts 1920 / 4 natural twips down.
      {"a second zoom after a wide one", 256, 256, {{0, 0, 1920, 960}, {0, 1920, 1920, 3840}}, {0, 32, 64, 32}, 4, 8,
       0, 480, 1215.0 / 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedWindow w(c.pictureWidth, c.pictureHeight);
    // Each box a drag of its own: the pointer went up and left of the corner first, which
    // forgets where the last box ended.
    auto drag = [&w](double x0, double y0, double x1, double y1) {
      // Without the refused move in between, the second box of the last case would not grow: both
      // boxes end at x = 1920, a distance of zero. The refusal sets the last position to (0, 0).
      startSelection(w.layout, x0, y0);
      growSelection(w.state, w.layout, kLeftButton, x0 - 100, y0 - 100);
      growSelection(w.state, w.layout, kLeftButton, x1, y1);
    };
    std::optional<PixelRect> region;
    for (const Selection& s : c.selections) {
      drag(s.x0, s.y0, s.x1, s.y1);
      region = w.zoom();
      // Stops here when a zoom failed, since the region is dereferenced after the loop.
      ASSERT_TRUE(region);
    }
    EXPECT_EQ(*region, c.region);
    EXPECT_DOUBLE_EQ(w.state.zoomX, c.zoomX);
    EXPECT_DOUBLE_EQ(w.state.zoomY, c.zoomY);
    EXPECT_DOUBLE_EQ(w.state.originX, c.originX);
    EXPECT_DOUBLE_EQ(w.state.originY, c.originY);
    // The frame's corner is the overview's corner plus the origin brought to overview size by that
    // axis's scale.
    EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.top, kPanoramicaRect.top + w.state.panScaleY * c.originY);
    EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.left, kPanoramicaRect.left + w.state.panScaleX * c.originX);
    EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.height, c.frameHeight);
    // A box over the whole view now selects just what is shown.
    drag(0, 0, w.layout.image1.width, w.layout.image1.height);
    // Selecting the whole view must give back the region just zoomed into, which ties origin,
    // factors and selection together on both axes.
    EXPECT_EQ(w.region(), c.region);
  }
}

TEST(Zoom, PlacesTheFocusFrameOverTheShownPartOfTheOverview) {
  LoadedWindow w(256, 256);
  // The box starts a quarter across and half way down and is half the view on both axes. The frame
  // has the same proportions within the overview.
  w.select(960, 1920, 2880, 3840);  // the middle of the lower half
  ASSERT_TRUE(w.zoom());
  const TwipRect& frame = w.layout.cuadroEnfoque;
  EXPECT_TRUE(w.layout.cuadroEnfoqueVisible);
  EXPECT_DOUBLE_EQ(frame.left, 120 + 1095.0 / 4);
  EXPECT_DOUBLE_EQ(frame.top, 1440 + 1215.0 / 2);
  EXPECT_DOUBLE_EQ(frame.width, 1095.0 / 2);
  EXPECT_DOUBLE_EQ(frame.height, 1215.0 / 2);
}

TEST(Zoom, ShowsWhatTheSelectionCoveredAtZoomTwo) {
  LoadedWindow w(256, 256);
  w.select(0, 0, 1920, 1920);
  ASSERT_TRUE(w.zoom());
  // 300 x 150 twips at zoom 2 cover 10 x 5 pixels.
  w.select(600, 300, 900, 450);
  EXPECT_EQ(w.region(), (PixelRect{20, 10, 10, 5}));
}

TEST(Zoom, IgnoresAMissingOrEmptySelection) {
  LoadedWindow w(256, 256);
  // No box has been drawn, so there is nothing to zoom into. The click below makes a visible box
  // of size zero, which is refused too.
  EXPECT_FALSE(w.zoom());
  startSelection(w.layout, 500, 500);  // a click without a drag
  const ViewerState before = w.state;
  EXPECT_FALSE(w.zoom());
  // A refused zoom keeps the box on screen, while a successful one hides it.
  EXPECT_TRUE(w.layout.recuadroVisible);
  EXPECT_FALSE(w.layout.cuadroEnfoqueVisible);
  EXPECT_DOUBLE_EQ(w.state.zoomX, before.zoomX);
  EXPECT_DOUBLE_EQ(w.state.originX, before.originX);
}

TEST(Zoom, ASelectionPastThePictureZoomsIntoThePartOnThePicture) {
  LoadedWindow w(20, 20);  // Image1 300 x 300 twips
  w.select(150, 150, 900, 900);
  EXPECT_EQ(w.zoom(), (PixelRect{10, 10, 10, 10}));
  // The factors describe the clipped box, 150 twips, not the drawn 750.
  EXPECT_DOUBLE_EQ(w.state.zoomX, 2);
  EXPECT_DOUBLE_EQ(w.state.zoomY, 2);
}

TEST(Zoom, TooDeepForAWholePixelIsIgnored) {
  LoadedWindow w(4, 4);
  // The view is 60 twips wide and the box is one pixel, 15 twips, so the factor is 4.
  w.select(0, 0, 15, 15);
  ASSERT_TRUE(w.zoom());  // one pixel now fills the view, zoom 4
  // 29 is 14 twips from the last pointer position at 15, enough for the box to grow. 29 / 4 / 15
  // is 0.48, which rounds to zero pixels.
  w.select(0, 0, 29, 29);  // 29 / 4 / 15 rounds to no pixel
  // Makes sure the drag was accepted; otherwise the refusal below could come from a box of size
  // zero.
  ASSERT_DOUBLE_EQ(w.layout.recuadro.width, 29);
  const double zoomBefore = w.state.zoomX;
  EXPECT_FALSE(w.zoom());
  EXPECT_DOUBLE_EQ(w.state.zoomX, zoomBefore);
}

TEST(ScaleView, EnlargeThenReduceReturnsToScaleOne) {
  // Odd sizes give halves when enlarged: 3855 * 1.5 is 5782.5. Had the view been rounded there,
  // reducing would not lead back to 3855.
  LoadedWindow w(257, 255);
  scaleView(w.state, w.layout, ViewStep::Enlarge);
  EXPECT_DOUBLE_EQ(w.state.windowScale, 1.5);
  EXPECT_DOUBLE_EQ(w.layout.image1.width, 257 * 15 * 3 / 2.0);
  EXPECT_DOUBLE_EQ(w.layout.outerWidth, 257 * 15 * 3 / 2.0 + 1454);
  EXPECT_DOUBLE_EQ(w.layout.outerHeight, 255 * 15 * 3 / 2.0 + 700);
  scaleView(w.state, w.layout, ViewStep::Reduce);
  EXPECT_DOUBLE_EQ(w.state.windowScale, 1);
  EXPECT_DOUBLE_EQ(w.layout.image1.width, 257 * 15);
  EXPECT_DOUBLE_EQ(w.layout.image1.height, 255 * 15);
}

TEST(ScaleView, KeepsTheSelectionOverTheSamePartOfThePicture) {
  LoadedWindow w(256, 256);
  w.select(300, 450, 1500, 1200);
  const std::optional<PixelRect> before = w.region();
  // The box is scaled with the view and the region divides the window scale out again, so the
  // pixels stay the same after each step.
  for (ViewStep step : {ViewStep::Enlarge, ViewStep::Enlarge, ViewStep::Reduce}) {
    scaleView(w.state, w.layout, step);
    EXPECT_EQ(w.region(), before);
  }
  // Two steps up and one down leave a scale of 1.5. The box's offset within Image1 is scaled,
  // while Image1's own left edge at 1320 is not.
  EXPECT_DOUBLE_EQ(w.layout.recuadro.left, 1320 + 300 * 1.5);
}

// Resizing the window changes neither the part of the picture shown nor the overview, so the frame
// must stay where the zoom put it.
TEST(ScaleView, KeepsFrameOriginAndZoom) {
  LoadedWindow w(256, 256);
  w.select(960, 960, 2880, 2880);
  ASSERT_TRUE(w.zoom());
  const ViewerState zoomed = w.state;
  const TwipRect frame = w.layout.cuadroEnfoque;
  scaleView(w.state, w.layout, ViewStep::Reduce);
  EXPECT_DOUBLE_EQ(w.state.zoomX, zoomed.zoomX);
  EXPECT_DOUBLE_EQ(w.state.originX, zoomed.originX);
  EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.left, frame.left);
  EXPECT_TRUE(w.layout.cuadroEnfoqueVisible);
}

TEST(Restore, ShowsTheWholePictureAndKeepsTheSelection) {
  LoadedWindow w(256, 256);
  w.select(960, 960, 2880, 2880);
  ASSERT_TRUE(w.zoom());
  scaleView(w.state, w.layout, ViewStep::Enlarge);
  // Drawn after the zoom, which hid the first box, and while the view is enlarged, so that a box
  // is there for the restore.
  w.select(100, 100, 400, 400);
  const TwipRect box = w.layout.recuadro;
  restoreView(w.state, w.layout);
  EXPECT_DOUBLE_EQ(w.layout.image1.width, 3840);
  EXPECT_DOUBLE_EQ(w.layout.outerHeight, 3840 + 700);
  EXPECT_DOUBLE_EQ(w.state.zoomX, 1);
  EXPECT_DOUBLE_EQ(w.state.windowScale, 1);
  EXPECT_DOUBLE_EQ(w.state.originX, 0);
  EXPECT_FALSE(w.layout.cuadroEnfoqueVisible);
  EXPECT_TRUE(w.layout.recuadroVisible);
  // The box keeps its place and size in twips: restoring does not scale it, although the view goes
  // back from 1.5 to 1.
  EXPECT_DOUBLE_EQ(w.layout.recuadro.left, box.left);
  EXPECT_DOUBLE_EQ(w.layout.recuadro.width, box.width);
}

// The left and top limits are applied first, the right and bottom ones last. A frame of 2000
// therefore ends at 120 + 1095 - 2000 - 40 = -825 and not at 120. The size is never changed, just
// the position.
TEST(FocusFrame, StaysInsideTheOverview) {
  const TwipRect view = kPanoramicaRect;  // 120, 1440, 1095 x 1215
  struct Case {
    const char* name;
    TwipRect frame;
    double left;
    double top;
  };
  const Case cases[] = {
      {"inside", {300, 1600, 200, 200}, 300, 1600},
      {"past the left edge stops on it", {50, 1600, 200, 200}, 120, 1600},
      {"past the top edge stops on it", {300, 1000, 200, 200}, 300, 1440},
      {"past the right edge stops 40 before it", {1100, 1600, 200, 200}, 120 + 1095 - 200 - 40,
       1600},
      {"past the bottom edge stops 40 before it", {300, 2600, 200, 200}, 300,
       1440 + 1215 - 200 - 40},
      {"larger than the view: right and bottom win", {0, 0, 2000, 2000}, 120 + 1095 - 2000 - 40,
       1440 + 1215 - 2000 - 40},
  };
  for (const Case& c : cases) {
    // clampFocusFrame changes its argument, so a copy is passed and the case keeps the original
    // width for the comparison.
    TwipRect frame = c.frame;
    clampFocusFrame(frame, view);
    EXPECT_DOUBLE_EQ(frame.left, c.left) << c.name;
    EXPECT_DOUBLE_EQ(frame.top, c.top) << c.name;
    EXPECT_DOUBLE_EQ(frame.width, c.frame.width) << c.name;
  }
}

// A window zoomed into the top-left quarter of a 256 x 256 picture.
struct ZoomedWindow : LoadedWindow {
  // The zoom comes first because a drag needs a visible frame. The press at (200, 200) is the
  // anchor, so a drag to 200 + d moves the frame by d.
  ZoomedWindow() : LoadedWindow(256, 256) {
    select(0, 0, 1920, 1920);
    zoom();
    panoramicPress(state, kLeftButton, 200, 200);
  }
  std::optional<PixelRect> drag(int buttons, double x, double y) {
    return panoramicDrag(state, layout, buttons, x, y, kTpp, pictureWidth, pictureHeight);
  }
};

TEST(PanoramicDrag, MovesTheShownRegionWithTheFrame) {
  ZoomedWindow w;
  const double width = w.layout.cuadroEnfoque.width;
  // 1095 / 4 twips to the right is a quarter of the picture: 64 pixels.
  const std::optional<PixelRect> region = w.drag(kLeftButton, 200 + 1095.0 / 4, 200);
  ASSERT_TRUE(region);
  EXPECT_EQ(*region, (PixelRect{64, 0, 128, 128}));
  EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.left, 120 + 1095.0 / 4);
  EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.width, width);
  EXPECT_DOUBLE_EQ(w.state.originX, 960);
  EXPECT_DOUBLE_EQ(w.state.zoomX, 2);  // dragging only moves the region
}

// Vertical and slanting drags move the region by the overview's vertical scale (1215 twips
// for 3840), the horizontal part by its horizontal one (1095 for 3840).
TEST(PanoramicDrag, MovesEachAxisByItsOwnOverviewScale) {
  struct Case {
    const char* name;
    // Added to the anchor at 200 before the drag is sent, so the expected origin follows from
    // these distances alone.
    double dx, dy;  // twips over the overview from the anchor
    PixelRect region;
    double originX, originY;
  };
  // The last case moves 567.5 twips down, which is 1793.6 in the picture and rounds to pixel 120.
  // With 128 pixels shown, the region ends at 248, short of the picture's 256.
  const Case cases[] = {
      {"a quarter down", 0, 1215.0 / 4, {0, 64, 128, 128}, 0, 960},
      {"an eighth down", 0, 1215.0 / 8, {0, 32, 128, 128}, 0, 480},
      {"a quarter right and an eighth down", 1095.0 / 4, 1215.0 / 8, {64, 32, 128, 128}, 960, 480},
      // Stops 40 twips above the bottom edge: 1215 - 607.5 - 40 twips down the overview.
      {"far past the bottom", 0, 5000, {0, 120, 128, 128}, 0, (1215 - 1215.0 / 2 - 40) * 3840 / 1215},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomedWindow w;
    const double height = w.layout.cuadroEnfoque.height;
    const std::optional<PixelRect> region = w.drag(kLeftButton, 200 + c.dx, 200 + c.dy);
    ASSERT_TRUE(region);
    EXPECT_DOUBLE_EQ(w.state.originX, c.originX);
    EXPECT_DOUBLE_EQ(w.state.originY, c.originY);
    EXPECT_EQ(*region, c.region);
    EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.height, height);
    EXPECT_DOUBLE_EQ(w.state.zoomY, 2);
  }
}

TEST(PanoramicDrag, StopsAtTheOverviewEdges) {
  ZoomedWindow w;
  w.drag(kLeftButton, 5000, 200);  // far past the right edge
  // The frame is 547.5 wide, so its left edge stops at 627.5.
  EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.left, 120 + 1095 - 1095.0 / 2 - 40);
  w.drag(kLeftButton, -5000, 200);  // far past the left edge
  EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.left, 120);
  // Back on the left edge the origin is exactly zero: it follows from the frame's place after
  // clamping, not from how far the pointer went.
  EXPECT_DOUBLE_EQ(w.state.originX, 0);
}

TEST(PanoramicDrag, DoesNothingWithoutLeftButtonZoomOrScale) {
  {
    ZoomedWindow w;
    EXPECT_FALSE(w.drag(kLeftButton | kRightButton, 600, 600));
    EXPECT_FALSE(w.drag(kRightButton, 600, 600));
    EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.left, 120);
  }
  {
    LoadedWindow w(256, 256);  // never zoomed: no frame
    // The press is recorded as an anchor even without a frame; it is the drag that refuses.
    panoramicPress(w.state, kLeftButton, 100, 100);
    EXPECT_FALSE(panoramicDrag(w.state, w.layout, kLeftButton, 600, 600, kTpp, 256, 256));
  }
  {
    // The start-up picture failed to load: the overview has no scale.
    ZoomedWindow w;
    // Picture twips come from dividing by the scale, so zero has to be refused. That must happen
    // before the frame is moved, or frame and region would no longer match.
    w.state.panScaleX = 0;
    w.state.panScaleY = 0;
    const TwipRect frame = w.layout.cuadroEnfoque;
    EXPECT_FALSE(w.drag(kLeftButton, 600, 600));
    EXPECT_DOUBLE_EQ(w.layout.cuadroEnfoque.left, frame.left);
    EXPECT_DOUBLE_EQ(w.state.originX, 0);
  }
}

// The anchor is stored as whole numbers, with halves going to the even one: 300.5 becomes 300 and
// 301.5 becomes 302. A right press leaves it at its initial zero.
TEST(PanoramicPress, AnchorsOnlyOnTheLeftButton) {
  ViewerState state;
  panoramicPress(state, kRightButton, 300, 300);
  EXPECT_EQ(state.dragX, 0);
  panoramicPress(state, kLeftButton, 300.5, 301.5);
  EXPECT_EQ(state.dragX, 300);
  EXPECT_EQ(state.dragY, 302);
}

}  // namespace
}  // namespace zurez
