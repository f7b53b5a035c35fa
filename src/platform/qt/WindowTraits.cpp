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
    if (traits.clickThrough)
        flags |= Qt::WindowTransparentForInput;
    window->setWindowFlags(flags);
    if (!traits.takeFocus)
        window->setAttribute(Qt::WA_ShowWithoutActivating);
}

} // namespace tarno::platform
