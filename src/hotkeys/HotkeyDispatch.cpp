#include "hotkeys/HotkeyDispatch.h"

namespace tarno::hotkeys {

namespace {
bool isDown(KeyState s)
{
    return s == KeyState::Pressed || s == KeyState::Held;
}
} // namespace

HotkeyCode HotkeyDispatch::resolveHotkey(KeyCode code, KeyState state)
{
    const bool ctrlHeld = heldModifier == key::LeftCtrl && modifierDown && state == KeyState::Held;
    if (ctrlHeld && code == key::Up)
        scrollRequest = scroll::Up;
    else if (ctrlHeld && code == key::Down)
        scrollRequest = scroll::Down;
    else
        scrollRequest = scroll::Idle;

    HotkeyCode result = -1;
    if (!isModifierKey(code) && isDown(state))
        result = modifierDown ? makeHotkeyCode(heldModifier, code) : code;

    if (isModifierKey(code)) {
        modifierDown = isDown(state);
        heldModifier = code;
    }
    return result;
}

void HotkeyDispatch::onKeyEvent(const KeyEvent& event)
{
    lastMainKey = event.code;
    if (!effects.hotkeysOn() || effects.typingText())
        return;
    const bool held = event.state == KeyState::Held;
    // Function hotkeys go first and ignore modifiers, so Ctrl+F1 also stops
    // when F1 is the stop hotkey.
    if (held && event.code == stopHotkey) {
        effects.stopPlayback();
        return;
    }
    if (held && event.code == listHotkey) {
        if (effects.isOverlayShown(overlay::ScreenList))
            effects.flipScreenList();
        return;
    }
    if (held && event.code == crosshairHotkey) {
        if (effects.isOverlayShown(overlay::Crosshair))
            effects.flipCrosshair();
        return;
    }
    const HotkeyCode hotkey = resolveHotkey(event.code, event.state);
    const KeyState fires = instantHotkeys ? KeyState::Pressed : KeyState::Held;
    if (hotkey == -1 || event.state != fires)
        return;
    // A function hotkey's key never plays a clip, also on its Pressed event.
    if (event.code == stopHotkey || event.code == listHotkey || event.code == crosshairHotkey)
        return;
    // A copy: playing may let the list change under us.
    for (const auto& row : effects.clipRows()) {
        if (row.hotkey == hotkey) {
            const cliplist::ClipEntry chosen = row;
            effects.playClip(chosen);
            return;
        }
    }
}

} // namespace tarno::hotkeys
