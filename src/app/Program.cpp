#include "app/Program.h"

#include "app/StartWindow.h"
#include "mic/MicController.h"
#include "audio/OutputControlsBinding.h"
#include "cliplist/MainWindow.h"
#include "help/FaqWindow.h"
#include "help/HelpLinks.h"
#include "hotkeys/GameModeMenu.h"
#include "hotkeys/HotkeyController.h"
#include "overlays/OverlayController.h"
#include "platform/qt/SystemPaths.h"
#include "web/RecommendAddress.h"
#include "web/RecommendLauncher.h"
#include "tarno/BuildSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace tarno::app {

Program::Program()
    : layout(platform::systemPaths()), settings(layout.settingsFile()), processes(platform::makeSystemProcessTable()),
      instances(platform::makeAudioInstances()), outputPlayer(*instances.clips, *instances.dual),
      passthroughPlayer(*instances.passthrough, *instances.clips), systemSound(*instances.system),
      toasts(shell, [this](const std::string& wav) { systemSound.play(wav); }),
      capture(platform::createCaptureService()),
      mic(*capture, {[this](const std::string& image) { passthroughPlayer.playImage(image); },
                     [this] { passthroughPlayer.stop(); },
                     [this](const std::string& image) { systemSound.play(image); }})
{
}

Program::~Program() = default;

bool Program::start()
{
    SelfCheckWindow::Services selfCheck;
    selfCheck.outputDeviceNames = [this] { return platform::outputDeviceNames(*instances.clips); };
    auto* startWindow = new StartWindow(layout, *processes, [this] { runMainWindow(); }, {}, std::move(selfCheck));
    if (startWindow->start())
        return true;
    delete startWindow;
    return false;
}

void Program::runMainWindow()
{
    cliplist::MainWindowServices services{layout, settings, outputPlayer, toasts, shell};
    auto& hooks = services.hooks;

    // The window's parts from the other subsystems, created during its
    // construction in the order it runs the hooks; all are its children.
    struct Parts {
        overlays::OverlayController* overlays = nullptr;
        hotkeys::HotkeyController* hotkeys = nullptr;
        audio::MicController* mic = nullptr;
    };
    auto parts = std::make_shared<Parts>();

    hooks.armKeyboard = [this, parts](cliplist::MainWindow& w) {
        parts->overlays = new overlays::OverlayController(&w, settings, toasts, [&w] { return w.clipList().rows(); });
        hotkeys::ClipListAccess clips{
            [&w]() -> const std::vector<cliplist::ClipEntry>& { return w.clipList().rows(); },
            [&w] { return w.clipList().selection(); },
            [&w](std::vector<cliplist::ClipEntry> rows) {
                w.clipList().replaceRows(std::move(rows));
                w.clipList().SaveClipList();
            },
            [&w] { w.clipList().setSelection(-1); },
            [&w](const std::string& name) { w.clipList().setNowPlayingText(name); },
            [&w](bool on) {
                if (QWidget* spinner = w.findChild<QWidget*>(QStringLiteral("图片框加载")))
                    spinner->setVisible(on);
            },
        };
        overlays::OverlayController* o = parts->overlays;
        hotkeys::OverlayAccess overlayAccess{
            [o](int kind) { return o->isOverlayShown(kind); },
            [o] { o->toggleScreenList(); },
            [o] { o->toggleCrosshair(); },
            [o](int colour) { o->applyListColour(colour); },
            [o](int colour) { o->applyCrosshairColour(colour); },
        };
        // Arms the keyboard and loads the function hotkeys, before the list loads.
        parts->hotkeys = new hotkeys::HotkeyController(&w, std::move(clips), outputPlayer, toasts, settings,
                                                       std::move(overlayAccess));
        hotkeys::GameModeMenu* menu = parts->hotkeys->gameModeMenu();
        o->attachMenuItems(menu->screenListItem(), menu->crosshairItem());
    };
    hooks.setHotkey = [parts](cliplist::MainWindow&) { parts->hotkeys->setHotkeyForSelection(); };
    hooks.hotkeysFirst = [parts](cliplist::MainWindow&) { parts->hotkeys->hotkeysFirst(); };
    hooks.deleteHotkey = [parts](cliplist::MainWindow&) { parts->hotkeys->removeSelectedHotkey(); };
    hooks.deleteAllHotkeys = [parts](cliplist::MainWindow&) { parts->hotkeys->removeAllHotkeys(); };

    hooks.armRecommendWindow = [this](cliplist::MainWindow& w) {
        (new web::RecommendLauncher(&w, shell, web::recommendAddress(settings)))->arm();
    };
    hooks.initialiseOutput = [this](cliplist::MainWindow& w) {
        audio::bindOutputControls(outputPlayer, settings, &w);
        // Shown after the play call has returned: a toast may wait for the
        // one before it to close, which must not happen inside play().
        outputPlayer.onUnplayable([this, window = QPointer<QWidget>(&w)](const std::string& message) {
            QTimer::singleShot(0, window, [this, message] {
                toasts.ShowToast("Tarno通知：", message, std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1, 0, 0);
            });
        });
    };
    hooks.initialisePassthrough = [this, parts](cliplist::MainWindow& w) {
        passthroughPlayer.initialise();
        parts->mic = new audio::MicController(&w, mic, settings,
                                              w.findChild<QAbstractButton*>(QStringLiteral("图形按钮回放")));
    };
    hooks.stopCapture = [this] { mic.stopCapture(); };
    // The self-check is still on the stack below the main window, so it is
    // hidden rather than destroyed; it goes when the main window's life ends.
    hooks.closeSelfCheck = [](cliplist::MainWindow&) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("SelfCheckWindow"))
                w->hide();
    };

    QPointer<cliplist::MainWindow> window = new cliplist::MainWindow(services);
    wireMainWindow(*window);
    // 时钟4 scrolls the on-screen list; it only has work while that is open,
    // and an idle Tarno should not wake twenty times a second for nothing.
    QTimer* scrollTimer = window->findChild<QTimer*>(QStringLiteral("时钟4"));
    QObject::connect(scrollTimer, &QTimer::timeout, window,
                     [parts] { parts->overlays->scrollTick(parts->hotkeys->scrollRequest()); });
    scrollTimer->stop();
    QObject::connect(parts->overlays, &overlays::OverlayController::screenListTickChanged, scrollTimer,
                     [scrollTimer](bool open) { open ? scrollTimer->start() : scrollTimer->stop(); });
    QObject::connect(window->findChild<QAbstractButton*>(QStringLiteral("超级按钮6")), &QAbstractButton::clicked,
                     window, [parts] { parts->hotkeys->toggleSettingsPanel(); });
    QObject::connect(window->findChild<QAbstractButton*>(QStringLiteral("超级按钮7")), &QAbstractButton::clicked,
                     window, [parts] { parts->hotkeys->popUpGameModeMenu(); });
    QObject::connect(window->findChild<QAbstractButton*>(QStringLiteral("超级按钮8")), &QAbstractButton::clicked,
                     window, [parts] { parts->mic->openWizard(); });

    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    if (window)
        loop.exec();
}

void Program::wireMainWindow(cliplist::MainWindow& window)
{
    QObject::connect(window.findChild<QAbstractButton*>(QStringLiteral("超级按钮9")), &QAbstractButton::clicked,
                     &window, [this] { help::openVoicePackPage(shell); });
    QObject::connect(window.findChild<QAbstractButton*>(QStringLiteral("超级按钮5")), &QAbstractButton::clicked,
                     &window, [this, &window] { help::showFaqWindow(&window, shell); });
}

} // namespace tarno::app
