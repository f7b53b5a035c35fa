// Keyboard reading on X11: the whole key map of the server in one request.
// X key codes on today's servers are the kernel's evdev codes plus 8 and
// name physical positions, so the table below gives the same key code for
// the same key whatever layout is active. This sees keys while any X11 (or
// XWayland) program has the focus; native Wayland programs hide theirs.

#include "platform/KeySource.h"

#include <X11/Xlib.h>
#include <array>
#include <cstdint>

namespace tarno::platform {

namespace {

struct Position {
    std::uint8_t evdev;
    std::uint8_t keyCode;
};

// evdev code (linux/input-event-codes.h) -> our key code.
constexpr Position positions[] = {
    {14, 8}, {15, 9}, {28, 13}, {1, 27}, {57, 32},               // Backspace Tab Enter Esc Space
    {40, 39}, {51, 44}, {12, 45}, {52, 46}, {53, 47},            // ' , - . /
    {11, 48}, {2, 49}, {3, 50}, {4, 51}, {5, 52}, {6, 53}, {7, 54}, {8, 55}, {9, 56}, {10, 57},
    {39, 59}, {13, 61}, {26, 91}, {43, 92}, {27, 93}, {41, 96}, // ; = [ \ ] `
    {30, 97}, {48, 98}, {46, 99}, {32, 100}, {18, 101}, {33, 102}, {34, 103}, {35, 104}, {23, 105},
    {36, 106}, {37, 107}, {38, 108}, {50, 109}, {49, 110}, {24, 111}, {25, 112}, {16, 113}, {19, 114},
    {31, 115}, {20, 116}, {22, 117}, {47, 118}, {17, 119}, {45, 120}, {21, 121}, {44, 122},
    {42, 128}, {54, 129}, {29, 130}, {97, 131}, {56, 132}, {100, 133},      // shifts, ctrls, alts
    {105, 134}, {106, 135}, {103, 136}, {108, 137},                         // arrows
    {59, 138}, {60, 139}, {61, 140}, {62, 141}, {63, 142}, {64, 143}, {65, 144}, {66, 145}, {67, 146},
    {68, 147}, {87, 148}, {88, 149},                                        // F1..F12
    {110, 150}, {111, 151}, {102, 152}, {107, 153}, {104, 154}, {109, 155}, // Insert..Page Down
    {98, 156}, {55, 157}, {74, 158}, {78, 159}, {96, 160}, {83, 161},       // numpad / * - + Enter .
    {82, 162}, {79, 163}, {80, 164}, {81, 165}, {75, 166}, {76, 167}, {77, 168}, {71, 169}, {72, 170},
    {73, 171},                                                              // numpad 0..9
    {69, 172}, {58, 173}, {70, 174}, {99, 175},                             // locks, Print Screen
};
static_assert(std::size(positions) == 100);

constexpr int evdevOffset = 8;

class X11KeySource final : public KeySource {
public:
    ~X11KeySource() override
    {
        if (display)
            XCloseDisplay(display);
    }

    bool acquire() override
    {
        // A connection of our own, so reading never disturbs the toolkit's.
        if (!display)
            display = XOpenDisplay(nullptr);
        return display != nullptr;
    }

    bool read(KeyMap& keys) override
    {
        if (!display)
            return false;
        char map[32];
        XQueryKeymap(display, map);
        keys.reset();
        for (const auto& p : positions) {
            const int x = p.evdev + evdevOffset;
            if (map[x / 8] & (1 << (x % 8)))
                keys.set(p.keyCode);
        }
        return true;
    }

private:
    Display* display = nullptr;
};

} // namespace

std::unique_ptr<KeySource> makeSystemKeySource()
{
    return std::make_unique<X11KeySource>();
}

} // namespace tarno::platform
