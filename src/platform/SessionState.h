#pragma once
// Whether the desktop session Tarno runs in is the one in front of the user,
// unlocked. Keys are read from the whole keyboard whatever has the focus, so
// while the session is locked (a password typed into the lock screen) or
// another session has the seat, no key may reach a hotkey.

#include <functional>
#include <memory>

namespace tarno::platform {

class SessionState {
public:
    virtual ~SessionState() = default;

    // false while this session is locked or not the one in front; true when
    // that cannot be known (then keys are read as always).
    virtual bool inFront() const = 0;
    // Called on the UI thread whenever inFront() may have changed; replaces
    // the handler set before.
    virtual void onChange(std::function<void()> changed) = 0;
};

// Always in front: for systems that cannot tell.
std::unique_ptr<SessionState> makeFixedSessionState();

// The system's session manager on the system bus (logind on Linux); fixed
// when there is none. Asks without blocking: until it answers, in front.
std::unique_ptr<SessionState> makeSystemSessionState();

} // namespace tarno::platform
