/*
 * Runs the life of a single toast window. ShowToast closes the previous toast, stores the content,
 * takes a new serial and starts the slide-in, which hands over to the hover watcher and the
 * countdown once the toast rests. These steps are timers on the toast, and each checks its serial
 * against the shared state before acting, so a begun close stops them. CloseToast blocks its
 * caller but keeps events running through wait(), so other calls can enter this object midway; the
 * state decides which of them may proceed.
 */
#include "notify/ToastNotifier.h"

#include "notify/ToastTimings.h"
#include "notify/ToastWindow.h"
#include "platform/Shell.h"

#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <memory>

namespace tarno::notify {

ToastNotifier::ToastNotifier(platform::Shell& s, ChimePlayer play, QObject* parent)
    : QObject(parent), shell(s), playChime(std::move(play)), chime(chimeWav())
{
}

ToastNotifier::~ToastNotifier()
{
    // The window has no owner, so nothing else would take it down.
    delete window.data();
}

// An unreadable resource gives an empty string, which startSlideIn treats as no sound.
std::string ToastNotifier::chimeWav()
{
    QFile file(QStringLiteral(":/notify/chime.wav"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int ToastNotifier::ShowToast(const std::string& title, const std::string& body, const std::string& source,
                             int seconds, const std::string& detailTarget, int reserved, int iconKind,
                             int closeOnClick, int holdWhileHovered, int translucent)
{
    // The old toast closes by its own rules (its holdWhileHovered), so the new
    // parameters are taken only once it is gone.
    if (state.isOpen())
        CloseToast();
    // Still open: a close that began further up this thread's stack has not
    // finished. Its toast keeps its own parameters and the notice is dropped.
    if (state.isOpen())
        return 0;

    content = ToastContent{title, body, source, seconds, detailTarget, reserved,
                           iconKind, closeOnClick, holdWhileHovered, translucent};

    auto* toast = new ToastWindow();
    window = toast;
    // The click handlers below capture this serial, so a click from an older toast no longer
    // matches and does nothing.
    const ToastState::Serial serial = state.begin();
    toast->showContent(content);
    connect(toast, &ToastWindow::bodyPressed, this, [this, serial] { onBodyPressed(serial); });
    connect(toast, &ToastWindow::arrowClicked, this, [this, serial] { onArrowClicked(serial); });
    connect(toast, &ToastWindow::detailsClicked, this, [this, serial] { onDetailsClicked(serial); });
    startSlideIn(serial);
    return 1;
}

void ToastNotifier::CloseToast()
{
    // A second call during a running close returns at once, before the toast is gone.
    if (!state.beginClose())
        return;
    // The window may be destroyed while wait() runs events, so this pointer is tested again after
    // each pause.
    QPointer<ToastWindow> closingWindow = window;

    while (closingWindow && content.closeMustWait(closingWindow->isUnderPointer()))
        wait(ToastTimings::holdPollMs);

    // A 343-pixel toast takes 17 steps of 20 pixels with 5 ms waits, about 85 ms; hiding it below
    // removes whatever is still visible.
    const int steps = closingWindow ? slideSteps(closingWindow->width()) : 0;
    for (int i = 0; i < steps && closingWindow; ++i) {
        closingWindow->move(closingWindow->x() + ToastTimings::slideStepPixels, closingWindow->y());
        wait(ToastTimings::slideOutStepMs);
    }

    state.finishClose();
    if (window == closingWindow)
        window = nullptr;
    if (closingWindow) {
        // A click handler of this very window may be below us on the stack.
        closingWindow->hide();
        closingWindow->deleteLater();
    }
}

ScreenArea ToastNotifier::primaryScreenArea() const
{
    ScreenArea area;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return area;
    const QRect whole = screen->geometry();
    const QRect work = screen->availableGeometry();
    // QRect::right() is left + width - 1, so the first column beyond is added up by hand.
    area.screenRight = whole.x() + whole.width();
    area.workRight = work.x() + work.width();
    area.workBottom = work.y() + work.height();
    return area;
}

void ToastNotifier::startSlideIn(ToastState::Serial serial)
{
    ToastWindow* toast = window;
    placement = placeToast(primaryScreenArea(), toast->width(), toast->height());
    toast->move(placement.startLeft, placement.top);
    toast->show();
    if (playChime && !chime.empty())
        playChime(chime);

    auto* slide = new QTimer(toast);
    slide->setTimerType(Qt::PreciseTimer);
    slide->setInterval(ToastTimings::slideInStepMs);
    // Shared because the timer's lambda changes the count long after this function has returned.
    auto stepsLeft = std::make_shared<int>(placement.slideSteps);
    connect(slide, &QTimer::timeout, toast, [this, serial, slide, toast, stepsLeft] {
        if (!state.isLive(serial)) {
            slide->stop();
            return;
        }
        if (*stepsLeft > 0) {
            toast->move(toast->x() - ToastTimings::slideStepPixels, toast->y());
            --*stepsLeft;
        }
        // Not an else: the timeout that makes the last step also schedules the snap. With no
        // steps, the first timeout goes straight there.
        if (*stepsLeft == 0) {
            slide->stop();
            QTimer::singleShot(ToastTimings::snapPauseMs, Qt::PreciseTimer, toast,
                               [this, serial] { comeToRest(serial); });
        }
    });
    slide->start();
}

void ToastNotifier::comeToRest(ToastState::Serial serial)
{
    // Closed or replaced while sliding in: no watcher, no countdown.
    if (!state.isLive(serial) || !window)
        return;
    window->move(placement.restLeft, placement.top);
    // Recorded before the watcher starts, since hoverStep reads 0 as not yet at rest.
    state.rest(serial, placement.restLeft);
    startHoverWatcher(serial);
    startCountdown(serial);
}

void ToastNotifier::startHoverWatcher(ToastState::Serial serial)
{
    ToastWindow* toast = window;
    auto* watch = new QTimer(toast);
    watch->setInterval(ToastTimings::hoverPollMs);
    connect(watch, &QTimer::timeout, toast, [this, serial, watch, toast] {
        if (!state.isLive(serial)) {
            watch->stop();
            return;
        }
        const HoverStep step =
            hoverStep(toast->isUnderPointer(), state.restLeft(), QCursor::pos().x(), toast->x(), toast->width());
        toast->setArrowVisible(step.arrowVisible);
        // moveTo is counted from the resting place, not the current one, so repeated polls do not
        // add up: with a rest at 1572 a hovered toast stays at 1569.
        if (step.moveTo && *step.moveTo != toast->x())
            toast->move(*step.moveTo, toast->y());
    });
    watch->start();
}

void ToastNotifier::startCountdown(ToastState::Serial serial)
{
    // Begins at rest, so the slide-in is not counted; 5 seconds means five ticks, and 0 creates no
    // timer.
    auto countdown = std::make_shared<ToastCountdown>(content.seconds);
    if (!countdown->runs())
        return;
    ToastWindow* toast = window;
    auto* tick = new QTimer(toast);
    tick->setInterval(ToastTimings::countdownTickMs);
    connect(tick, &QTimer::timeout, toast, [this, serial, tick, countdown] {
        if (!state.isLive(serial)) {
            tick->stop();
            return;
        }
        if (countdown->tick()) {
            tick->stop();
            CloseToast();
        }
    });
    tick->start();
}

void ToastNotifier::onBodyPressed(ToastState::Serial serial)
{
    // During a close the serial still matches; CloseToast then returns early through beginClose.
    if (serial == state.serial() && content.closesOnBodyClick())
        CloseToast();
}

void ToastNotifier::onArrowClicked(ToastState::Serial serial)
{
    if (serial == state.serial())
        CloseToast();
}

void ToastNotifier::onDetailsClicked(ToastState::Serial serial)
{
    if (serial != state.serial())
        return;
    // Copied: the close below may run a local loop in which a new toast
    // replaces the content.
    const std::string target = content.detailTarget;
    const bool closeAfter = content.closesOnBodyClick();
    if (!target.empty())
        shell.open(target);
    if (closeAfter)
        CloseToast();
}

void ToastNotifier::wait(int ms)
{
    // Any event can run in here, clicks and ShowToast included, so callers must recheck members
    // afterwards.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tarno::notify
