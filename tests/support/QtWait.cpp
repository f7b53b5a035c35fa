/*
 * Two polling loops process Qt events on the calling thread, one until a condition holds and one
 * for a set time, sleeping 2 ms per turn.
 */
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tarno::test {

bool processEventsUntil(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // bound of 0.
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

} // namespace tarno::test
