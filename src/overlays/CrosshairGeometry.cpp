/*
 * Centres a 30-pixel box on the screen and places two one-pixel-thick strokes inside it.
 */
#include "overlays/CrosshairGeometry.h"

#include <cmath>

namespace tarno::overlays {

CrosshairGeometry crosshairGeometry(int screenWidth, int screenHeight)
{
    const double half = CrosshairBoxSize / 2.0;
    // Width 1365 gives 667.5, cut to 667; width 25 gives -2.5, cut to -2.
    const int left = static_cast<int>(std::trunc(screenWidth / 2.0 - half));
    const int top = static_cast<int>(std::trunc(screenHeight / 2.0 - half));
    CrosshairGeometry g;
    g.box = {left, top, CrosshairBoxSize, CrosshairBoxSize};
    g.vertical = {left + 15, top + 5, 1, 20};
    g.horizontal = {left + 5, top + 15, 20, 1};
    return g;
}

} // namespace tarno::overlays
