#pragma once
// When a keyboard device polls. Never while every key is up: a key-down wakes
// it, it polls at once (the key is Pressed) and then once a period while any
// key is not Up, so a key becomes Held exactly one period after it went down.
// A key source that cannot wake its reader is polled every period for as long
// as the device reads.
//
// The rule that a key must be down at two polls one period apart stays whole:
// a key-down while another key is still only Pressed waits for the next beat
// (polling then would make the first key Held early, and a tap shorter than
// a period could fire), so the later key is Held up to two periods after it
// went down.

#include "hotkeys/KeyboardDevice.h"

namespace tarno::hotkeys {

class KeyPolling {
public:
    // The owner's periodic timer, one tick per period while running.
    class Beat {
    public:
        virtual ~Beat() = default;
        // Starts, or starts again: the next tick is one period from now.
        virtual void start() = 0;
        virtual void stop() = 0;
        virtual bool running() const = 0;
    };
    // As the device's: false when the owner is gone; the caller then touches
    // nothing of its own and returns.
    using Deliver = KeyboardDevice::Deliver;

    // The device, its source and the beat must outlive this.
    KeyPolling(KeyboardDevice& device, platform::KeySource& source, Beat& beat);

    // Arms the device (every key Up) and starts the beat: its first tick finds
    // keys that were already down. false: the keyboard could not be taken.
    bool arm();
    // The source can wake the device: the beat runs only while a key is not Up.
    bool eventDriven() const;

    // The source's wake descriptor became readable. Each returns false when
    // the owner went away during a delivery.
    bool woken(const Deliver& deliver);
    // The beat ticked.
    bool tick(const Deliver& deliver);

private:
    bool pollNow(const Deliver& deliver);
    bool pollAndSettle(const Deliver& deliver);

    KeyboardDevice& device;
    platform::KeySource& source;
    Beat& beat;
};

} // namespace tarno::hotkeys
