#pragma once
// Physical keys, their display names and hotkey codes.
//
// A key is numbered by its position, named after the US layout, so a German
// or French keyboard reports the same numbers: letters are their lower-case
// ASCII code, digits and punctuation their unshifted ASCII character,
// Backspace/Tab/Enter/Esc/Space their control code, everything else 128 up.

#include <array>
#include <string>

namespace tarno::hotkeys {

using KeyCode = int;
// 0: no hotkey; a plain key is its KeyCode; a key with a left-hand modifier is
// the modifier's digits followed by the key's digits (Ctrl+Q: 130113).
using HotkeyCode = int;

namespace key {
inline constexpr KeyCode Space = 32;
inline constexpr KeyCode LeftShift = 128;
inline constexpr KeyCode LeftCtrl = 130;
inline constexpr KeyCode LeftAlt = 132;
inline constexpr KeyCode Up = 136;
inline constexpr KeyCode Down = 137;
inline constexpr KeyCode F1 = 138;
} // namespace key

// The 100 keys that are ever reported, in ascending order (8..175).
extern const std::array<KeyCode, 100> allKeyCodes;

// Only the left-hand Shift, Ctrl and Alt fold into hotkeys; the right-hand
// ones are ordinary keys without a name.
bool isModifierKey(KeyCode code);

// Display name (UTF-8), or empty text: a key without a name can never become
// a hotkey.
std::string keyName(KeyCode code);

// The digits of `modifier` followed by the digits of `code`, read back as a
// number. Both come from the key table, so the result fits easily.
HotkeyCode makeHotkeyCode(KeyCode modifier, KeyCode code);

// "CTRL+", "ALT+", "SHIFT+" for the three modifiers, empty for anything else.
std::string modifierPrefix(KeyCode modifier);

} // namespace tarno::hotkeys
