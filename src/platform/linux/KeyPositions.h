#pragma once
// The kernel's key numbers (evdev codes, linux/input-event-codes.h) of the
// 100 keys Tarno knows, and the key code each one reports. X11 numbers the
// same keys evdev code + 8, so both key sources share this table and give
// the same key code for the same key whatever layout is active.

#include <array>
#include <cstdint>

namespace tarno::platform {

struct KeyPosition {
    std::uint8_t evdev;
    std::uint8_t keyCode;
};

inline constexpr KeyPosition keyPositions[] = {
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
static_assert(std::size(keyPositions) == 100);

// X11 key code = evdev code + 8.
inline constexpr int x11KeyOffset = 8;

// Key code of an evdev code, 0 for a key Tarno does not know.
constexpr int keyCodeOfEvdev(int evdev)
{
    constexpr auto table = [] {
        std::array<std::uint8_t, 256> t{};
        for (const auto& p : keyPositions)
            t[p.evdev] = p.keyCode;
        return t;
    }();
    return (evdev >= 0 && evdev < int(table.size())) ? table[std::size_t(evdev)] : 0;
}

// Evdev code of a key code, -1 for a key code that is not in the table.
constexpr int evdevOfKeyCode(int keyCode)
{
    for (const auto& p : keyPositions)
        if (p.keyCode == keyCode)
            return p.evdev;
    return -1;
}

} // namespace tarno::platform
