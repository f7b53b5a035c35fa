#include "overlays/OverlayColour.h"

namespace tarno::overlays {

Rgb rgbFromColourRef(std::int64_t colourRef)
{
    // The top byte of a colour reference selects palette modes we never
    // use; only the three colour bytes mean anything here.
    return {static_cast<int>(colourRef & 0xFF), static_cast<int>((colourRef >> 8) & 0xFF),
            static_cast<int>((colourRef >> 16) & 0xFF)};
}

std::int64_t colourRefFromRgb(Rgb colour)
{
    return (static_cast<std::int64_t>(colour.blue & 0xFF) << 16) | ((colour.green & 0xFF) << 8) | (colour.red & 0xFF);
}

std::optional<Rgb> storedOverlayColour(std::int64_t stored)
{
    if (stored <= 0)
        return std::nullopt;
    return rgbFromColourRef(stored);
}

} // namespace tarno::overlays
