/*
 * Connects the keyboard poller, the dispatcher, the settings panel and the hotkey dialog with the
 * clip list, the overlays and the player. Key events go from the poller into the dispatcher, which
 * calls back through the HotkeyEffects overrides to play, stop or flip. Saving in the panel writes
 * the settings and updates the dispatcher or the talk key at once, so no restart is needed. The
 * list commands change a copy of the rows and hand it back through replaceRows. The session state
 * pauses the main poller and an open dialog's poller alike.
 */
#include "hotkeys/HotkeyController.h"

#include "hotkeys/CaptureEdit.h"
#include "hotkeys/ColourPicker.h"
#include "hotkeys/GameModeMenu.h"
#include "hotkeys/HotkeyCommands.h"
#include "cliplist/SwitchButton.h"
#include "hotkeys/HotkeyWindow.h"
#include "hotkeys/KeyboardPoller.h"
#include "hotkeys/OwnKeyMask.h"
#include "hotkeys/SettingsPanel.h"
#include "overlays/OverlayColour.h"

#include "tarno/BuildSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QWidget>

namespace tarno::hotkeys {

namespace {
// Places in the main window's client area.
constexpr QPoint settingsPanelPlace{120, 240};
constexpr QRect hotkeySwitchPlace{500, 653, 48, 20};
} // namespace

HotkeyController::HotkeyController(QWidget* window, ClipListAccess clips, audio::ClipPlayer& clipPlayer,
                                   notify::Toasts& toastSink, storage::Settings& settingsFile,
                                   OverlayAccess overlayAccess, KeySourceFactory keySources,
                                   std::unique_ptr<platform::SessionState> sessionState, TalkKeyAccess talk)
    : QObject(window), mainWindow(window), clipList(std::move(clips)), player(clipPlayer), toasts(toastSink),
      settings(settingsFile), overlays(std::move(overlayAccess)), makeKeySource(std::move(keySources)),
      session(sessionState ? std::move(sessionState) : platform::makeFixedSessionState()), talkKey(std::move(talk))
{
    // The poller has to exist before followSession runs, which uses it without a null check.
    poller = new KeyboardPoller(mainWindow, makeMaskedKeySource());
    session->onChange([this] { followSession(); });
    // Applies the state the session has right now; the callback above would only act once a change
    // is reported.
    followSession();
    connect(poller, &KeyboardPoller::keyEvent, this, [this](const KeyEvent& e) { state.onKeyEvent(e); });
    // The main window is made once per run, so each is said at most once per run.
    // With no keyboard at all, where keys would come from is beside the point.
    if (!poller->reading())
        tellNoKeyboard();
    else if (poller->keySource().seesOnlyX11Windows())
        toasts.ShowToast("Tarno提示", "快捷键只在X11窗口处于前台时有效。要在所有窗口使用，请把用户加入input组后重新登录。",
                         std::string("Tarno ") + build::SiteAddress, 10, "", 0, 3, 1, 1, 0);
    connect(poller, &KeyboardPoller::readingStopped, this, &HotkeyController::tellNoKeyboard);

    // The main window draws the switch at its place; a window without one
    // (a test's) gets one here.
    switchButton = mainWindow->findChild<QAbstractButton*>(QStringLiteral("图形按钮快捷开关"));
    if (!switchButton) {
        switchButton = new cliplist::SwitchButton(true, mainWindow);
        switchButton->setObjectName(QStringLiteral("图形按钮快捷开关"));
        switchButton->setGeometry(hotkeySwitchPlace);
    }

    panel = new SettingsPanel(mainWindow);
    panel->move(settingsPanelPlace);
    panel->hide();
    // Passed as a getter, so each call reads the last key at that moment and not the one known
    // during construction.
    panel->setLastKeySource([this] { return state.lastMainKey; });
    connect(panel, &SettingsPanel::saveClicked, this, &HotkeyController::saveFunctionHotkey);
    connect(panel, &SettingsPanel::saveColourClicked, this, &HotkeyController::saveColour);
    connect(panel, &SettingsPanel::closeClicked, this, &HotkeyController::toggleSettingsPanel);
    connect(panel, &SettingsPanel::saveTalkKeyClicked, this, &HotkeyController::saveTalkKey);
    connect(panel, &SettingsPanel::instantHotkeysToggled, this, &HotkeyController::setInstantHotkeys);

    menu = new GameModeMenu(mainWindow);
    connect(menu->colourSettingsItem(), &QAction::triggered, this, &HotkeyController::toggleSettingsPanel);

    // Needs the panel to exist, since every loaded hotkey goes into its box as well as into the
    // dispatcher.
    loadFunctionHotkeys();
    showColoursInUse();

    const CaptureBox storedTalkKey = loadTalkKey(settings);
    panel->setTalkKeyBox(storedTalkKey);
    // An empty or non-numeric code parses to 0, which means push-to-talk is off.
    if (talkKey.setKey)
        talkKey.setKey(storage::textToInt(storedTalkKey.codeText));
    // Any stored number but 0 counts as on. The dispatcher's flag is set before the check box, so
    // a toggle signal from the box would only repeat the same choice.
    state.instantHotkeys = settings.number(storage::keys::InstantHotkeys) != 0;
    panel->instantHotkeysBox()->setChecked(state.instantHotkeys);
}

// Called once for the main poller and again for every dialog, so each has a source of its own.
// Both need the mask: without it, the talk key that Tarno itself holds down could trigger a clip
// or end up in a capture box.
std::unique_ptr<platform::KeySource> HotkeyController::makeMaskedKeySource()
{
    auto source = makeKeySource();
    if (!talkKey.heldKey)
        return source;
    return std::make_unique<OwnKeyMask>(std::move(source), talkKey.heldKey);
}

void HotkeyController::saveTalkKey()
{
    // The namespace has to be spelled out, because the member of the same name hides the free
    // function.
    const int code = hotkeys::saveTalkKey(settings, panel->talkKeyBox());
    if (talkKey.setKey)
        talkKey.setKey(code);
}

void HotkeyController::setInstantHotkeys(bool on)
{
    // The dispatcher reads this flag on every key event, so the change counts from the next one.
    state.instantHotkeys = on;
    settings.setNumber(storage::keys::InstantHotkeys, on ? 1 : 0);
}

HotkeyController::~HotkeyController() = default;

// Reaches only the pollers that exist now; a dialog opened later gets its pause state in
// setHotkeyForSelection.
void HotkeyController::followSession()
{
    const bool paused = !session->inFront();
    poller->setPaused(paused);
    if (dialog)
        dialog->keyboard()->setPaused(paused);
}

void HotkeyController::tellNoKeyboard()
{
    toasts.ShowToast("Tarno提示", "读不到键盘，快捷键不可用。", std::string("Tarno ") + build::SiteAddress, 10, "", 0, 3, 1,
                     1, 0);
}

// The QPointer turns null by itself when Qt deletes the closed dialog, so nothing has to reset it.
HotkeyWindow* HotkeyController::openHotkeyWindow() const
{
    return dialog.data();
}

void HotkeyController::loadFunctionHotkeys()
{
    for (const auto& loaded : hotkeys::loadFunctionHotkeys(settings)) {
        panel->setBox(loaded.function, loaded.box);
        setActive(loaded.function, loaded.value);
    }
}

void HotkeyController::showColoursInUse()
{
    // What the overlays draw with, so a save without picking keeps it.
    using namespace overlays;
    const auto ref = [](Rgb colour) { return int(colourRefFromRgb(colour)); };
    panel->listColourPicker()->setColour(
        ref(overlayColourInUse(settings.number(storage::keys::ListColour), ScreenListDefaultTextColour)));
    panel->crosshairColourPicker()->setColour(
        ref(overlayColourInUse(settings.number(storage::keys::CrosshairColour), CrosshairDefaultColour)));
}

void HotkeyController::setActive(FunctionHotkey function, HotkeyCode value)
{
    switch (function) {
    case FunctionHotkey::Stop: state.stopHotkey = value; break;
    case FunctionHotkey::List: state.listHotkey = value; break;
    case FunctionHotkey::Crosshair: state.crosshairHotkey = value; break;
    }
}

void HotkeyController::saveFunctionHotkey(FunctionHotkey function)
{
    setActive(function, hotkeys::saveFunctionHotkey(settings, function, panel->box(function)));
}

void HotkeyController::saveColour(int kind, int colour)
{
    // Every kind other than ScreenList is handled as the crosshair.
    const bool list = kind == overlay::ScreenList;
    settings.setNumber(list ? storage::keys::ListColour : storage::keys::CrosshairColour, colour);
    // The setting is already written here. With the list overlay closed, for example, kind 1
    // stores the colour and stops, as there is nothing on screen to recolour.
    if (!isOverlayShown(kind))
        return;
    // Both operands are lvalues of the same type, so this binds to the member itself and copies no
    // function.
    const auto& apply = list ? overlays.setScreenListColour : overlays.setCrosshairColour;
    if (apply)
        apply(colour);
}

void HotkeyController::toggleSettingsPanel()
{
    // isHidden, not isVisible: the flip must also work while the main window
    // itself is hidden in the tray.
    const bool show = panel->isHidden();
    panel->setVisible(show);
    // The panel shares its parent with the window's other widgets and could otherwise appear
    // beneath them.
    if (show)
        panel->raise();
}

void HotkeyController::popUpGameModeMenu()
{
    menu->popup(QCursor::pos());
}

void HotkeyController::setHotkeyForSelection()
{
    // The list menu offers this only with a row selected.
    if (dialog || clipList.selection() < 0)
        return;
    // The deduced return type drops the reference, so the dialog receives a copy taken when it
    // asks, and its edits stay away from the live list until commit.
    auto rows = [this] { return clipList.rows(); };
    auto commit = [this](std::vector<cliplist::ClipEntry> changed) { clipList.replaceRows(std::move(changed)); };
    dialog = new HotkeyWindow(mainWindow, clipList.selection(), rows, commit, toasts, makeMaskedKeySource());
    // The new poller has missed all earlier session changes, so it is brought in line by hand.
    dialog->keyboard()->setPaused(!session->inFront());
    // Deleting on close is also what clears `dialog` and lets the next call open a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void HotkeyController::removeSelectedHotkey()
{
    // `auto` makes a copy here. With no row selected, removeHotkey returns false and the list is
    // neither replaced nor saved.
    auto rows = clipList.rows();
    if (removeHotkey(rows, clipList.selection()))
        clipList.replaceRows(std::move(rows));
}

void HotkeyController::removeAllHotkeys()
{
    if (clipList.showLoading)
        clipList.showLoading(true);
    auto rows = clipList.rows();
    hotkeys::removeAllHotkeys(rows);
    clipList.replaceRows(std::move(rows));
    if (clipList.showLoading)
        clipList.showLoading(false);
}

void HotkeyController::hotkeysFirst()
{
    if (clipList.showLoading)
        clipList.showLoading(true);
    auto rows = clipList.rows();
    hotkeys::hotkeysFirst(rows);
    clipList.replaceRows(std::move(rows));
    // Has to follow replaceRows, which keeps the selection. If row 0 has no hotkey and row 1 has
    // one, they swap places, and a selection left on row 0 would mark the other clip.
    clipList.clearSelection();
    if (clipList.showLoading)
        clipList.showLoading(false);
}

bool HotkeyController::isOverlayShown(int kind)
{
    // Without the callback an overlay counts as not shown, so the dispatcher does not ask for a
    // flip either.
    return overlays.isOverlayShown ? overlays.isOverlayShown(kind) : false;
}

bool HotkeyController::hotkeysOn()
{
    return switchButton->isChecked();
}

void HotkeyController::stopPlayback()
{
    player.stop();
}

void HotkeyController::flipScreenList()
{
    if (overlays.flipScreenList)
        overlays.flipScreenList();
}

void HotkeyController::flipCrosshair()
{
    if (overlays.flipCrosshair)
        overlays.flipCrosshair();
}

const std::vector<cliplist::ClipEntry>& HotkeyController::clipRows()
{
    return clipList.rows();
}

bool HotkeyController::typingText()
{
    // A capture box is a line edit too, but the key it takes is the point.
    QWidget* focus = QApplication::focusWidget();
    // A field can keep the focus while its window is hidden in the tray; the visibility test lets
    // hotkeys go on working then.
    return focus && qobject_cast<QLineEdit*>(focus) && !qobject_cast<CaptureEdit*>(focus) && focus->isVisible();
}

void HotkeyController::playClip(const cliplist::ClipEntry& row)
{
    // The now-playing text is optional; the clip plays with or without it.
    if (clipList.setNowPlaying)
        clipList.setNowPlaying(row.name);
    player.play(row.path);
}

} // namespace tarno::hotkeys
