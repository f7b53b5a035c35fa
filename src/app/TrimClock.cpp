/*
 * Every tick trims before it checks for activity, so the tick that finds play and capture both
 * over has already done the last trim.
 */
#include "app/TrimClock.h"

namespace tarno::app {

std::function<void()> armTrimClock(QTimer* clock, TrimActivity activity)
{
    QObject::connect(clock, &QTimer::timeout, clock, [clock, a = std::move(activity)] {
        a.trim();
        if (!a.playing() && !a.capturing())
            clock->stop();
    });
    return [clock = QPointer<QTimer>(clock)] {
        if (clock && !clock->isActive())
            clock->start();
    };
}

} // namespace tarno::app
