#pragma once
// A window's background keyboard: a KeyboardDevice read by a timer of the
// window, on the UI thread. It lives and stops with its window (its parent).

#include "hotkeys/KeyboardDevice.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace tarno::hotkeys {

class KeyboardPoller : public QObject {
    Q_OBJECT
public:
    // Keys are read at least this often: a key held for two polls must be seen
    // Held, and hotkeys fire on Held.
    static constexpr int defaultPeriodMs = 30;

    // Arms the device at once (every key Up) and starts polling.
    explicit KeyboardPoller(QWidget* owner,
                            std::unique_ptr<platform::KeySource> source = platform::makeSystemKeySource(),
                            int periodMs = defaultPeriodMs);

    // false once the keyboard could not be taken (50 attempts); the window
    // has to be created again to read keys.
    bool reading() const { return device.reading(); }
    int periodMs() const { return timer.interval(); }
    void setPeriodMs(int ms) { timer.setInterval(ms); }

    // One poll now, as the timer does.
    void poll();

signals:
    // One per changed key, in ascending key order. A handler may close and
    // delete (deleteLater) the owner; the rest of that scan is then dropped.
    void keyEvent(const tarno::hotkeys::KeyEvent& event);

private:
    QPointer<QWidget> owner;
    std::unique_ptr<platform::KeySource> source;
    KeyboardDevice device;
    QTimer timer;
};

} // namespace tarno::hotkeys
