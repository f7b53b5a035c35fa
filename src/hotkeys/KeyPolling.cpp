#include "hotkeys/KeyPolling.h"

namespace tarno::hotkeys {

namespace {
// Keys going down faster than the device polls cannot hold it in a loop.
constexpr int pollsInARow = 4;
} // namespace

KeyPolling::KeyPolling(KeyboardDevice& d, platform::KeySource& s, Beat& b) : device(d), source(s), beat(b) {}

bool KeyPolling::arm()
{
    if (!device.arm()) {
        beat.stop();
        return false;
    }
    beat.start();
    return true;
}

bool KeyPolling::eventDriven() const
{
    return source.wakeDescriptor() >= 0;
}

bool KeyPolling::woken(const Deliver& deliver)
{
    if (!device.reading()) {
        beat.stop();
        return true;
    }
    if (!source.takeWakeUps())
        return true;
    return pollNow(deliver);
}

bool KeyPolling::tick(const Deliver& deliver)
{
    if (!device.reading()) {
        beat.stop();
        return true;
    }
    return pollAndSettle(deliver);
}

bool KeyPolling::pollNow(const Deliver& deliver)
{
    // The next beat sees the new key; polling now would cut the Pressed
    // key's period short.
    if (beat.running() && device.awaitingHeld())
        return true;
    beat.start();
    return pollAndSettle(deliver);
}

bool KeyPolling::pollAndSettle(const Deliver& deliver)
{
    for (int round = 1;; ++round) {
        bool alive = true;
        device.poll([&](const KeyEvent& e) { return alive = deliver(e); });
        if (!alive)
            return false;
        if (!device.reading()) {
            beat.stop();
            return true;
        }
        if (!eventDriven())
            return true;
        // Wake-ups the source read while answering the poll: a key that went
        // down after the keyboard was read.
        const bool wentDown = source.takeWakeUps();
        if (!wentDown) {
            if (device.settled())
                beat.stop();
            return true;
        }
        if (device.awaitingHeld() || round == pollsInARow) {
            if (!beat.running())
                beat.start();
            return true;
        }
        beat.start();
    }
}

} // namespace tarno::hotkeys
