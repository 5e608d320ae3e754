// The viewer's own artwork, drawn in code: the default picture and the icons
// of the four picture buttons.
#pragma once

#include <QIcon>
#include <QImage>

namespace zurez {

// The picture shown when no file is given: 256 x 256 pixels, 256 colours.
QImage defaultPicture();

// A screen with four arrows pointing outward (enlarge the view).
QIcon enlargeIcon();
// A screen with four arrows pointing inward (reduce the view).
QIcon reduceIcon();
// A magnifying glass over a page (zoom into the selection).
QIcon zoomIcon();
// A monitor (restore the original picture).
QIcon restoreIcon();

}  // namespace zurez
