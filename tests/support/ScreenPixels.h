#pragma once
// Reads what is really on the X screen (the root window's contents, every
// client included), for checks of what the user would see.

#include <optional>

namespace tarno::test {

struct Pixel {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const Pixel&) const = default;
};

// The colour at root coordinates x, y; nothing when it cannot be read.
std::optional<Pixel> screenPixel(int x, int y);

} // namespace tarno::test
