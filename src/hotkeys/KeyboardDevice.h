#pragma once
// The background keyboard of one window: each poll reads every key, moves
// each key's state and reports the keys whose state changed since they were
// last reported. The owner calls poll() from a timer on the UI thread.

#include "hotkeys/KeyEvent.h"
#include "platform/KeySource.h"

#include <array>
#include <functional>

namespace tarno::hotkeys {

class KeyboardDevice {
public:
    // A lost keyboard is taken again at most this many times in a row, when
    // arming and after a failed read; then the device gives up for good.
    static constexpr int acquireAttempts = 50;

    // Returns false when the owner no longer exists after handling the event;
    // the scan then stops at once.
    using Deliver = std::function<bool(const KeyEvent&)>;

    // The source must outlive the device.
    explicit KeyboardDevice(platform::KeySource& source);

    // Every key starts Up. false: the keyboard could not be taken and the
    // device will never read it.
    bool arm();
    void poll(const Deliver& deliver);
    // Every key Up: further polls change nothing until a key goes down.
    bool settled() const { return keysNotUp == 0; }
    // Some key was seen down at only one poll so far: it may become Held only
    // at a poll one period later.
    bool awaitingHeld() const { return keysPressed > 0; }

    // false once arming or re-taking the keyboard has failed; the owner has to
    // be created again to read keys.
    bool reading() const { return active; }

    // While paused (the session is locked or not in front) every key reads as
    // up: keys held go Released, then Up, and nothing typed is reported. A key
    // still down when the pause ends is ignored until it has gone up, so a
    // key held across the unlock never fires. Takes effect at the next poll.
    void setPaused(bool paused) { pausedNow = paused; }
    bool paused() const { return pausedNow; }

private:
    bool acquire();

    platform::KeySource& source;
    std::array<KeyState, 256> states{};
    std::array<KeyState, 256> reported{};
    bool active = false;
    bool pausedNow = false;
    // Keys down during a pause and not seen up since.
    platform::KeyMap ignored;
    int keysPressed = 0;
    int keysNotUp = 0;
};

} // namespace tarno::hotkeys
