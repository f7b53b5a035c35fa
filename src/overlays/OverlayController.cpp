/*
 * Turns menu choices, hotkeys, scroll ticks and colour changes into actions on two overlay
 * windows. Each overlay pairs an OverlaySwitch, which decides what a choice or hotkey may do, with
 * a guarded pointer to the window that carries it out. Opening creates the window, marks the
 * switch, starts the loss watch, shows the window and announces the tick; closing reverses this.
 * Switch and pointer must change together, because the switch cannot see the window.
 */
#include "overlays/OverlayController.h"

#include "notify/Toasts.h"
#include "overlays/CrosshairWindow.h"
#include "overlays/OverlayColour.h"
#include "overlays/ScreenListItems.h"
#include "overlays/ScreenListWindow.h"
#include "storage/Settings.h"
#include "tarno/BuildSettings.h"

#include <QAction>

namespace tarno::overlays {
namespace {

// Closing hides at once and frees the window on the next loop turn, so a
// close asked from inside one of its own events stays safe.
void dispose(QWidget* window, QObject* watcher)
{
    // Must come before the deferred deletion: a late destroyed signal would otherwise mark the
    // switch closed, perhaps after a new window had already been opened.
    QObject::disconnect(window, nullptr, watcher, nullptr);
    window->hide();
    window->deleteLater();
}

} // namespace

OverlayController::OverlayController(QWidget* owner, storage::Settings& settings, notify::Toasts& toasts,
                                     RowSource rows, QObject* parent)
    : QObject(parent), owner(owner), settings(settings), toasts(toasts), rows(std::move(rows))
{
}

OverlayController::~OverlayController()
{
    // The owner can outlive this controller, so windows still open are removed here. The guarded
    // pointer is null if the window has already been destroyed.
    if (screenList)
        dispose(screenList, this);
    if (crosshair)
        dispose(crosshair, this);
}

ScreenListWindow* OverlayController::screenListHandle() const { return screenList; }
CrosshairWindow* OverlayController::crosshairHandle() const { return crosshair; }

void OverlayController::attachMenuItems(QAction* screenListItem, QAction* crosshairItem)
{
    // A checkable action flips its own tick when triggered; the tick is set
    // back from the overlay's state so it never shows what did not happen.
    auto attach = [this](QAction* item, void (OverlayController::*choose)(), bool (OverlayController::*ticked)() const,
                         void (OverlayController::*tickChanged)(bool)) {
        if (!item)
            return;
        item->setCheckable(true);
        item->setChecked((this->*ticked)());
        connect(item, &QAction::triggered, this, [this, item, choose, ticked] {
            (this->*choose)();
            // When only the hint was shown, the click has ticked the item but ticked() is false,
            // so the tick comes off again. setChecked does not emit triggered, so this cannot
            // start another choice.
            item->setChecked((this->*ticked)());
        });
        // Covers changes that do not start from this item, such as a window being destroyed
        // elsewhere.
        connect(this, tickChanged, item, &QAction::setChecked);
    };
    attach(screenListItem, &OverlayController::screenListChosen, &OverlayController::screenListTicked,
           &OverlayController::screenListTickChanged);
    attach(crosshairItem, &OverlayController::crosshairChosen, &OverlayController::crosshairTicked,
           &OverlayController::crosshairTickChanged);
}

void OverlayController::screenListChosen()
{
    // One snapshot both decides whether the list may open and fills it, so the two cannot
    // disagree. Without a row source it is empty, and trying to open ends in the hint.
    const auto snapshot = rows ? rows() : std::vector<cliplist::ClipEntry>{};
    switch (listSwitch.menuChosen(anyClipHasHotkey(snapshot))) {
    case MenuOutcome::HotkeyedClipHint:
        showHotkeyedClipHint();
        break;
    case MenuOutcome::Open:
        openScreenList(snapshot);
        break;
    case MenuOutcome::Close:
        closeScreenList();
        break;
    case MenuOutcome::Nothing:
        break;
    }
}

void OverlayController::crosshairChosen()
{
    switch (crosshairSwitch.menuChosen()) {
    case MenuOutcome::Open:
        openCrosshair();
        break;
    case MenuOutcome::Close:
        closeCrosshair();
        break;
    case MenuOutcome::HotkeyedClipHint:
    case MenuOutcome::Nothing:
        break;
    }
}

void OverlayController::toggleScreenList()
{
    // The window is tested first, so without one the switch is not flipped.
    if (screenList && listSwitch.hotkeyPressed())
        screenList->setVisible(listSwitch.isVisible());
}

void OverlayController::toggleCrosshair()
{
    if (crosshair && crosshairSwitch.hotkeyPressed())
        crosshair->setVisible(crosshairSwitch.isVisible());
}

bool OverlayController::isOverlayShown(int kind) const
{
    // Casting an unknown kind is valid because the enum has int as its fixed underlying type; it
    // matches no case and reaches the final return.
    switch (static_cast<OverlayKind>(kind)) {
    case OverlayKind::ScreenList:
        return screenList && listSwitch.isShown();
    case OverlayKind::Crosshair:
        return crosshair && crosshairSwitch.isShown();
    }
    return false;
}

void OverlayController::scrollTick(int scrollRequest)
{
    // Still true while the hotkey hides the list, so the selection can move out of sight.
    if (isOverlayShown(static_cast<int>(OverlayKind::ScreenList)))
        screenList->scrollBy(scrollRequest);
}

void OverlayController::applyListColour(int colourRef)
{
    // Converts directly instead of through storedOverlayColour, which would reject 0; here 0 gives
    // black and 255 gives pure red.
    if (isOverlayShown(static_cast<int>(OverlayKind::ScreenList)))
        screenList->setTextColour(rgbFromColourRef(colourRef));
}

void OverlayController::applyCrosshairColour(int colourRef)
{
    if (isOverlayShown(static_cast<int>(OverlayKind::Crosshair)))
        crosshair->setLineColour(rgbFromColourRef(colourRef));
}

void OverlayController::openScreenList(const std::vector<cliplist::ClipEntry>& snapshot)
{
    const auto colour = storedOverlayColour(settings.number(storage::keys::ListColour));
    // Reached only through MenuOutcome::Open, which requires the switch to be closed, so no open
    // window is overwritten.
    screenList = new ScreenListWindow(screenListItems(snapshot), colour, owner);
    listSwitch.opened();
    watchForLoss(screenList, listSwitch, &OverlayController::screenListTickChanged);
    screenList->show();
    emit screenListTickChanged(true);
}

void OverlayController::closeScreenList()
{
    if (screenList)
        dispose(screenList, this);
    // The window lives on until the deferred deletion, so the pointer is cleared by hand for the
    // overlay to count as gone at once.
    screenList = nullptr;
    listSwitch.closed();
    emit screenListTickChanged(false);
}

void OverlayController::openCrosshair()
{
    const auto colour = storedOverlayColour(settings.number(storage::keys::CrosshairColour));
    crosshair = new CrosshairWindow(colour, owner);
    crosshairSwitch.opened();
    watchForLoss(crosshair, crosshairSwitch, &OverlayController::crosshairTickChanged);
    crosshair->show();
    emit crosshairTickChanged(true);
}

void OverlayController::closeCrosshair()
{
    if (crosshair)
        dispose(crosshair, this);
    crosshair = nullptr;
    crosshairSwitch.closed();
    emit crosshairTickChanged(false);
}

void OverlayController::watchForLoss(QWidget* window, OverlaySwitch& state, void (OverlayController::*tickChanged)(bool))
{
    // Only a window destroyed behind our back arrives here (a close through
    // the menu disconnects first). Its item is unticked, or the menu would
    // stay stuck with a tick and no window and never open it again.
    connect(window, &QObject::destroyed, this, [this, &state, tickChanged] {
        // The switch is captured by reference and must live as long as this controller; both
        // callers pass a member.
        state.closed();
        emit(this->*tickChanged)(false);
    });
}

void OverlayController::showHotkeyedClipHint()
{
    toasts.ShowToast("Tarno提示", "请将列表音乐设置快捷键 才可开启列表 列表只显示有快捷键的名称",
                     std::string("Tarno ") + build::SiteAddress, 3, "", 0, 3, 1, 1, 0);
}

} // namespace tarno::overlays
