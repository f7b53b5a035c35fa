#pragma once
// What a keyboard device reports: one key whose state changed.

#include "hotkeys/KeyCode.h"

#include <cstdint>
#include <ostream>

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

// Readable test failures and logs: "113/Held".
inline std::ostream& operator<<(std::ostream& out, const KeyEvent& e)
{
    static const char* const names[] = {"Up", "Released", "Pressed", "Held"};
    return out << e.code << '/' << names[static_cast<int>(e.state) & 3];
}

} // namespace tarno::hotkeys
