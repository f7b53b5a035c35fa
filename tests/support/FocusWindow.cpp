/*
 * Creates a window on its own X connection, blocks until the server reports it mapped, then takes
 * the keyboard focus and reads it back. focus() can repeat that last step later, and hasFocus()
 * asks the server anew, while ok() keeps the constructor's result.
 */
#include "support/FocusWindow.h"

#include <X11/Xlib.h>

namespace tarno::test {

namespace {
Display* dpy(void* d)
{
    return static_cast<Display*>(d);
}
} // namespace

FocusWindow::FocusWindow()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    display = d;
    const int screen = DefaultScreen(d);
    window = XCreateSimpleWindow(d, RootWindow(d, screen), 600, 300, 320, 200, 0, BlackPixel(d, screen),
                                 WhitePixel(d, screen));
    XStoreName(d, window, "focus holder");
    XSelectInput(d, window, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
    XMapRaised(d, window);
    // The server rejects a focus request for a window that is not viewable, so MapNotify has to
    // come first.
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify && e.xmap.window == window)
            break;
    }
    focused = focus();
}

FocusWindow::~FocusWindow()
{
    if (!display)
        return;
    XDestroyWindow(dpy(display), window);
    XCloseDisplay(dpy(display));
}

bool FocusWindow::focus()
{
    if (!display)
        return false;
    XSetInputFocus(dpy(display), window, RevertToParent, CurrentTime);
    XSync(dpy(display), False);
    return hasFocus();
}

bool FocusWindow::hasFocus() const
{
    if (!display)
        return false;
    Window current = 0;
    int revert = 0;
    XGetInputFocus(dpy(display), &current, &revert);
    return current == window;
}

} // namespace tarno::test
