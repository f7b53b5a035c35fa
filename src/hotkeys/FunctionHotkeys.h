#pragma once
// The three function hotkeys of the settings panel: capturing a key into a
// box, loading them at start and saving them from the boxes.

#include "hotkeys/KeyCode.h"
#include "storage/Settings.h"

#include <array>
#include <string>

namespace tarno::hotkeys {

enum class FunctionHotkey { Stop, List, Crosshair };

// A capture box holds what the user sees and, hidden, the key code in decimal.
struct CaptureBox {
    std::string text;
    std::string codeText;

    bool operator==(const CaptureBox&) const = default;
};

// A key went down while a capture box has the focus. The box takes the key
// the main window's device reported last, not the key of the window event:
// the device only sees a key at its next poll, so a quick first press may
// capture the key before; pressing again or holding fixes that. Function
// hotkeys have no modifiers, so holding one empties the box.
CaptureBox captureFunctionKey(bool modifierHeld, KeyCode lastMainKey);

struct FunctionHotkeySetting {
    FunctionHotkey function;
    storage::SettingKey name;  // "名": the box text
    storage::SettingKey value; // "值": the hotkey code in decimal
};

// In the order they are loaded at start.
extern const std::array<FunctionHotkeySetting, 3> functionHotkeySettings;
const FunctionHotkeySetting& settingOf(FunctionHotkey function);

struct LoadedFunctionHotkey {
    FunctionHotkey function;
    CaptureBox box;
    HotkeyCode value = 0; // absent or not a number: 0, no hotkey
};

std::array<LoadedFunctionHotkey, 3> loadFunctionHotkeys(const storage::Settings& settings);

// Writes "名" and then "值" from the box and returns the hotkey to activate
// (an empty box gives 0, which switches the function off).
HotkeyCode saveFunctionHotkey(storage::Settings& settings, FunctionHotkey function, const CaptureBox& box);

// The talk key (push-to-talk) is stored like a function hotkey: the box
// text and the key code in decimal; empty: off.
CaptureBox loadTalkKey(const storage::Settings& settings);
// Writes the box and returns the key code to hold (0: off).
int saveTalkKey(storage::Settings& settings, const CaptureBox& box);

} // namespace tarno::hotkeys
