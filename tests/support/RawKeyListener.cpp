#include "support/RawKeyListener.h"

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace tarno::test {

RawKeyListener::RawKeyListener(unsigned x11KeyCode) : key(x11KeyCode), display(XOpenDisplay(nullptr))
{
    int event = 0, error = 0, major = 2, minor = 2;
    if (!display || !XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success)
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    listening = true;
    // Only this thread touches the connection from here on.
    reader = std::thread([this] { readLoop(); });
}

RawKeyListener::~RawKeyListener()
{
    stopping = true;
    if (reader.joinable())
        reader.join();
    if (display)
        XCloseDisplay(display);
}

std::vector<RawKeyListener::Event> RawKeyListener::events() const
{
    std::lock_guard guard(lock);
    return seen;
}

void RawKeyListener::readLoop()
{
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    while (!stopping) {
        if (XPending(display) == 0) {
            ::poll(&p, 1, 5);
            continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        const auto at = Clock::now();
        XGenericEventCookie& cookie = e.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != opcode || !XGetEventData(display, &cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        if (unsigned(raw->detail) == key) {
            std::lock_guard guard(lock);
            seen.push_back({cookie.evtype == XI_RawKeyPress, at});
        }
        XFreeEventData(display, &cookie);
    }
}

} // namespace tarno::test
