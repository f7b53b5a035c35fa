/*
 * Builds the audio, microphone, toast and settings objects and lends them to the main window
 * through references and callbacks. start() puts up the start window and hands it runMainWindow()
 * as a callback. That function fills the hooks, constructs the window with them, connects its
 * widgets and the remote control, and then runs a nested event loop until the window is destroyed.
 * Hooks must be filled before the window is constructed, and its widgets can be looked up only
 * afterwards. Audio server news and the notices of unplayable clips are queued to the event loop
 * instead of being handled on the spot.
 */
#include "app/Program.h"

#include "app/ClipLoudnessHooks.h"
#include "app/MainWindowParts.h"
#include "app/RemoteControlHost.h"
#include "app/StartWindow.h"
#include "app/TalkKeyHolder.h"
#include "app/TrimClock.h"
#include "app/VirtualDeviceOptions.h"
#include "mic/MicController.h"
#include "audio/OutputControlsBinding.h"
#include "cliplist/MainWindow.h"
#include "platform/MemoryTrim.h"
#include "platform/qt/SystemPaths.h"
#include "web/RecommendAddress.h"
#include "web/RecommendLauncher.h"
#include "tarno/BuildSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace tarno::app {

// Members are initialised in the order the header declares them, whatever the order written here.
// `loudness` reads `layout` and `settings`, and the players take references into `instances`, so
// moving a declaration can make one of them use an object that does not exist yet.
Program::Program()
    : layout(platform::systemPaths()), settings(layout.settingsFile()), processes(platform::makeSystemProcessTable()),
      loudness(layout.musicFolder() + audio::LoudnessCacheName, audio::readLoudnessChoice(settings), postToUiThread()),
      instances(platform::makeAudioInstances()), outputPlayer(*instances.clips, *instances.dual),
      passthroughPlayer(*instances.passthrough, *instances.clips), systemSound(*instances.system),
      toasts(shell, [this](const std::string& wav) { systemSound.play(wav); }),
      capture(platform::createCaptureService()),
      mic(*capture, {[this](const std::string& image) { return passthroughPlayer.playImage(image); },
                     [this] { passthroughPlayer.stop(); },
                     [this](const std::string& image) { systemSound.play(image); },
                     [this] { return passthroughPlayer.outputRate(); }}),
      deviceGuard({.outputDeviceNames = [this] { return platform::outputDeviceNames(*instances.clips); },
                   .startInstaller = startVirtualDeviceInstaller,
                   .tell = [this](const std::string& text, bool offers) { showDeviceNotice(text, offers); }})
{
    outputPlayer.setAdjuster([this](const std::string& path) { return loudness.adjustment(path); });
    // The clip instance's news arrives on a thread of its own; the toasts
    // object carries it to the UI thread (and drops it once it is gone).
    instances.clips->onServerChange([this](platform::ServerChange change) {
        if (change == platform::ServerChange::Back)
            QMetaObject::invokeMethod(&toasts, [this] { deviceGuard.serverBack(); }, Qt::QueuedConnection);
    });
    // Set up but not started: startReinstall() starts the timer, and the first poll() that returns
    // false stops it.
    installPoll.setInterval(VirtualDeviceGuard::PollMs);
    QObject::connect(&installPoll, &QTimer::timeout, [this] {
        if (!deviceGuard.poll())
            installPoll.stop();
    });
}

Program::~Program()
{
    // Must come before the members are destroyed. `instances` is declared early and so goes late;
    // with the callback still set, its thread could call in after `toasts` and `deviceGuard` are
    // gone.
    instances.clips->onServerChange({});
}

void Program::showDeviceNotice(const std::string& text, bool offersInstall)
{
    const int shown = toasts.ShowToast("Tarno通知：", text, std::string("Tarno - ") + build::SiteAddress,
                                       offersInstall ? 15 : 5, "", 1, 3, 1, offersInstall ? 1 : 0, 0);
    // A zero from ShowToast, or a notice without an offer, ends here, so no click is tied to an
    // install.
    if (!shown || !offersInstall)
        return;
    if (notify::ToastWindow* w = toasts.toastWindow())
        // After the click's own handling, which closes the toast.
        QObject::connect(w, &notify::ToastWindow::bodyPressed, &toasts,
                         [this] { QTimer::singleShot(0, &toasts, [this] { startReinstall(); }); });
}

void Program::startReinstall()
{
    // reinstall() is asked on every call, but a running timer is left alone, because
    // QTimer::start() would begin its interval anew.
    if (deviceGuard.reinstall() && !installPoll.isActive())
        installPoll.start();
}

bool Program::start()
{
    SelfCheckWindow::Services selfCheck;
    selfCheck.outputDeviceNames = [this] { return platform::outputDeviceNames(*instances.clips); };
    auto* startWindow = new StartWindow(layout, *processes, [this] { runMainWindow(); }, {}, std::move(selfCheck));
    // On success the start window has to outlive this call, since it holds the callback that opens
    // the main window. It is deleted here only when it declines to start.
    if (startWindow->start())
        return true;
    delete startWindow;
    return false;
}

// Blocks until the window has been destroyed. The remote-control closures below capture the local
// `parts` by reference and depend on that.
void Program::runMainWindow()
{
    cliplist::MainWindowServices services{layout, settings, outputPlayer, toasts, shell};
    // A reference into `services`, so whatever is filled in here reaches the window through its
    // constructor.
    auto& hooks = services.hooks;

    // The setKey and heldKey closures below dereference this pointer unchecked, so it must be set
    // before the window is built and kept until the window is gone.
    talkKey = std::make_unique<TalkKeyHolder>(outputPlayer, settings, [this](const std::string& why) {
        // Later, not inside the settings panel's click or the window's build.
        QTimer::singleShot(0, [this, why] {
            toasts.ShowToast("Tarno提示", why, std::string("Tarno ") + build::SiteAddress, 8, "", 0, 3, 1, 1, 0);
        });
    });
    // Hotkeys, overlays and help buttons: created while the window is built.
    MainWindowParts parts({.settings = settings,
                           .player = outputPlayer,
                           .toasts = toasts,
                           .shell = shell,
                           .talkKey = {.setKey = [this](int code) { talkKey->setKey(code); },
                                       .heldKey = [this] { return talkKey->heldKey(); }}});
    parts.addHooks(hooks);
    addLoudnessHooks(hooks, loudness);

    hooks.armRecommendWindow = [this](cliplist::MainWindow& w) {
        (new web::RecommendLauncher(&w, shell, web::recommendAddress(settings)))->arm();
    };
    hooks.initialiseOutput = [this](cliplist::MainWindow& w) {
        audio::bindOutputControls(outputPlayer, settings, &w);
        // Shown after the play call has returned: a toast may wait for the
        // one before it to close, which must not happen inside play().
        outputPlayer.onUnplayable([this, window = QPointer<QWidget>(&w)](const std::string& message) {
            // Stored at once, unlike the toast, because the remote control's play closure reads it
            // as soon as playRow() returns.
            lastUnplayable = message;
            QTimer::singleShot(0, window, [this, message] {
                toasts.ShowToast("Tarno通知：", message, std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1, 0, 0);
            });
        });
    };
    hooks.initialisePassthrough = [this](cliplist::MainWindow& w) {
        passthroughPlayer.initialise();
        // No pointer is kept: the controller is found again below as a child of the window.
        auto* controller =
            new mic::MicController(&w, mic, settings, w.findChild<QAbstractButton*>(QStringLiteral("图形按钮回放")));
        controller->setToasts(&toasts);
    };
    hooks.stopCapture = [this] { mic.stopCapture(); };
    // The self-check is still on the stack below the main window, so it is
    // hidden rather than destroyed; it goes when the main window's life ends.
    hooks.closeSelfCheck = [](cliplist::MainWindow&) {
        // The self-check window is found by its object name, as nothing here holds a pointer to
        // it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("SelfCheckWindow"))
                w->hide();
    };

    // The QPointer becomes null when the window is destroyed; the play listener and the test
    // before loop.exec() rely on that.
    QPointer<cliplist::MainWindow> window = new cliplist::MainWindow(services);
    parts.connect(*window);
    connectSoundSettings(*parts.hotkeys()->settingsPanel(), loudness, settings);
    // Present only if the initialisePassthrough hook ran during the window's construction. The
    // connections below use it without a null check.
    auto* micController = window->findChild<mic::MicController*>();
    // 时钟1 and 时钟3 follow playback and capture, so nothing wakes an idle Tarno.
    auto wakeTrim = armTrimClock(window->findChild<QTimer*>(QStringLiteral("时钟3")),
                                 {[this] { return outputPlayer.isPlaying(); }, [this] { return mic.captureState() != 0; },
                                  platform::trimWorkingSet});
    // The player outlives the window and may still report while the window is going, hence the
    // test inside.
    outputPlayer.setPlayListener([window, wakeTrim] {
        if (window)
            window->followPlayback();
        wakeTrim();
    });
    QObject::connect(micController, &mic::MicController::captureStarting, window, wakeTrim);
    if (auto* live = window->findChild<QCheckBox*>(QStringLiteral("复选框实时直通"))) {
        // Set before `toggled` is connected, so that showing the stored mode neither writes it
        // back nor calls modeChanged().
        live->setChecked(mic::passthroughMode(settings) == mic::PassthroughMode::Live);
        QObject::connect(live, &QCheckBox::toggled, micController, [this, micController](bool on) {
            // Written before modeChanged(), so that reading the mode from the settings during that
            // call gives the new one.
            settings.setText(storage::keys::PassthroughMode, on ? mic::LiveModeText : mic::ChunkedModeText);
            micController->modeChanged();
        });
    }
    QObject::connect(window->findChild<QAbstractButton*>(QStringLiteral("超级按钮8")), &QAbstractButton::clicked,
                     micController, &mic::MicController::openWizard);
    // The closures hold the plain window pointer or `parts`, so they may be called only while the
    // window lives.
    attachRemoteControl(window, {.rows = [w = window.data()]() -> const std::vector<cliplist::ClipEntry>& {
                                     return w->clipList().rows();
                                 },
                                 .play =
                                     [this, &parts](const cliplist::ClipEntry& row) {
                                         // The player says so from inside play().
                                         lastUnplayable.clear();
                                         parts.hotkeys()->playRow(row);
                                         // Takes the message and leaves the member empty in one
                                         // step. If the player reports "x" during playRow(),
                                         // onUnplayable has stored "x" by now and the caller gets
                                         // "x"; if it reports nothing, the clear() above makes the
                                         // answer an empty string.
                                         return std::exchange(lastUnplayable, {});
                                     },
                                 .stop = [this] { outputPlayer.stop(); },
                                 .setHotkeys = [&parts](bool on) { parts.hotkeys()->hotkeySwitch()->setChecked(on); },
                                 .add = [w = window.data()](const std::vector<std::string>& paths, auto line, auto done) {
                                     // Opened with Tarno from a file manager: show the import.
                                     w->showNormal();
                                     w->raise();
                                     w->activateWindow();
                                     w->importRunner().start({cliplist::ImportKind::Add, paths}, std::move(line),
                                                             [done = std::move(done)](const cliplist::ImportResult& r) {
                                                                 // One result for the whole batch of paths, not one
                                                                 // for each.
                                                                 done(r.everyPathGaveAClip);
                                                             });
                                 },
                                 .show =
                                     [w = window.data()] {
                                         w->showNormal();
                                         w->raise();
                                         w->activateWindow();
                                     }});

    QEventLoop loop;
    // Connected before show(). It is the window's destruction that quits the loop, so merely
    // hiding it does not.
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    // The window may already be destroyed when show() returns. Its quit() would then have come
    // before exec() and had no effect, and the loop would wait for a signal that cannot come
    // again.
    if (window)
        loop.exec();
    // The player lives on after this function, so it must not keep a listener made for this
    // window.
    outputPlayer.setPlayListener({});
    // Lets go of the talk key if a clip still holds it.
    talkKey.reset();
}

} // namespace tarno::app
