/*
 * Opens a private X connection, creates a window on it and turns the events queued there into a
 * list of clicks in root coordinates. Nothing is read in the background: pump() drains the queue
 * when waitMapped(), clicks() or waitForClicks() runs, so the state advances only while a test
 * asks. A failed connection leaves display null and window zero, and pump() relies on its callers
 * to check for that.
 */
#include "support/ClickLogWindow.h"

#include "support/Wait.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

namespace tarno::test {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

} // namespace

ClickLogWindow::ClickLogWindow(int x, int y, int width, int height, unsigned background, const std::string& title)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    display = d;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = background; // TrueColor 24-bit: the pixel is the RGB value
    attrs.event_mask = ButtonPressMask | ExposureMask | StructureNotifyMask;
    window = XCreateWindow(d, RootWindow(d, screen), x, y, width, height, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XStoreName(d, window, title.c_str());
    // Keep the window manager from moving it: the test needs it where asked.
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(d, window, &hints);
    XMapRaised(d, window);
    // Without the flush the requests could stay in Xlib's buffer until some later call sent them.
    XFlush(d);
}

ClickLogWindow::~ClickLogWindow()
{
    if (!display)
        return;
    if (window)
        XDestroyWindow(dpy(display), window);
    XCloseDisplay(dpy(display));
}

void ClickLogWindow::pump()
{
    Display* d = dpy(display);
    // XPending() counts the events ready to read, so the loop ends on an empty queue instead of
    // blocking in XNextEvent().
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ButtonPress)
            received.push_back({e.xbutton.x_root, e.xbutton.y_root});
        else if (e.type == Expose || e.type == MapNotify)
            mapped = true;
    }
}

bool ClickLogWindow::waitMapped(int timeoutMs)
{
    if (!display)
        return false;
    return waitFor(
        [this] {
            pump();
            return mapped;
        },
        std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(5));
}

const std::vector<Click>& ClickLogWindow::clicks()
{
    if (display)
        pump();
    // This is the live list, which later calls extend; copy it to keep a snapshot.
    return received;
}

bool ClickLogWindow::waitForClicks(std::size_t n, int timeoutMs)
{
    return waitFor([this, n] { return clicks().size() >= n; }, std::chrono::milliseconds(timeoutMs),
                   std::chrono::milliseconds(5));
}

void ClickLogWindow::raise()
{
    if (!display)
        return;
    XRaiseWindow(dpy(display), window);
    XFlush(dpy(display));
}

} // namespace tarno::test
