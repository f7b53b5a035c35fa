#pragma once
// The key sources of Linux and the choice between them. X11 sees keys only
// while an X11 (or XWayland) window has the focus; the keyboards under
// /dev/input see every key whatever has the focus, but only for members of
// the `input` group. Both wake their reader on a key-down.

#include "platform/KeySource.h"

#include <linux/input.h>

#include <bitset>
#include <functional>
#include <memory>
#include <string>

namespace tarno::platform {

// Bit n set: the key with evdev code n is down.
using EvdevKeys = std::bitset<256>;

// One open input device node.
class InputDevice {
public:
    virtual ~InputDevice() = default;

    // Readable when events wait; the device is read without blocking.
    virtual int descriptor() const = 0;

    enum class Next { Event, Empty, Gone, Failed };
    // The next event: Event fills `event`; Empty: nothing to read now; Gone:
    // the device went away (unplugged) and gives nothing more; Failed: it
    // could not be read, though it may still be there (open it again).
    virtual Next next(input_event& event) = 0;

    // The keys that were already down when the device was opened.
    virtual EvdevKeys keysDownAtOpen() const { return {}; }
};

// Where keyboards are found: a folder of device nodes (event0, event1, ...)
// watched for nodes that come and go, and how one node is opened.
struct InputDeviceFolder {
    struct Opened {
        // null: the node could not be opened, or it is no keyboard (a mouse,
        // a game controller: some are open to every user of the seat).
        std::unique_ptr<InputDevice> keyboard;
    };
    std::string path;
    std::function<Opened(const std::string& nodePath)> open;
};

// /dev/input, each node opened through libevdev; a keyboard is a device that
// has at least one of Tarno's keys.
InputDeviceFolder systemInputDevices();
// The same for a folder of nodes whose devices' capabilities are described
// under `sysClassInput` (<sysClassInput>/eventN/device/capabilities/), which
// is read first, so that a mouse or a touchpad is never opened to look.
InputDeviceFolder evdevInputDevices(std::string nodes, std::string sysClassInput);

// Whether the device whose capability files (ev, key) are in this folder may
// be a keyboard: it reports keys, one of them Tarno's. True when the files
// cannot be read (then only opening the node tells).
bool mayBeKeyboard(const std::string& capabilitiesFolder);

// A key is down when it is down on any keyboard of the folder; keyboards
// plugged in later are picked up, and an unplugged one takes its keys with it.
std::unique_ptr<KeySource> makeInputDeviceKeySource(InputDeviceFolder folder);

// `onWayland`: keys of native Wayland windows never arrive, which the source
// then says (seesOnlyX11Windows).
std::unique_ptr<KeySource> makeX11KeySource(bool onWayland);

// Some node of the folder opens as a keyboard.
bool canReadKeyboards(const InputDeviceFolder& folder);

// On a Wayland session the input devices when a keyboard among them can be
// read; X11 otherwise.
std::unique_ptr<KeySource> chooseKeySource(bool waylandSession, InputDeviceFolder folder);

// The desktop session of this process is a Wayland one.
bool isWaylandSession();

} // namespace tarno::platform
