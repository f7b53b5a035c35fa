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
    const bool armed = schedule.arm();
    told = !armed; // the owner asks reading() after creating this
    if (armed && schedule.eventDriven())
        watchWakeDescriptor();
}

void KeyboardPoller::watchWakeDescriptor()
{
    delete wake;
    wake = new QSocketNotifier(source->wakeDescriptor(), QSocketNotifier::Read, this);
    connect(wake, &QSocketNotifier::activated, this, &KeyboardPoller::woken);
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
    afterPoll(schedule.woken([&](const KeyEvent& e) { return deliver(e, self); }));
}

void KeyboardPoller::tick()
{
    QPointer<KeyboardPoller> self(this);
    afterPoll(schedule.tick([&](const KeyEvent& e) { return deliver(e, self); }));
}

void KeyboardPoller::afterPoll(bool ownerStays)
{
    if (!ownerStays)
        return;
    // A keyboard taken again may wake through a new descriptor (a new
    // connection); the old one is closed already.
    const int watched = wake ? int(wake->socket()) : -1;
    if (device.reading() && watched != source->wakeDescriptor()) {
        if (source->wakeDescriptor() >= 0) {
            watchWakeDescriptor();
        } else {
            delete wake;
            wake = nullptr;
            timer.start(); // cannot be woken any more: read every period
        }
    }
    if (device.reading() || told)
        return;
    told = true;
    if (wake)
        wake->setEnabled(false);
    emit readingStopped();
}

} // namespace tarno::hotkeys
