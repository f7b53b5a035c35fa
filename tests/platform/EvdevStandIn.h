#pragma once
// A keyboard device node stood in for by a FIFO: the test writes the events a
// kernel device would queue (struct input_event records), and the evdev
// ioctls on the FIFO are answered here, from the key state the test sets, as
// the kernel answers them for a keyboard with Tarno's 100 keys. So libevdev,
// and the key source's device reader above it, run unchanged.

#include <linux/input.h>

#include <bitset>
#include <string>

namespace tarno::test {

class EvdevStandIn {
public:
    explicit EvdevStandIn(const std::string& path);
    ~EvdevStandIn();
    EvdevStandIn(const EvdevStandIn&) = delete;
    EvdevStandIn& operator=(const EvdevStandIn&) = delete;

    // Queues one event, as the kernel would.
    void send(int type, int code, int value);
    // The keys the device says are down when asked (EVIOCGKEY).
    void setKeysDown(std::bitset<KEY_CNT> keys);
    // The next key-state question fails with EIO, once.
    void failNextKeyQuestion();

private:
    std::string path;
    int writer = -1;
};

} // namespace tarno::test
