#pragma once
// Everything hotkeys add to the main window, in one object the window
// creates: the keyboard device and its dispatch, the hotkey switch, the
// settings panel, the "游戏模式" menu, the hotkey dialog and the hotkey
// commands of the clip list's menu. Create it before the clip list is loaded:
// it loads the function hotkeys when constructed. UI thread only.

#include "audio/ClipPlayer.h"
#include "cliplist/ClipEntry.h"
#include "hotkeys/FunctionHotkeys.h"
#include "hotkeys/HotkeyDispatch.h"
#include "notify/Toasts.h"
#include "platform/KeySource.h"
#include "platform/SessionState.h"
#include "storage/Settings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QWidget;

namespace tarno::hotkeys {

class GameModeMenu;
class HotkeyWindow;
class KeyboardPoller;
class SettingsPanel;

// What hotkeys need of the clip list.
struct ClipListAccess {
    // The rows in list order.
    std::function<const std::vector<cliplist::ClipEntry>&()> rows;
    // Selected row, -1 for none.
    std::function<int()> selection;
    // Puts these rows into the list (keeping the selection) and saves the
    // list file.
    std::function<void(std::vector<cliplist::ClipEntry>)> replaceRows;
    std::function<void()> clearSelection;
    // The now-playing text.
    std::function<void(const std::string&)> setNowPlaying;
    // Shows or hides the loading picture; may be empty.
    std::function<void(bool)> showLoading;
};

// The overlays' side; every member may be empty (then nothing is shown).
struct OverlayAccess {
    std::function<bool(int kind)> isOverlayShown;
    std::function<void()> flipScreenList;
    std::function<void()> flipCrosshair;
    std::function<void(int colour)> setScreenListColour;
    std::function<void(int colour)> setCrosshairColour;
};

// Push-to-talk's side; every member may be empty (then there is none).
struct TalkKeyAccess {
    // Hold this key while clips play; 0: off.
    std::function<void(int keyCode)> setKey;
    // The key Tarno holds down right now, 0 for none: hotkeys never see it.
    std::function<int()> heldKey;
};

class HotkeyController : public QObject, private HotkeyEffects {
    Q_OBJECT
public:
    using KeySourceFactory = std::function<std::unique_ptr<platform::KeySource>()>;

    // Hotkeys and key capture pause while `session` says it is locked or not
    // in front.
    HotkeyController(QWidget* mainWindow, ClipListAccess clipList, audio::ClipPlayer& player,
                     notify::Toasts& toasts, storage::Settings& settings, OverlayAccess overlays = {},
                     KeySourceFactory makeKeySource = platform::makeSystemKeySource,
                     std::unique_ptr<platform::SessionState> session = platform::makeSystemSessionState(),
                     TalkKeyAccess talkKey = {});
    ~HotkeyController() override;

    // Children of the main window, placed where the window shows them.
    SettingsPanel* settingsPanel() const { return panel; }
    QAbstractButton* hotkeySwitch() const { return switchButton; }
    GameModeMenu* gameModeMenu() const { return menu; }
    KeyboardPoller* keyboard() const { return poller; }
    // The hotkey dialog while it is open, else null.
    HotkeyWindow* openHotkeyWindow() const;

    // "设置", "关闭设置窗口" and "配色设置".
    void toggleSettingsPanel();
    // "游戏模式": the menu at the mouse pointer.
    void popUpGameModeMenu();

    // Clip list menu commands; each saves the list.
    void setHotkeyForSelection(); // "设置快捷键": opens the dialog (window-modal), returns at once
    void removeSelectedHotkey();  // "删除快捷键"
    void removeAllHotkeys();      // "删除所有快捷键"
    void hotkeysFirst();          // "快捷键靠前"

    // Plays a row exactly as its hotkey does (for the remote control).
    void playRow(const cliplist::ClipEntry& row) { playClip(row); }

    bool isOverlayShown(int kind) override;
    int scrollRequest() const { return state.scrollRequest; }
    KeyCode lastMainKey() const { return state.lastMainKey; }
    const HotkeyDispatch& dispatch() const { return state; }

private:
    bool hotkeysOn() override;
    void stopPlayback() override;
    void flipScreenList() override;
    void flipCrosshair() override;
    const std::vector<cliplist::ClipEntry>& clipRows() override;
    void playClip(const cliplist::ClipEntry& row) override;
    bool typingText() override;

    // Without a keyboard no hotkey can work, whatever the session.
    void tellNoKeyboard();
    void followSession();
    void loadFunctionHotkeys();
    void showColoursInUse();
    void saveFunctionHotkey(FunctionHotkey function);
    void saveColour(int kind, int colour);
    void setActive(FunctionHotkey function, HotkeyCode value);
    void saveTalkKey();
    void setInstantHotkeys(bool on);
    // The system's key source, with Tarno's own talk key hidden.
    std::unique_ptr<platform::KeySource> makeMaskedKeySource();

    QWidget* mainWindow;
    ClipListAccess clipList;
    audio::ClipPlayer& player;
    notify::Toasts& toasts;
    storage::Settings& settings;
    OverlayAccess overlays;
    KeySourceFactory makeKeySource;
    std::unique_ptr<platform::SessionState> session;
    TalkKeyAccess talkKey;
    HotkeyDispatch state{*this};
    KeyboardPoller* poller;
    SettingsPanel* panel;
    QAbstractButton* switchButton;
    GameModeMenu* menu;
    QPointer<HotkeyWindow> dialog;
};

} // namespace tarno::hotkeys
