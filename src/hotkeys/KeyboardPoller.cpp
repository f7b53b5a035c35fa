#include "hotkeys/KeyboardPoller.h"

namespace tarno::hotkeys {

KeyboardPoller::KeyboardPoller(QWidget* owner, std::unique_ptr<platform::KeySource> keySource, int periodMs)
    : QObject(owner), owner(owner), source(std::move(keySource)), device(*source)
{
    device.arm();
    // A coarse timer may fire up to 5 % late; hotkeys are felt, so keep the beat.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(periodMs);
    connect(&timer, &QTimer::timeout, this, &KeyboardPoller::poll);
    if (device.reading())
        timer.start();
}

void KeyboardPoller::poll()
{
    if (!device.reading()) {
        timer.stop();
        return;
    }
    QPointer<KeyboardPoller> self(this);
    device.poll([&](const KeyEvent& e) {
        emit keyEvent(e);
        // The device reads nothing of itself after this returns false, so a
        // poller deleted together with its owner is never touched again.
        return !self.isNull() && !owner.isNull();
    });
    if (self && !device.reading())
        timer.stop();
}

} // namespace tarno::hotkeys
