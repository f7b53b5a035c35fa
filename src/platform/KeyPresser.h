#pragma once
// Pressing a key for the user, as if on a keyboard of their own, so that a
// voice-chat program's push-to-talk key is down while a clip plays. Keys are
// numbered by position as the key sources number them (hotkeys/KeyCode.h).
// UI thread only.

#include <memory>
#include <string>

namespace tarno::platform {

class KeyPresser {
public:
    virtual ~KeyPresser() = default;

    // The key is down (or up) for every program once these return true;
    // false: it could not be pressed and nothing changed.
    virtual bool press(int keyCode) = 0;
    virtual bool release(int keyCode) = 0;
    // Whether the key is down on some keyboard right now (a user holding it).
    virtual bool isDown(int keyCode) = 0;
};

struct SystemKeyPresser {
    // Null when keys cannot be pressed on this session; `why` then says what
    // the user can do about it.
    std::unique_ptr<KeyPresser> presser;
    std::string why;
};

// X11: XTEST (its connection opens at the first press). A Wayland session: a
// virtual keyboard through /dev/uinput, which every program sees, whatever
// window has the focus; it exists from this call on, so make it only once a
// talk key is set.
SystemKeyPresser makeSystemKeyPresser();

// The back-ends one by one, for tests: XTEST on $DISPLAY, and /dev/uinput
// (null when the node cannot be opened for writing).
std::unique_ptr<KeyPresser> makeX11KeyPresser();
std::unique_ptr<KeyPresser> makeUinputKeyPresser(const std::string& node = "/dev/uinput");

} // namespace tarno::platform
