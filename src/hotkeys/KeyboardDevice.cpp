#include "hotkeys/KeyboardDevice.h"

namespace tarno::hotkeys {

KeyState nextKeyState(KeyState state, bool down)
{
    if (down)
        return (state == KeyState::Pressed || state == KeyState::Held) ? KeyState::Held : KeyState::Pressed;
    return (state == KeyState::Pressed || state == KeyState::Held) ? KeyState::Released : KeyState::Up;
}

KeyboardDevice::KeyboardDevice(platform::KeySource& source) : source(source) {}

bool KeyboardDevice::acquire()
{
    for (int i = 0; i < acquireAttempts; ++i)
        if (source.acquire())
            return true;
    return false;
}

bool KeyboardDevice::arm()
{
    states.fill(KeyState::Up);
    reported.fill(KeyState::Up);
    keysPressed = keysNotUp = 0;
    ignored.reset();
    active = acquire();
    return active;
}

void KeyboardDevice::poll(const Deliver& deliver)
{
    if (!active)
        return;
    platform::KeyMap keys;
    int keysIgnored = 0;
    if (source.read(keys)) {
        if (pausedNow)
            ignored |= keys;
        else
            ignored &= keys;
        for (KeyCode code : allKeyCodes) {
            states[code] = nextKeyState(states[code], keys.test(code) && !ignored.test(code));
            keysIgnored += ignored.test(code);
        }
    } else {
        if (!acquire()) {
            active = false;
            return;
        }
        // After a lost keyboard nothing is known about any key. Keys reported
        // down are now reported Up (no Released), which still ends a hotkey
        // or a held modifier.
        states.fill(KeyState::Up);
        ignored.reset();
    }
    keysPressed = 0;
    // An ignored key is watched until it goes up, or a press of it right
    // after its unseen release would still be ignored.
    keysNotUp = keysIgnored;
    for (KeyCode code : allKeyCodes) {
        keysPressed += states[code] == KeyState::Pressed;
        keysNotUp += states[code] != KeyState::Up;
    }
    // 176 is one past the last key; codes outside the table stay Up and are
    // never reported.
    for (KeyCode code = 8; code <= 176; ++code) {
        if (states[code] == reported[code])
            continue;
        reported[code] = states[code];
        if (!deliver({code, states[code]}))
            return;
    }
}

} // namespace tarno::hotkeys
