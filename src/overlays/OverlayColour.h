#pragma once
// Colours of the two overlays as the settings file stores them: Windows
// colour references, 0x00BBGGRR (red in the low byte), in decimal text.

#include <cstdint>
#include <optional>

namespace tarno::overlays {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const Rgb&) const = default;
};

Rgb rgbFromColourRef(std::int64_t colourRef);
std::int64_t colourRefFromRgb(Rgb colour);

// A stored colour counts only when it is greater than 0; black (0), a
// negative value or an absent key keep the overlay's own colour. Black can
// still be shown: a save while the overlay is open applies any value.
std::optional<Rgb> storedOverlayColour(std::int64_t stored);

// The crosshair's transparent colour: strokes painted in it vanish.
inline constexpr Rgb CrosshairKeyColour{177, 213, 244};
inline constexpr Rgb CrosshairDefaultColour{0, 255, 0};
// The list's text colour when none is stored.
inline constexpr Rgb ScreenListDefaultTextColour{0xe8, 0xeb, 0xf0};

// What an overlay draws with when it opens: the stored colour when it
// counts, else its own.
inline Rgb overlayColourInUse(std::int64_t stored, Rgb own)
{
    return storedOverlayColour(stored).value_or(own);
}

inline bool crosshairStrokesVisible(Rgb lineColour) { return lineColour != CrosshairKeyColour; }

} // namespace tarno::overlays
