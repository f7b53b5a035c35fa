// The overlay windows driven through the controller as the main window will
// drive them, checked on the real screen where it matters.

#include "OverlayTestFixture.h"

#include "overlays/CrosshairWindow.h"
#include "overlays/ScreenListItems.h"
#include "overlays/ScreenListWindow.h"
#include "support/ClickLogWindow.h"
#include "support/QtEventWait.h"
#include "support/QtPixels.h"
#include "support/WindowStacking.h"
#include "tarno/BuildSettings.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QLabel>
#include <QListWidget>
#include <QPointer>

#include <functional>

namespace tarno::test {
namespace {

using overlays::CrosshairWindow;
using overlays::ScreenListWindow;

// Must equal the 0x2060c0 fill of the window in CrosshairTest, or every check for an uncovered
// pixel fails.
const Pixel Below{0x20, 0x60, 0xc0};

class ScreenListTest : public OverlayFixture {
protected:
    void useThreeHotkeyedClips()
    {
        // The second clip has neither text nor value and is left out, so the list holds three
        // items plus the marker, four in all.
        rows = {clip("a.mp3", "F1键", 59), clip("b.mp3", "", 0), clip("c.mp3", "F2键", 60), clip("d.wav", "F3键", 61)};
    }
    // The menu call toggles: used on a list that is already open, this closes it and returns null.
    ScreenListWindow* openList()
    {
        overlays.screenListChosen();
        return overlays.screenListHandle();
    }
};

TEST_F(ScreenListTest, WithoutAnyHotkeyedClipTheMenuOnlyShowsTheHint)
{
    // The texts are filled in but both values are 0, and it is the value that decides whether the
    // list may open.
    rows = {clip("a.mp3", "F1键", 0), clip("b.mp3", "F2键", 0)};
    overlays.screenListChosen();
    EXPECT_EQ(overlays.screenListHandle(), nullptr);
    EXPECT_FALSE(overlays.screenListTicked());
    EXPECT_FALSE(overlays.isOverlayShown(1));
    // Asserted rather than expected, because the next line indexes the first call.
    ASSERT_EQ(toasts.calls.size(), 1u);
    const auto& t = toasts.calls[0];
    EXPECT_EQ(t.title, "Tarno提示");
    EXPECT_EQ(t.body, "请将列表音乐设置快捷键 才可开启列表 列表只显示有快捷键的名称");
    EXPECT_EQ(t.source, std::string("Tarno ") + build::SiteAddress);
    EXPECT_EQ(t.seconds, 3);
    EXPECT_EQ(t.detailTarget, "");
    EXPECT_EQ(t.reserved, 0);
    EXPECT_EQ(t.iconKind, 3);
    EXPECT_EQ(t.closeOnClick, 1);
    EXPECT_EQ(t.holdWhileHovered, 1);
    EXPECT_EQ(t.translucent, 0);
}

TEST_F(ScreenListTest, OpensAtTheLeftEdgeWithOneItemPerHotkeyedClipAndTheMarker)
{
    useThreeHotkeyedClips();
    auto* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(overlays.screenListTicked());
    EXPECT_TRUE(overlays.isOverlayShown(1));
    EXPECT_FALSE(overlays.isOverlayShown(2));
    EXPECT_FALSE(overlays.isOverlayShown(3));
    EXPECT_TRUE(toasts.calls.empty());

    EXPECT_EQ(list->geometry(), QRect(0, 0, 433, 1080));
    // The lookup goes by Qt object name, so renaming the widget makes it return null; hence the
    // assertion before the pointer is used.
    const auto* box = list->findChild<QListWidget*>(QStringLiteral("列表框EX1"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry(), QRect(8, 64, 392, 980));
    const auto* header = list->findChild<QLabel*>(QStringLiteral("标签EX1"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text().toStdString(), overlays::screenListHeader(build::SiteAddress));

    const QStringList expected{"F1键  a.mp3", "F2键  c.mp3", "F3键  d.wav",
                               QString::fromUtf8(overlays::BottomMarker.data(), overlays::BottomMarker.size())};
    // Stops the test on a wrong count, so the loop never asks for an item past the end.
    ASSERT_EQ(list->itemCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list->itemText(i), expected[i]);
    // A selection made late, while the window is being shown, would be missed by an immediate
    // check. The test therefore waits for visibility and lets events run before it looks.
    EXPECT_TRUE(waitUntilWithEvents([&] { return list->isVisible(); }));
    processEventsFor(100);
    EXPECT_EQ(list->selection(), -1) << "the program selects nothing";
}

TEST_F(ScreenListTest, ListIsASnapshotTakenWhenItOpens)
{
    useThreeHotkeyedClips();
    auto* list = openList();
    ASSERT_NE(list, nullptr);
    // The controller fetches rows through a callback, so a list that read them again would now
    // show five items instead of four.
    rows.push_back(clip("e.mp3", "F4键", 62));
    EXPECT_EQ(list->itemCount(), 4);
}

TEST_F(ScreenListTest, HotkeyHidesAndShowsAndTheMenuClosesEvenWhenHidden)
{
    useThreeHotkeyedClips();
    overlays.toggleScreenList(); // closed: nothing to flip
    EXPECT_EQ(overlays.screenListHandle(), nullptr);

    // A QPointer, because the window is destroyed during this test and a raw pointer could not
    // tell.
    QPointer<ScreenListWindow> list = openList();
    ASSERT_TRUE(list);
    overlays.toggleScreenList();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(overlays.isOverlayShown(1)) << "hidden by the hotkey, still open and ticked";
    overlays.toggleScreenList();
    EXPECT_TRUE(list->isVisible());
    // Hides the list once more so that the menu call below meets a hidden window.
    overlays.toggleScreenList();

    overlays.screenListChosen();
    EXPECT_EQ(overlays.screenListHandle(), nullptr);
    EXPECT_FALSE(overlays.screenListTicked());
    // The handle is null straight after the menu call, but the window itself may go later, so this
    // check lets the event loop run.
    EXPECT_TRUE(waitUntilWithEvents([&] { return list.isNull(); })) << "the window is destroyed";
}

TEST_F(ScreenListTest, OpenListClosesFromTheMenuEvenAfterEveryHotkeyWasRemoved)
{
    useThreeHotkeyedClips();
    ASSERT_NE(openList(), nullptr);
    // With these rows the menu would refuse to open a list and show the hint. The empty toast
    // record proves that closing skips that condition.
    rows = {clip("a.mp3", "", 0)};
    overlays.screenListChosen();
    EXPECT_EQ(overlays.screenListHandle(), nullptr);
    EXPECT_TRUE(toasts.calls.empty());
}

TEST_F(ScreenListTest, CtrlArrowsMoveTheSelectionAndStopAtTheEnds)
{
    useThreeHotkeyedClips();
    overlays.scrollTick(overlays::ScrollDown); // closed: nothing to scroll
    auto* list = openList();
    ASSERT_NE(list, nullptr);

    overlays.scrollTick(overlays::ScrollUp);
    EXPECT_EQ(list->selection(), -1) << "Ctrl+Up with no selection does nothing";
    overlays.scrollTick(overlays::ScrollNone);
    EXPECT_EQ(list->selection(), -1);

    // Starting from no selection, the ticks give 0, 1, 2, 3, and the remaining six change nothing
    // because 3 is the marker, the last item.
    for (int tick = 0; tick < 10; ++tick) // Ctrl+Down held for half a second
        overlays.scrollTick(overlays::ScrollDown);
    EXPECT_EQ(list->selection(), 3);
    EXPECT_EQ(list->itemText(list->selection()).toStdString(), overlays::BottomMarker);

    for (int tick = 0; tick < 10; ++tick)
        overlays.scrollTick(overlays::ScrollUp);
    EXPECT_EQ(list->selection(), 0);
}

// Compares native windows, since the stacking order belongs to the X server; winId() creates the
// native window if the widget has none yet.
bool isAbove(QWidget* upper, QWidget* lower)
{
    return isStackedAbove(upper->winId(), lower->winId());
}

// The list keeps the game below it, but Tarno's own menus and dialogs are
// what the user is working with: they stay above it, also when shown again.
TEST_F(ScreenListTest, NeverRaisesItselfAboveTarnosOwnMenusAndDialogs)
{
    useThreeHotkeyedClips();
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 563, 729);
    mainWindow.show();
    auto* list = openList();
    ASSERT_NE(list, nullptr);
    // Establishes the normal state first: the list raises itself above the main window. Without
    // this, a list that never raised itself would pass the checks on menus and dialogs.
    ASSERT_TRUE(waitUntilWithEvents([&] { return list->isVisible() && isAbove(list, &mainWindow); }));

    QMenu menu;
    menu.addAction(QStringLiteral("荧屏列表"));
    menu.addAction(QStringLiteral("屏幕准心"));
    QDialog dialog(&mainWindow);
    dialog.setGeometry(150, 300, 300, 200);
    struct Case {
        const char* what;
        QWidget* window;
        std::function<void()> show;
    } cases[] = {
        {"game-mode menu", &menu, [&] { menu.popup(QPoint(200, 400)); }},
        {"the menu again", &menu, [&] { menu.popup(QPoint(200, 400)); }},
        {"a dialog", &dialog, [&] { dialog.show(); }},
        {"the dialog again", &dialog, [&] { dialog.show(); }},
    };
    // popup() and show() return at once, unlike exec(), so the loop can go on and watch the
    // stacking. The order is read after a fixed wait rather than polled, because polling would
    // accept the brief moment before a wrong raise.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        processEventsFor(300); // several raise periods
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_TRUE(isAbove(c.window, list));
        c.window->hide();
        EXPECT_TRUE(waitUntilWithEvents([&] { return isAbove(list, &mainWindow); })) << "back on top once it is gone";
    }
}

// Pixels of the list box's exact text colour, read from its rendering.
int pixelsOfColour(ScreenListWindow* window, QColor colour)
{
    auto* box = window->findChild<QListWidget*>(QStringLiteral("列表框EX1"));
    return test::renderedPixelsOfColour(window, box->geometry(), colour);
}

TEST_F(ScreenListTest, TextColourComesFromTheSettingsAndFromSavesWhileShown)
{
    useThreeHotkeyedClips();
    const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0);
    settings.setNumber(storage::keys::ListColour, 255);
    auto* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(pixelsOfColour(list, red), 0);

    overlays.applyListColour(0xFF0000);
    EXPECT_GT(pixelsOfColour(list, blue), 0);
    EXPECT_EQ(pixelsOfColour(list, red), 0);

    // Zero is treated differently by the two paths: applied directly to an open list it means
    // black, but read on opening it means that no colour was set.
    overlays.applyListColour(0);
    EXPECT_GT(pixelsOfColour(list, black), 0) << "black saved while shown applies";

    // This call closes the open list, so openList() builds a new window that has to work out its
    // colour afresh.
    overlays.screenListChosen();
    list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pixelsOfColour(list, black), 0) << "a stored 0 leaves the kit's colour";
}

// A checkable QAction flips its own tick when triggered, before the controller hears of it. The
// controller must therefore set the tick from the overlay's real state, as the refused opening
// shows. Both actions are local and die before the fixture closes the list that is still open, so
// that close runs without them.
TEST_F(ScreenListTest, MenuItemTicksFollowTheOverlaysNotTheirOwnToggling)
{
    QAction listItem(QStringLiteral("荧屏列表"));
    QAction crosshairItem(QStringLiteral("屏幕准心"));
    overlays.attachMenuItems(&listItem, &crosshairItem);
    EXPECT_TRUE(listItem.isCheckable());

    listItem.trigger(); // no hotkeyed clip: the hint, no tick
    EXPECT_FALSE(listItem.isChecked());
    EXPECT_EQ(toasts.calls.size(), 1u);

    useThreeHotkeyedClips();
    listItem.trigger();
    EXPECT_TRUE(listItem.isChecked());
    crosshairItem.trigger();
    EXPECT_TRUE(crosshairItem.isChecked());
    EXPECT_TRUE(overlays.isOverlayShown(2));

    // A window lost behind the controller's back unticks its item, so the
    // menu can open it again.
    delete overlays.screenListHandle();
    // No events are processed after the delete, so the controller must notice the loss at once. A
    // tick left without a window would make the menu do nothing, and the list could not be
    // reopened.
    EXPECT_FALSE(listItem.isChecked());
    EXPECT_FALSE(overlays.isOverlayShown(1));
    listItem.trigger();
    EXPECT_TRUE(listItem.isChecked());
    EXPECT_NE(overlays.screenListHandle(), nullptr);

    crosshairItem.trigger();
    EXPECT_FALSE(crosshairItem.isChecked());
    EXPECT_EQ(overlays.crosshairHandle(), nullptr);
}

// The crosshair over a plain window of a known colour.
class CrosshairTest : public OverlayFixture {
protected:
    // The window below has to be on the screen before a crosshair opens, or the pixels around the
    // strokes would show something else.
    void SetUp() override { ASSERT_TRUE(below.waitMapped()); }

    // Every stroke pixel in the line colour, the pixels around them showing
    // the window below.
    void expectCross(Pixel line)
    {
        // Waits for the centre pixel once; the points after it are read directly, without waiting.
        ASSERT_TRUE(screenShows(960, 540, line));
        struct Point {
            const char* where;
            int x, y;
            bool onStroke;
        };
        // The points bracket each stroke on both sides of its ends. The vertical covers y 530 to
        // 549 at x 960 and the horizontal x 950 to 969 at y 540, so 549 is painted and 550 is not.
        // The box corner shows that the box around the strokes stays see-through.
        const Point points[] = {
            {"vertical top end", 960, 530, true},    {"vertical bottom end", 960, 549, true},
            {"above the vertical", 960, 529, false}, {"below the vertical", 960, 550, false},
            {"left of vertical", 959, 535, false},   {"right of vertical", 961, 545, false},
            {"horizontal left end", 950, 540, true}, {"horizontal right end", 969, 540, true},
            {"left of horizontal", 949, 540, false}, {"right of horizontal", 970, 540, false},
            {"above horizontal", 955, 539, false},   {"below horizontal", 965, 541, false},
            {"box corner", 945, 525, false},         {"far from the cross", 100, 100, false},
        };
        for (const auto& p : points) {
            SCOPED_TRACE(p.where);
            EXPECT_EQ(screenPixel(p.x, p.y), p.onStroke ? line : Below);
        }
    }

    // Fills 1920 x 1080, which puts the centre of the cross at 960, 540; the coordinates in these
    // tests hold for that screen size only.
    ClickLogWindow below{0, 0, 1920, 1080, 0x2060c0, "below"};
};

TEST_F(CrosshairTest, StoredZeroGivesGreenAndBlackSavedWhileShownTurnsItBlack)
{
    settings.setNumber(storage::keys::CrosshairColour, 0);
    overlays.crosshairChosen();
    ASSERT_TRUE(overlays.isOverlayShown(2));
    {
        SCOPED_TRACE("green by default");
        expectCross({0, 255, 0});
    }
    overlays.applyCrosshairColour(0);
    {
        SCOPED_TRACE("black saved while shown");
        expectCross({0, 0, 0});
    }
}

TEST_F(CrosshairTest, StoredColourAppliesOnOpeningAndTheKeyColourShowsNothing)
{
    settings.setNumber(storage::keys::CrosshairColour, 255);
    overlays.crosshairChosen();
    {
        SCOPED_TRACE("stored red");
        expectCross({255, 0, 0});
    }
    // The key colour 177, 213, 244 becomes 0xF4D5B1 here. Strokes in that colour vanish along with
    // the background, although the overlay remains open.
    overlays.applyCrosshairColour(overlays::colourRefFromRgb(overlays::CrosshairKeyColour));
    EXPECT_TRUE(screenShows(960, 540, Below));
    EXPECT_EQ(screenPixel(960, 531), Below);
    EXPECT_EQ(screenPixel(951, 540), Below);
    EXPECT_EQ(screenPixel(100, 100), Below);
}

TEST_F(CrosshairTest, HotkeyHidesAndTheMenuStillClosesIt)
{
    overlays.toggleCrosshair(); // closed: nothing to flip
    EXPECT_EQ(overlays.crosshairHandle(), nullptr);
    overlays.crosshairChosen();
    ASSERT_TRUE(screenShows(960, 540, {0, 255, 0}));
    overlays.toggleCrosshair();
    EXPECT_TRUE(screenShows(960, 540, Below));
    EXPECT_TRUE(overlays.isOverlayShown(2));

    overlays.applyCrosshairColour(255); // applies to the hidden cross too
    // Showing the cross again in red proves that the colour was kept while nothing was visible.
    overlays.toggleCrosshair();
    EXPECT_TRUE(screenShows(960, 540, {255, 0, 0}));

    overlays.toggleCrosshair();
    overlays.crosshairChosen();
    EXPECT_EQ(overlays.crosshairHandle(), nullptr);
    EXPECT_FALSE(overlays.crosshairTicked());
    overlays.toggleCrosshair();
    // A fixed wait is needed: the pixel may already show the window below, so polling for it would
    // succeed before a wrongly reopened cross could be painted.
    processEventsFor(100);
    EXPECT_EQ(screenPixel(960, 540), Below);
}

TEST_F(CrosshairTest, OverlaysStayWhenTheMainWindowGoesToTheTrayAndCloseWithIt)
{
    // On the heap because the test deletes it midway, while the controller lives on and is
    // questioned afterwards. It covers x 700 to 1199 and y 300 to 699, so green at 960, 540 also
    // shows that the cross lies above it.
    auto* mainWindow = new QWidget;
    mainWindow->setGeometry(700, 300, 500, 400);
    mainWindow->show();
    rows = {clip("a.mp3", "F1键", 59)};
    // A separate controller with a real parent, since the fixture's own one has none and could not
    // show what happens when the main window goes.
    overlays::OverlayController owned(mainWindow, settings, toasts, [this] { return rows; });
    owned.crosshairChosen();
    owned.screenListChosen();
    QPointer<QWidget> list = owned.screenListHandle();
    ASSERT_TRUE(screenShows(960, 540, {0, 255, 0}));

    mainWindow->hide(); // closing the main window only hides it
    processEventsFor(100);
    EXPECT_TRUE(owned.isOverlayShown(1) && owned.isOverlayShown(2));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(screenPixel(960, 540), (Pixel{0, 255, 0}));

    delete mainWindow; // the program ends: the overlays go with it
    // Checked without running events: the list must be gone as soon as the delete returns, and the
    // controller must report both overlays closed and unticked.
    EXPECT_TRUE(list.isNull());
    EXPECT_FALSE(owned.isOverlayShown(1) || owned.isOverlayShown(2));
    EXPECT_FALSE(owned.screenListTicked() || owned.crosshairTicked());
    EXPECT_TRUE(screenShows(960, 540, Below));
}

} // namespace
} // namespace tarno::test
