#include "platform/qt/WindowTraits.h"

#include <QWidget>

namespace tarno::platform {

void applyWindowTraits(QWidget* window, const WindowTraits& traits)
{
    // A tool window stays out of the taskbar and the window switcher.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (traits.stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (!traits.takeFocus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    if (traits.clickThrough) {
        // Qt gives the window an empty input region (XFixes/XShape on X11),
        // so the server hands every pointer event to what lies below.
        flags |= Qt::WindowTransparentForInput;
        // A reparenting window manager would wrap the window in a frame of
        // its own, and that frame would take the clicks we let through.
        // Unmanaged, the window stays on top by being raised on a timer.
        flags |= Qt::BypassWindowManagerHint;
    }
    window->setWindowFlags(flags);
    if (!traits.takeFocus)
        window->setAttribute(Qt::WA_ShowWithoutActivating);
}

} // namespace tarno::platform
