#pragma once
// What a keyboard device reports: one key whose state changed.

#include "hotkeys/KeyCode.h"

#include <cstdint>

namespace tarno::hotkeys {

enum class KeyState : std::uint8_t {
    Up = 0,       // up, and its release has been reported
    Released = 1, // down at the poll before, up at this one
    Pressed = 2,  // down at this poll, not at the one before
    Held = 3,     // down at this poll and the one before
};

// The state a key moves to when a poll sees it down or up. A key seen down
// at only one poll goes Pressed -> Released and is never Held, which is what
// lets hotkeys ignore taps.
KeyState nextKeyState(KeyState state, bool down);

struct KeyEvent {
    KeyCode code = 0;
    KeyState state = KeyState::Up;

    bool operator==(const KeyEvent&) const = default;
};

} // namespace tarno::hotkeys
