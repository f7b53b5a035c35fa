#pragma once
// The two game-mode overlays as the main window sees them: the "游戏模式"
// menu items "荧屏列表" and "屏幕准心" with their ticks, the list and
// crosshair hotkeys, Ctrl+Up/Down scrolling and colour saves. The main
// window owns one controller; the overlay windows are owned by the main
// window too and close with it.
//
// All calls on the UI thread.

#include "cliplist/ClipEntry.h"
#include "overlays/OverlaySwitch.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QWidget;

namespace tarno::notify {
class Toasts;
}
namespace tarno::storage {
class Settings;
}

namespace tarno::overlays {

class CrosshairWindow;
class ScreenListWindow;

class OverlayController : public QObject {
    Q_OBJECT
public:
    // The clip rows, read when "荧屏列表" is chosen (the list is a snapshot).
    using RowSource = std::function<std::vector<cliplist::ClipEntry>()>;

    // owner: the main window (may be null in tests).
    OverlayController(QWidget* owner, storage::Settings& settings, notify::Toasts& toasts, RowSource rows,
                      QObject* parent = nullptr);
    ~OverlayController() override;

    // Makes both items checkable, runs the choices on trigger and keeps
    // their ticks in step with the overlays.
    void attachMenuItems(QAction* screenListItem, QAction* crosshairItem);

    // "荧屏列表" / "屏幕准心" chosen.
    void screenListChosen();
    void crosshairChosen();

    // The list and crosshair hotkeys (on their Held event): flip shown and
    // hidden while the overlay is open and ticked, nothing otherwise.
    void toggleScreenList();
    void toggleCrosshair();

    // Kind 1: the list, kind 2: the crosshair; open and ticked, even when
    // hidden by its hotkey. Any other kind is false.
    bool isOverlayShown(int kind) const;

    // The main window's 50 ms timer (时钟4) passes scrollRequest here.
    void scrollTick(int scrollRequest);

    // After a colour save (the caller stores it): applied at once, black
    // included, while the overlay is shown; otherwise the next opening reads
    // the stored colour.
    void applyListColour(int colourRef);
    void applyCrosshairColour(int colourRef);

    bool screenListTicked() const { return listSwitch.ticked(); }
    bool crosshairTicked() const { return crosshairSwitch.ticked(); }
    // The open windows; null when closed.
    ScreenListWindow* screenListHandle() const;
    CrosshairWindow* crosshairHandle() const;

signals:
    void screenListTickChanged(bool ticked);
    void crosshairTickChanged(bool ticked);

private:
    void openScreenList(const std::vector<cliplist::ClipEntry>& rows);
    void closeScreenList();
    void openCrosshair();
    void closeCrosshair();
    void showHotkeyedClipHint();
    void watchForLoss(QWidget* window, OverlaySwitch& state, void (OverlayController::*tickChanged)(bool));

    QPointer<QWidget> owner;
    storage::Settings& settings;
    notify::Toasts& toasts;
    RowSource rows;
    OverlaySwitch listSwitch{true};
    OverlaySwitch crosshairSwitch{false};
    QPointer<ScreenListWindow> screenList;
    QPointer<CrosshairWindow> crosshair;
};

} // namespace tarno::overlays
