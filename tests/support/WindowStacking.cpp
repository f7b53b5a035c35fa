/*
 * Compares two windows by tracing each up to its ancestor directly below the root, then comparing
 * the places of those ancestors in the root's list of children.
 */
#include "support/WindowStacking.h"

#include <X11/Xlib.h>

#include <memory>

namespace tarno::test {
namespace {

// The place, bottom first, among the root's children of the one that holds
// `window`; -1 when it is not found.
int stackingPlace(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    for (;;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return -1;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        // For a client inside a frame, the first round moves up to the frame; the second finds the
        // root as its parent and stops with the frame in `window`.
        window = parent;
    }
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return -1;
    int place = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == window)
            place = int(i);
    if (children)
        XFree(children);
    return place;
}

} // namespace

bool isStackedAbove(unsigned long upper, unsigned long lower)
{
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    const int a = stackingPlace(display.get(), upper);
    const int b = stackingPlace(display.get(), lower);
    // Two windows in the same frame share one place, so neither counts as above the other.
    return a >= 0 && b >= 0 && a > b;
}

} // namespace tarno::test
