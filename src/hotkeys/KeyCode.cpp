/*
 * Holds the table of key codes and the functions that turn codes into names, modifier prefixes and
 * combined hotkey numbers. The device walks allKeyCodes to read the keyboard, dispatch asks
 * isModifierKey and makeHotkeyCode to resolve a press, and the name functions supply display text.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "hotkeys/KeyCode.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tarno::hotkeys {

// KeyboardDevice uses these codes as indexes into arrays of 256 and its report loop ends at 176,
// so a larger code would be tracked but not reported. Keep the size in step with the list: with
// too few entries the rest would silently become 0.
const std::array<KeyCode, 100> allKeyCodes = {
    8,   9,   13,  27,  32,  39,  44,  45,  46,  47,                                 // control keys, punctuation
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,                                 // 0..9
    59,  61,  91,  92,  93,  96,                                                     // ; = [ \ ] `
    97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,                 // a..m
    110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,                 // n..z
    128, 129, 130, 131, 132, 133,                                                    // shifts, ctrls, alts
    134, 135, 136, 137,                                                              // arrows
    138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149,                      // F1..F12
    150, 151, 152, 153, 154, 155,                                                    // Insert..Page Down
    156, 157, 158, 159, 160, 161,                                                    // numpad / * - + Enter .
    162, 163, 164, 165, 166, 167, 168, 169, 170, 171,                                // numpad 0..9
    172, 173, 174, 175,                                                              // locks, Print Screen
};

// The right-hand keys 129, 131 and 133 give false, so dispatch neither folds them into a hotkey
// nor lets them replace the held modifier.
bool isModifierKey(KeyCode code)
{
    return code == key::LeftShift || code == key::LeftCtrl || code == key::LeftAlt;
}

namespace {

// The names view string literals, which live as long as the program, so the table needs no
// allocation.
struct Named {
    KeyCode code;
    std::string_view name;
};

// Exactly these keys have names. Comma, full stop and grave accent are named
// after their shifted characters, and Insert really is "INSER".
constexpr Named names[] = {
    {138, "F1键"}, {139, "F2键"}, {140, "F3键"}, {141, "F4键"}, {142, "F5键"}, {143, "F6键"},
    {144, "F7键"}, {145, "F8键"}, {146, "F9键"}, {147, "F10键"}, {148, "F11键"}, {149, "F12键"},
    {49, "1键"}, {50, "2键"}, {51, "3键"}, {52, "4键"}, {53, "5键"}, {54, "6键"}, {55, "7键"},
    {56, "8键"}, {57, "9键"}, {48, "0键"}, {45, "-键"}, {61, "=键"}, {96, "~键"},
    {113, "Q键"}, {119, "W键"}, {101, "E键"}, {114, "R键"}, {116, "T键"}, {121, "Y键"},
    {117, "U键"}, {105, "I键"}, {111, "O键"}, {112, "P键"}, {91, "[键"}, {93, "]键"},
    {97, "A键"}, {115, "S键"}, {100, "D键"}, {102, "F键"}, {103, "G键"}, {104, "H键"},
    {106, "J键"}, {107, "K键"}, {108, "L键"}, {59, ";键"}, {39, "'键"},
    {122, "Z键"}, {120, "X键"}, {99, "C键"}, {118, "V键"}, {98, "B键"}, {110, "N键"}, {109, "M键"},
    {44, "<键"}, {46, ">键"}, {47, "/键"},
    {150, "INSER键"}, {151, "DELETE键"}, {152, "HOME键"}, {153, "END键"}, {154, "PAGEUP键"},
    {155, "PAGEDOWN键"},
    {156, "小键盘 /"}, {157, "小键盘 *"}, {158, "小键盘 -"}, {159, "小键盘 +"}, {161, "小键盘 点"},
    {162, "小键盘 0"}, {163, "小键盘 1"}, {164, "小键盘 2"}, {165, "小键盘 3"}, {166, "小键盘 4"},
    {167, "小键盘 5"}, {168, "小键盘 6"}, {169, "小键盘 7"}, {170, "小键盘 8"}, {171, "小键盘 9"},
};
// Catches an entry lost or added by accident. The other 21 of the 100 codes have no name, among
// them Backspace, Tab, Enter, Esc, Space, the arrows and the modifiers.
static_assert(std::size(names) == 79);

} // namespace

std::string keyName(KeyCode code)
{
    for (const auto& n : names)
        if (n.code == code)
            return std::string(n.name);
    return {};
}

// Joined codes stay unambiguous because every modifier has three digits: 12897 can only be 128 and
// 97, left Shift with A. The smallest joined code, 1288, is also far above the largest plain one,
// 175, so the two kinds never collide.
HotkeyCode makeHotkeyCode(KeyCode modifier, KeyCode code)
{
    std::string joined = std::to_string(modifier) + std::to_string(code);
    HotkeyCode value = 0;
    // from_chars reports overflow through ec instead of throwing. The largest pair from the table,
    // 132175, is well inside an int.
    auto [end, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), value);
    // Only reachable with numbers outside the key table; 0 is "no hotkey",
    // which can never match a clip.
    if (ec != std::errc())
        return 0;
    return value;
}

// Covers the same three keys as isModifierKey; a modifier added there needs a prefix here, or its
// hotkeys would be shown like plain keys.
std::string modifierPrefix(KeyCode modifier)
{
    switch (modifier) {
    case key::LeftCtrl: return "CTRL+";
    case key::LeftAlt: return "ALT+";
    case key::LeftShift: return "SHIFT+";
    default: return {};
    }
}

} // namespace tarno::hotkeys
