#pragma once
// Reading the whole keyboard in the background, while another program has the
// focus. A back-end only reports which keys are down, numbered by position
// (hotkeys/KeyCode.h: the key that carries "Q" on a US keyboard is 113 on
// every layout), and wakes its reader when a key goes down; what a change
// means is decided by the portable keyboard device, never here.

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

    // Key-down wake-ups, so that nobody has to read the keyboard while every
    // key is up. A descriptor (valid after a successful acquire) that becomes
    // readable when a key may have gone down; -1 when the source cannot tell,
    // and must then be read all the time.
    virtual int wakeDescriptor() const { return -1; }
    // Takes everything that made the descriptor readable, or that the source
    // read ahead while answering read(): true when a known key went down
    // since the last call. Never blocks.
    virtual bool takeWakeUps() { return false; }

    // True when keys pressed while a native Wayland window has the focus never
    // reach this source (X11 on a Wayland desktop): the user should be told.
    virtual bool seesOnlyX11Windows() const { return false; }
};

// The back-end of this system, chosen by the session: on Linux the keyboards
// under /dev/input on a Wayland desktop where they can be read, X11 otherwise.
// Nothing is opened until acquire().
std::unique_ptr<KeySource> makeSystemKeySource();

} // namespace tarno::platform
