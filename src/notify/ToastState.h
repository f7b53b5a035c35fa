#pragma once
// The notifier's one set of state: whether a toast is open, whether its close
// has begun, where it came to rest, and which toast is the current one.
//
// The slide-in, hover watcher and countdown of a toast hold its serial and act
// only while isLive(serial): so a close begins once, the workers of a closing
// or replaced toast never touch a later one, and a slide-in whose toast closed
// early starts nothing. Used on the UI thread only (the workers are timers
// there), which makes each test-and-set a single step.

#include <cstdint>

namespace tarno::notify {

class ToastState {
public:
    using Serial = std::uint64_t;

    // A new toast window exists and starts sliding in. Clears `closing`.
    Serial begin();

    // The only way into a close: true for the one caller that finds a toast
    // open and no close under way, and marks the close as begun.
    bool beginClose();

    // The toast has slid out and is about to be destroyed. `closing` stays set
    // until the next toast begins.
    void finishClose();

    bool isLive(Serial serial) const { return open && !closing && serial == current; }

    // The slide-in of `serial` has ended at `left`; ignored for a toast that
    // is no longer live.
    void rest(Serial serial, int left);

    bool isOpen() const { return open; }
    bool isClosing() const { return closing; }
    int restLeft() const { return restLeftValue; }
    Serial serial() const { return current; }

private:
    Serial current = 0;
    bool open = false;
    bool closing = false;
    int restLeftValue = 0;
};

// The countdown of one toast: `seconds` ticks of a second each; it ends at once
// when there are none.
class ToastCountdown {
public:
    explicit ToastCountdown(int seconds) : remaining(seconds > 0 ? seconds : 0), endless(seconds <= 0) {}

    bool runs() const { return !endless; }
    // One tick has passed; true when the lifetime is over.
    bool tick();

private:
    int remaining;
    bool endless;
};

} // namespace tarno::notify
