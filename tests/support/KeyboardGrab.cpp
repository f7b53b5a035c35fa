#include "support/KeyboardGrab.h"

#include <X11/Xlib.h>

namespace tarno::test {

KeyboardGrab::KeyboardGrab()
{
    Display* d = XOpenDisplay(nullptr);
    display = d;
    if (!d)
        return;
    grabbed = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XSync(d, False);
}

KeyboardGrab::~KeyboardGrab()
{
    if (auto* d = static_cast<Display*>(display)) {
        XUngrabKeyboard(d, CurrentTime);
        XCloseDisplay(d);
    }
}

} // namespace tarno::test
