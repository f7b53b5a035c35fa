#pragma once
// The program's one toast notifier: at most one ToastWindow on screen, slid in
// above the taskbar, closed by its countdown, a click or the next toast.
//
// UI thread only. The slide-in, hover watcher and countdown of each toast are
// timers owned by its window. A close asked on the UI thread (a click, the
// countdown, or ShowToast replacing a toast) runs the wait-while-hovered and
// the slide-out in a local event loop, so ShowToast returns only once the old
// toast is gone; a ShowToast that arrives from inside such a loop finds the
// close still running and returns 0 without showing anything.

#include "notify/ToastContent.h"
#include "notify/ToastGeometry.h"
#include "notify/ToastState.h"
#include "notify/Toasts.h"
#include "notify/ToastWindow.h" // the accessors hand out QPointers to it

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

namespace tarno::platform {
class Shell;
}

namespace tarno::notify {

class ToastWindow;

class ToastNotifier : public QObject, public Toasts {
    Q_OBJECT
public:
    // Plays an in-memory WAV once, asynchronously, replacing any sound it is
    // still playing.
    using ChimePlayer = std::function<void(const std::string& wavBytes)>;

    // shell opens "详情" targets; playChime gets the chime each time a toast
    // slides in (silent when empty).
    explicit ToastNotifier(platform::Shell& shell, ChimePlayer playChime = {}, QObject* parent = nullptr);
    ~ToastNotifier() override;

    int ShowToast(const std::string& title, const std::string& body, const std::string& source, int seconds,
                  const std::string& detailTarget, int reserved, int iconKind, int closeOnClick, int holdWhileHovered,
                  int translucent) override;
    void CloseToast() override;

    // The toast window on screen (also while it slides out), or null.
    ToastWindow* toastWindow() const { return window; }
    const ToastState& toastState() const { return state; }

    // The chime as stored with the program: 16-bit stereo 22050 Hz WAV.
    static std::string chimeWav();

private:
    void startSlideIn(ToastState::Serial serial);
    void comeToRest(ToastState::Serial serial);
    void startHoverWatcher(ToastState::Serial serial);
    void startCountdown(ToastState::Serial serial);
    void onBodyPressed(ToastState::Serial serial);
    void onArrowClicked(ToastState::Serial serial);
    void onDetailsClicked(ToastState::Serial serial);
    ScreenArea primaryScreenArea() const;
    // Lets the UI thread's events run for ms milliseconds.
    static void wait(int ms);

    platform::Shell& shell;
    ChimePlayer playChime;
    std::string chime;

    ToastState state;
    ToastContent content; // of the toast on screen; a refused ShowToast leaves it alone
    QPointer<ToastWindow> window;
    ToastPlacement placement;
};

} // namespace tarno::notify
