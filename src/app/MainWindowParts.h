#pragma once
// The hotkeys, the game-mode overlays and the help buttons of the main
// window, and how they meet: what the window's build steps create, and what
// its buttons and timers are connected to once it stands. The program wires
// the window through this; so do the tests that drive the real window.
//
// UI thread only.

#include "audio/ClipPlayer.h"
#include "hotkeys/HotkeyController.h"
#include "notify/Toasts.h"
#include "platform/Shell.h"
#include "storage/Settings.h"

#include <functional>
#include <memory>

namespace tarno::cliplist {
class MainWindow;
struct MainWindowHooks;
}
namespace tarno::overlays {
class OverlayController;
}

namespace tarno::app {

class MainWindowParts {
public:
    struct Services {
        storage::Settings& settings;
        audio::ClipPlayer& player;
        notify::Toasts& toasts;
        platform::Shell& shell;
        hotkeys::HotkeyController::KeySourceFactory keySources = platform::makeSystemKeySource;
        std::function<std::unique_ptr<platform::SessionState>()> sessionState = platform::makeSystemSessionState;
        hotkeys::TalkKeyAccess talkKey = {};
    };

    explicit MainWindowParts(Services services);

    // The build steps that create the parts (the keyboard, before the clip
    // list loads) and the hotkey commands of the list menu.
    void addHooks(cliplist::MainWindowHooks& hooks);
    // Once the window is built: its top bar, help buttons and scroll timer.
    void connect(cliplist::MainWindow& window);

    // Null until the window has been built with these hooks.
    overlays::OverlayController* overlays() const;
    hotkeys::HotkeyController* hotkeys() const;

private:
    struct Built;
    Services services;
    // Shared with the hooks, which the window keeps.
    std::shared_ptr<Built> built;
};

} // namespace tarno::app
