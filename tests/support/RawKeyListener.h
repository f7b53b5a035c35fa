#pragma once
// Every raw key press and release of one key on the test display, as it
// arrives, through XInput2 raw events on a connection of its own (keys
// pressed through XTEST raise them too). Arrival times are of this process's
// steady clock, like the monitor recorder's.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

struct _XDisplay;

namespace tarno::test {

class RawKeyListener {
public:
    using Clock = std::chrono::steady_clock;
    struct Event {
        bool down;
        Clock::time_point at;
    };

    // `x11KeyCode`: the server's number of the key (evdev code + 8).
    explicit RawKeyListener(unsigned x11KeyCode);
    ~RawKeyListener();
    RawKeyListener(const RawKeyListener&) = delete;
    RawKeyListener& operator=(const RawKeyListener&) = delete;

    // false: no display, or it offers no XInput2.
    bool ok() const { return listening; }
    std::vector<Event> events() const;

private:
    void readLoop();

    unsigned key;
    _XDisplay* display;
    int opcode = -1;
    bool listening = false;
    std::atomic<bool> stopping = false;
    std::thread reader;
    mutable std::mutex lock;
    std::vector<Event> seen;
};

} // namespace tarno::test
