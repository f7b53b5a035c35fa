#pragma once
// Turns the main window's key events into actions: the three function hotkeys
// (stop, show/hide the on-screen list, show/hide the crosshair), Ctrl+Up/Down
// scrolling of the on-screen list, and clip hotkeys. UI thread only.

#include "cliplist/ClipEntry.h"
#include "hotkeys/KeyEvent.h"

#include <vector>

namespace tarno::hotkeys {

// Overlay kinds asked through isOverlayShown.
namespace overlay {
inline constexpr int ScreenList = 1;
inline constexpr int Crosshair = 2;
} // namespace overlay

// Scroll requests for the on-screen list.
namespace scroll {
inline constexpr int Idle = 0;
inline constexpr int Up = 1;
inline constexpr int Down = 2;
} // namespace scroll

// What dispatch acts on; the main window provides it.
class HotkeyEffects {
public:
    virtual ~HotkeyEffects() = default;
    // The hotkey switch.
    virtual bool hotkeysOn() = 0;
    virtual void stopPlayback() = 0;
    // True when that overlay is open and its game-mode menu item is ticked.
    virtual bool isOverlayShown(int kind) = 0;
    // Shows or hides the open overlay; it stays open either way.
    virtual void flipScreenList() = 0;
    virtual void flipCrosshair() = 0;
    // The clip list in list order.
    virtual const std::vector<cliplist::ClipEntry>& clipRows() = 0;
    // Sets the now-playing text to the row's name and plays its file.
    virtual void playClip(const cliplist::ClipEntry& row) = 0;
    // True while the user types into one of Tarno's own text fields (the
    // search): the keys are text then, and a hotkey on a letter must not
    // play while the user types a name that holds it.
    virtual bool typingText() { return false; }
};

class HotkeyDispatch {
public:
    explicit HotkeyDispatch(HotkeyEffects& effects) : effects(effects) {}

    void onKeyEvent(const KeyEvent& event);

    // The hotkey code a key event stands for, folding in the left-hand
    // modifier that changed last if it is down; -1 for modifiers themselves
    // and for keys going up. Also updates scrollRequest and the modifier.
    HotkeyCode resolveHotkey(KeyCode code, KeyState state);

    // Last key reported by the main window's device, whatever the switch; the
    // capture boxes read it.
    KeyCode lastMainKey = 0;
    // Active function hotkeys, 0 for none; set from the settings at start and
    // by the save buttons.
    HotkeyCode stopHotkey = 0;
    HotkeyCode listHotkey = 0;
    HotkeyCode crosshairHotkey = 0;
    // Clip hotkeys fire on the key-down itself (Pressed) rather than one poll
    // later (Held). Function hotkeys and modifiers stay as they are.
    bool instantHotkeys = false;
    // Only one modifier is tracked: the one that changed state last.
    KeyCode heldModifier = 0;
    bool modifierDown = false;
    // Lasts from the arrow's Held event to the next event of any key; the
    // on-screen list reads it on its own timer.
    int scrollRequest = scroll::Idle;

private:
    HotkeyEffects& effects;
};

} // namespace tarno::hotkeys
