#pragma once
// A window's background keyboard: a KeyboardDevice read on the UI thread when
// its key source wakes it and by a timer of the window while a key is down.
// It lives and stops with its window (its parent).

#include "hotkeys/KeyPolling.h"
#include "hotkeys/KeyboardDevice.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QSocketNotifier;

namespace tarno::hotkeys {

class KeyboardPoller : public QObject, private KeyPolling::Beat {
    Q_OBJECT
public:
    // A key is Held one period after it went down, and hotkeys fire on Held.
    static constexpr int defaultPeriodMs = 30;

    // Arms the device at once (every key Up); the first poll follows one
    // period later, then polls come as KeyPolling says.
    explicit KeyboardPoller(QWidget* owner,
                            std::unique_ptr<platform::KeySource> source = platform::makeSystemKeySource(),
                            int periodMs = defaultPeriodMs);
    ~KeyboardPoller() override;

    // false once the keyboard could not be taken (50 attempts); the window
    // has to be created again to read keys.
    bool reading() const { return device.reading(); }
    int periodMs() const { return timer.interval(); }
    void setPeriodMs(int ms) { timer.setInterval(ms); }
    // Whether the device polls right now (a key is not Up, or the source
    // cannot wake it).
    bool polling() const { return timer.isActive(); }
    const platform::KeySource& keySource() const { return *source; }

    // See KeyboardDevice::setPaused; a key held now is let go within a period.
    void setPaused(bool paused) { device.setPaused(paused); }
    bool paused() const { return device.paused(); }

    // One poll now, as the timer does.
    void poll() { tick(); }

signals:
    // One per changed key, in ascending key order. A handler may close and
    // delete (deleteLater) the owner; the rest of that scan is then dropped.
    void keyEvent(const tarno::hotkeys::KeyEvent& event);
    // The device gave up on a lost keyboard (50 failed attempts to take it
    // again) and reads nothing more. Not sent when arming fails: ask reading().
    void readingStopped();

private:
    void start() override { timer.start(); }
    void stop() override { timer.stop(); }
    bool running() const override { return timer.isActive(); }
    bool deliver(const KeyEvent& e, const QPointer<KeyboardPoller>& self);
    void woken();
    void tick();
    void afterPoll(bool ownerStays);
    void watchWakeDescriptor();

    QPointer<QWidget> owner;
    std::unique_ptr<platform::KeySource> source;
    KeyboardDevice device;
    QTimer timer;
    KeyPolling schedule{device, *source, *this};
    QSocketNotifier* wake = nullptr;
    bool told = false; // readingStopped was sent
};

} // namespace tarno::hotkeys
