#include "hotkeys/KeyboardPoller.h"

#include <QSocketNotifier>

namespace tarno::hotkeys {

KeyboardPoller::KeyboardPoller(QWidget* owner, std::unique_ptr<platform::KeySource> keySource, int periodMs)
    : QObject(owner), owner(owner), source(std::move(keySource)), device(*source)
{
    // A coarse timer may fire up to 5 % late; hotkeys are felt, so keep the beat.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(periodMs);
    connect(&timer, &QTimer::timeout, this, &KeyboardPoller::tick);
    if (schedule.arm() && schedule.eventDriven()) {
        wake = new QSocketNotifier(source->wakeDescriptor(), QSocketNotifier::Read, this);
        connect(wake, &QSocketNotifier::activated, this, &KeyboardPoller::woken);
    }
}

KeyboardPoller::~KeyboardPoller() = default;

bool KeyboardPoller::deliver(const KeyEvent& e, const QPointer<KeyboardPoller>& self)
{
    emit keyEvent(e);
    // Nothing reads on after this returns false, so a poller deleted together
    // with its owner is never touched again.
    return !self.isNull() && !owner.isNull();
}

void KeyboardPoller::woken()
{
    QPointer<KeyboardPoller> self(this);
    if (schedule.woken([&](const KeyEvent& e) { return deliver(e, self); }) && wake && !device.reading())
        wake->setEnabled(false);
}

void KeyboardPoller::tick()
{
    QPointer<KeyboardPoller> self(this);
    if (schedule.tick([&](const KeyEvent& e) { return deliver(e, self); }) && wake && !device.reading())
        wake->setEnabled(false);
}

} // namespace tarno::hotkeys
