#pragma once
// Where the crosshair's carrier box and its two strokes sit for a screen
// size. Kept apart from the window so the arithmetic can be checked without
// a display.

namespace tarno::overlays {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

struct CrosshairGeometry {
    PixelRect box;        // the 30 x 30 carrier, itself never drawn
    PixelRect vertical;   // 1 x 20 stroke
    PixelRect horizontal; // 20 x 1 stroke

    bool operator==(const CrosshairGeometry&) const = default;
};

inline constexpr int CrosshairBoxSize = 30;

// The halving is done in floating point and truncated toward zero (not
// floored), so odd sizes and tiny screens land where users have always
// seen the cross.
CrosshairGeometry crosshairGeometry(int screenWidth, int screenHeight);

} // namespace tarno::overlays
