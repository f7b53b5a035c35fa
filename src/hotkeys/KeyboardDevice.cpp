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
    active = acquire();
    return active;
}

void KeyboardDevice::poll(const Deliver& deliver)
{
    if (!active)
        return;
    platform::KeyMap keys;
    if (source.read(keys)) {
        for (KeyCode code : allKeyCodes)
            states[code] = nextKeyState(states[code], keys.test(code));
    } else {
        if (!acquire()) {
            active = false;
            return;
        }
        // After a lost keyboard nothing is known about any key. Keys reported
        // down are now reported Up (no Released), which still ends a hotkey
        // or a held modifier.
        states.fill(KeyState::Up);
    }
    keysPressed = keysNotUp = 0;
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
