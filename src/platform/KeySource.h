#pragma once
// Reading the whole keyboard in the background, while another program has the
// focus. A back-end only reports which keys are down, numbered by position
// (hotkeys/KeyCode.h: the key that carries "Q" on a US keyboard is 113 on
// every layout); what a change means is decided by the portable keyboard
// device, never here.

#include <bitset>
#include <memory>

namespace tarno::platform {

// Bit n set: the key with key code n is down. Codes that are not in the key
// table are never set.
using KeyMap = std::bitset<256>;

class KeySource {
public:
    virtual ~KeySource() = default;

    // Takes the keyboard for background reading, or takes it again after a
    // failed read. false: not possible right now (the caller may retry).
    virtual bool acquire() = 0;
    // Fills `keys` with the keys down at this moment. false: the keyboard
    // could not be read (lost); `keys` is then unspecified.
    virtual bool read(KeyMap& keys) = 0;
};

// The back-end of this system (X11 on Linux). Nothing is opened until acquire().
std::unique_ptr<KeySource> makeSystemKeySource();

} // namespace tarno::platform
