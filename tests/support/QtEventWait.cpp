#include "support/QtEventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace tarno::test {
namespace {

void turnLoop()
{
    // A real, blocking loop turn: only then does the X connection flush the
    // requests (raises, restacks) made by timers, as under exec().
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    // A deleteLater() made at the test's own level (outside any exec()) is
    // not honoured by a nested loop; deliver it here as exec() would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void processEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        turnLoop();
}

bool waitUntilWithEvents(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        turnLoop();
    }
    return true;
}

} // namespace tarno::test
