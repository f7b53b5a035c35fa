// Keyboard reading on X11: the whole key map of the server in one request,
// woken by XInput2 raw key presses on the root window. Raw events come
// whichever window has the focus, XTEST keys included, and (XInput 2.1 and
// later) also while another client grabs the keyboard, so no key-down is
// missed and nothing needs reading while every key is up. This sees keys
// while any X11 (or XWayland) program has the focus; native Wayland programs
// hide theirs.

#include "platform/linux/InputDeviceKeySource.h"
#include "platform/linux/KeyPositions.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace tarno::platform {

namespace {

class X11KeySource final : public KeySource {
public:
    explicit X11KeySource(bool onWayland) : onWayland(onWayland) {}

    ~X11KeySource() override
    {
        if (display)
            XCloseDisplay(display);
    }

    bool acquire() override
    {
        // A connection of our own, so reading never disturbs the toolkit's.
        if (!display) {
            display = XOpenDisplay(nullptr);
            if (display)
                selectRawKeyPresses();
        }
        return display != nullptr;
    }

    bool read(KeyMap& keys) override
    {
        if (!display)
            return false;
        char map[32];
        XQueryKeymap(display, map);
        keys.reset();
        for (const auto& p : keyPositions) {
            const int x = p.evdev + x11KeyOffset;
            if (map[x / 8] & (1 << (x % 8)))
                keys.set(p.keyCode);
        }
        return true;
    }

    int wakeDescriptor() const override { return xiOpcode >= 0 ? ConnectionNumber(display) : -1; }

    bool takeWakeUps() override
    {
        if (!display)
            return false;
        bool down = false;
        // Also takes the events Xlib read along with a key map reply, which
        // leave the connection without anything to read.
        while (XEventsQueued(display, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != xiOpcode || cookie.evtype != XI_RawKeyPress)
                continue;
            if (XGetEventData(display, &cookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
                down = down || keyCodeOfEvdev(raw->detail - x11KeyOffset) != 0;
                XFreeEventData(display, &cookie);
            }
        }
        return down;
    }

    bool seesOnlyX11Windows() const override { return onWayland; }

private:
    // Without XInput 2.1 the source has no wake-ups and is read all the time.
    void selectRawKeyPresses()
    {
        int opcode = 0, event = 0, error = 0;
        if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
            return;
        int major = 2, minor = 2;
        if (XIQueryVersion(display, &major, &minor) != Success || major * 100 + minor < 201)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success)
            return;
        XSync(display, False);
        xiOpcode = opcode;
    }

    bool onWayland;
    Display* display = nullptr;
    int xiOpcode = -1;
};

} // namespace

std::unique_ptr<KeySource> makeX11KeySource(bool onWayland)
{
    return std::make_unique<X11KeySource>(onWayland);
}

} // namespace tarno::platform
