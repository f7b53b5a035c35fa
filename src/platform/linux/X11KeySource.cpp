// Keyboard reading on X11: the whole key map of the server in one request,
// woken by XInput2 raw key presses on the root window. Raw events come
// whichever window has the focus, XTEST keys included, and (XInput 2.1 and
// later) also while another client grabs the keyboard, so no key-down is
// missed and nothing needs reading while every key is up. This sees keys
// while any X11 (or XWayland) program has the focus; native Wayland programs
// hide theirs.
//
// A broken connection (the display died, or the server dropped us) would end
// the whole process in Xlib's default handling; this connection's own exit
// handler turns it into a failed read instead, so the device's rule of taking
// the keyboard again applies, and the toolkit's own connection decides
// whether the program can go on.

#include "platform/linux/InputDeviceKeySource.h"
#include "platform/linux/KeyPositions.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tarno::platform {

namespace {

// Xlib's default I/O error handler ends the process, and a handler is
// process-wide: ours lets Xlib go on for the key sources' connections (whose
// exit handlers note the break) and hands every other one to the handler
// that was there before, the toolkit's or Xlib's.
class BrokenConnections {
public:
    static void follow(Display* display)
    {
        std::lock_guard lock(mutex);
        if (!installed) {
            previous = XSetIOErrorHandler(&BrokenConnections::handle);
            installed = true;
        }
        ours.push_back(display);
    }
    static void forget(Display* display)
    {
        std::lock_guard lock(mutex);
        std::erase(ours, display);
    }

private:
    static int handle(Display* display)
    {
        XIOErrorHandler other = nullptr;
        {
            std::lock_guard lock(mutex);
            if (std::find(ours.begin(), ours.end(), display) != ours.end())
                return 0;
            other = previous;
        }
        return other ? other(display) : 0;
    }

    static inline std::mutex mutex;
    static inline std::vector<Display*> ours;
    static inline XIOErrorHandler previous = nullptr;
    static inline bool installed = false;
};

class X11KeySource final : public KeySource {
public:
    explicit X11KeySource(bool onWayland) : onWayland(onWayland) {}

    ~X11KeySource() override { disconnect(); }

    bool acquire() override
    {
        if (broken)
            disconnect();
        // A connection of our own, so reading never disturbs the toolkit's.
        if (!display) {
            display = XOpenDisplay(nullptr);
            if (display) {
                XSetIOErrorExitHandler(display, &X11KeySource::connectionBroke, this);
                BrokenConnections::follow(display);
                selectRawKeyPresses();
            }
        }
        return display != nullptr && !broken;
    }

    bool read(KeyMap& keys) override
    {
        if (!display || broken)
            return false;
        char map[32] = {};
        XQueryKeymap(display, map);
        if (broken)
            return false;
        keys.reset();
        for (const auto& p : keyPositions) {
            const int x = p.evdev + x11KeyOffset;
            if (map[x / 8] & (1 << (x % 8)))
                keys.set(p.keyCode);
        }
        return true;
    }

    int wakeDescriptor() const override { return display && xiOpcode >= 0 ? ConnectionNumber(display) : -1; }

    bool takeWakeUps() override
    {
        if (!display)
            return false;
        bool down = false;
        // Also takes the events Xlib read along with a key map reply, which
        // leave the connection without anything to read.
        while (!broken && XEventsQueued(display, QueuedAfterReading) > 0) {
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
        // A broken connection stays readable: the reader has to look, fail
        // to read and take the keyboard again, or it is woken for ever.
        return down || broken;
    }

    bool seesOnlyX11Windows() const override { return onWayland; }

private:
    // Returning tells Xlib not to end the process; every later request on
    // this connection returns at once without an answer.
    static void connectionBroke(Display*, void* self) { static_cast<X11KeySource*>(self)->broken = true; }

    void disconnect()
    {
        if (display) {
            XCloseDisplay(display);
            BrokenConnections::forget(display);
        }
        display = nullptr;
        xiOpcode = -1;
        broken = false;
    }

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
    bool broken = false; // the connection broke; taken again by acquire()
};

} // namespace

std::unique_ptr<KeySource> makeX11KeySource(bool onWayland)
{
    return std::make_unique<X11KeySource>(onWayland);
}

} // namespace tarno::platform
