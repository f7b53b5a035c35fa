/*
 * Fills the main window's hooks with closures that create the overlay and hotkey controllers, and
 * later connects the window's buttons and scroll timer to them. Both stages and the accessors meet
 * in one shared Built record, which armKeyboard fills and the others read. So addHooks comes
 * first, the window runs armKeyboard while it is built, and connect follows.
 */
#include "app/MainWindowParts.h"

#include "cliplist/MainWindow.h"
#include "help/FaqWindow.h"
#include "help/HelpLinks.h"
#include "hotkeys/GameModeMenu.h"
#include "overlays/OverlayController.h"

#include <QAbstractButton>
#include <QTimer>

namespace tarno::app {

// Plain pointers that own nothing. They are not reset when the window goes, so use them only while
// it lives.
struct MainWindowParts::Built {
    overlays::OverlayController* overlays = nullptr;
    hotkeys::HotkeyController* hotkeys = nullptr;
};

MainWindowParts::MainWindowParts(Services services) : services(std::move(services)), built(std::make_shared<Built>()) {}

overlays::OverlayController* MainWindowParts::overlays() const { return built->overlays; }
hotkeys::HotkeyController* MainWindowParts::hotkeys() const { return built->hotkeys; }

void MainWindowParts::addHooks(cliplist::MainWindowHooks& hooks)
{
    // Captures a copy of Services and a share of Built, not `this`. The copied references still
    // need the settings, player and toasts to outlive the window.
    hooks.armKeyboard = [s = services, parts = built](cliplist::MainWindow& w) {
        // A child of the window, so it and its overlays go with the window.
        auto* o = new overlays::OverlayController(&w, s.settings, s.toasts, [&w] { return w.clipList().rows(); }, &w);
        parts->overlays = o;
        // Named, not by position: two pieces of the same type swapped would
        // still compile.
        hotkeys::ClipListAccess clips{
            .rows = [&w]() -> const std::vector<cliplist::ClipEntry>& { return w.clipList().rows(); },
            .selection = [&w] { return w.clipList().selection(); },
            .replaceRows =
                [&w](std::vector<cliplist::ClipEntry> rows) {
                    w.clipList().replaceRows(std::move(rows));
                    w.clipList().SaveClipList();
                },
            .clearSelection = [&w] { w.clipList().setSelection(-1); },
            .setNowPlaying = [&w](const std::string& name) { w.clipList().setNowPlayingText(name); },
            .showLoading =
                [&w](bool on) {
                    // Looked up on each call; without such a widget the call does nothing.
                    if (QWidget* spinner = w.findChild<QWidget*>(QStringLiteral("图片框加载")))
                        spinner->setVisible(on);
                },
        };
        // These closures hold `o`, so the overlay controller must be created before the hotkey
        // controller that receives them.
        hotkeys::OverlayAccess overlayAccess{
            .isOverlayShown = [o](int kind) { return o->isOverlayShown(kind); },
            .flipScreenList = [o] { o->toggleScreenList(); },
            .flipCrosshair = [o] { o->toggleCrosshair(); },
            .setScreenListColour = [o](int colour) { o->applyListColour(colour); },
            .setCrosshairColour = [o](int colour) { o->applyCrosshairColour(colour); },
        };
        // Arms the keyboard and loads the function hotkeys, before the list loads.
        parts->hotkeys = new hotkeys::HotkeyController(&w, std::move(clips), s.player, s.toasts, s.settings,
                                                       std::move(overlayAccess), s.keySources,
                                                       s.sessionState ? s.sessionState() : nullptr, s.talkKey);
        // The link runs both ways: the hotkeys reach the overlays through overlayAccess, and the
        // overlays get two items of the hotkeys' menu. Hence this step waits until both
        // controllers exist.
        hotkeys::GameModeMenu* menu = parts->hotkeys->gameModeMenu();
        o->attachMenuItems(menu->screenListItem(), menu->crosshairItem());
    };
    // This and the next three read parts->hotkeys when they are called. The pointer is still null
    // while the hooks are being set, so capturing its value here would keep the null.
    hooks.setHotkey = [parts = built](cliplist::MainWindow&) { parts->hotkeys->setHotkeyForSelection(); };
    hooks.hotkeysFirst = [parts = built](cliplist::MainWindow&) { parts->hotkeys->hotkeysFirst(); };
    hooks.deleteHotkey = [parts = built](cliplist::MainWindow&) { parts->hotkeys->removeSelectedHotkey(); };
    hooks.deleteAllHotkeys = [parts = built](cliplist::MainWindow&) { parts->hotkeys->removeAllHotkeys(); };
}

// Uses the controllers and the scroll timer without a null check: armKeyboard must have run and
// the window must already hold 时钟4.
void MainWindowParts::connect(cliplist::MainWindow& window)
{
    const auto button = [&window](const char* name) {
        return window.findChild<QAbstractButton*>(QString::fromUtf8(name));
    };
    auto parts = built;
    // 时钟4 scrolls the on-screen list; it only has work while that is open,
    // and an idle Tarno should not wake twenty times a second for nothing.
    QTimer* scrollTimer = window.findChild<QTimer*>(QStringLiteral("时钟4"));
    QObject::connect(scrollTimer, &QTimer::timeout, &window,
                     [parts] { parts->overlays->scrollTick(parts->hotkeys->scrollRequest()); });
    // Covers a timer that the window's build left running; after this, screenListTickChanged
    // starts and stops it.
    scrollTimer->stop();
    QObject::connect(parts->overlays, &overlays::OverlayController::screenListTickChanged, scrollTimer,
                     [scrollTimer](bool open) { open ? scrollTimer->start() : scrollTimer->stop(); });
    QObject::connect(button("超级按钮6"), &QAbstractButton::clicked, &window,
                     [parts] { parts->hotkeys->toggleSettingsPanel(); });
    QObject::connect(button("超级按钮7"), &QAbstractButton::clicked, &window,
                     [parts] { parts->hotkeys->popUpGameModeMenu(); });
    // The capture binds to the shell itself, not to the `services` member, so the button does not
    // depend on this MainWindowParts staying alive.
    QObject::connect(button("超级按钮9"), &QAbstractButton::clicked, &window,
                     [&shell = services.shell] { help::openVoicePackPage(shell); });
    QObject::connect(button("超级按钮5"), &QAbstractButton::clicked, &window,
                     [&shell = services.shell, &window] { help::showFaqWindow(&window, shell); });
}

} // namespace tarno::app
