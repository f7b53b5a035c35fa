// The overlays' rules without a display: crosshair geometry, stored
// colours, list items, scrolling and the menu/hotkey state.

#include "overlays/CrosshairGeometry.h"
#include "overlays/OverlayColour.h"
#include "overlays/OverlaySwitch.h"
#include "overlays/ScreenListItems.h"

#include <gtest/gtest.h>

namespace tarno::overlays {
namespace {

// Text and value are set independently so that a test can build rows in which the two disagree.
cliplist::ClipEntry row(const std::string& name, const std::string& hotkeyText, int hotkey)
{
    cliplist::ClipEntry e;
    e.name = name;
    e.hotkeyText = hotkeyText;
    e.hotkey = hotkey;
    return e;
}

// Rectangles are x, y, width, height. For 1920 x 1080 the box starts at 1920 / 2 - 15 = 945 and
// 1080 / 2 - 15 = 525. Each stroke sits 15 in from the box on its thin side and 5 on its long
// side, giving 960, 530 for the vertical one. The 1 x 1 case shows that strokes follow the
// truncated box, not the screen centre: -14 + 15 = 1, while 1 / 2 would give 0.
TEST(CrosshairGeometryTest, StrokesFollowTheScreenSizeTruncatedTowardZero)
{
    struct Case {
        const char* name;
        int width, height;
        PixelRect box, vertical, horizontal;
    };
    const Case cases[] = {
        {"full HD", 1920, 1080, {945, 525, 30, 30}, {960, 530, 1, 20}, {950, 540, 20, 1}},
        // 767 / 2 - 15 = 368.5: the box starts at 368, the stroke at 383.
        {"odd sizes", 1366, 767, {668, 368, 30, 30}, {683, 373, 1, 20}, {673, 383, 20, 1}},
        // 1 / 2 - 15 = -14.5 truncates to -14, where flooring would give -15.
        {"smaller than the box", 1, 1, {-14, -14, 30, 30}, {1, -9, 1, 20}, {-9, 1, 20, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = crosshairGeometry(c.width, c.height);
        EXPECT_EQ(g.box, c.box);
        EXPECT_EQ(g.vertical, c.vertical);
        EXPECT_EQ(g.horizontal, c.horizontal);
    }
}

// A stored number carries red in its low byte, then green, then blue: 0xF4D5B1 splits into B1 =
// 177 red, D5 = 213 green and F4 = 244 blue. Zero and negative numbers give nullopt, which leaves
// the overlay's default colour in place when it opens.
TEST(OverlayColourTest, StoredValuesApplyOnlyAboveZeroAndReadRedFromTheLowByte)
{
    struct Case {
        const char* name;
        long long stored;
        std::optional<Rgb> applied;
    };
    const Case cases[] = {
        {"red", 255, Rgb{255, 0, 0}},
        {"green", 65280, Rgb{0, 255, 0}},
        {"blue", 0xFF0000, Rgb{0, 0, 255}},
        {"the key colour", 0xF4D5B1, Rgb{177, 213, 244}},
        {"palette byte ignored", 0x010000FF, Rgb{255, 0, 0}},
        {"black is not applied on opening", 0, std::nullopt},
        {"negative", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storedOverlayColour(c.stored), c.applied);
    }
    // The way back puts red lowest again, so the bytes appear reversed against the Rgb order.
    EXPECT_EQ(colourRefFromRgb(Rgb{0x12, 0x34, 0x56}), 0x563412);
    // Only an exact match with the key colour hides the strokes; one step less red, 176 instead of
    // 177, is visible again.
    EXPECT_FALSE(crosshairStrokesVisible(rgbFromColourRef(0xF4D5B1)));
    EXPECT_TRUE(crosshairStrokesVisible(rgbFromColourRef(0xF4D5B0)));
}

TEST(ScreenListItemsTest, ItemsComeFromRowsWithAHotkeyTextAndEndWithTheMarker)
{
    // Pins the literal text, since the cases below and the window tests compare against the
    // constant and would follow a changed one.
    EXPECT_EQ(BottomMarker, "=============底部=============");
    struct Case {
        const char* name;
        std::vector<cliplist::ClipEntry> rows;
        bool opens;
        std::vector<std::string> items;
    };
    const std::string marker(BottomMarker);
    // Two different fields decide here: anyClipHasHotkey() looks at the hotkey value,
    // screenListItems() at the hotkey text. They can disagree, so a list may open with the marker
    // alone, or be refused although it would have items. Text and name are joined by two spaces.
    const Case cases[] = {
        {"three hotkeyed clips, one without",
         {row("a.mp3", "F1键", 59), row("b.wav", "", 0), row("c.mp3", "CTRL+Q键", 130113), row("d.mp3", "F2键", 60)},
         true,
         {"F1键  a.mp3", "CTRL+Q键  c.mp3", "F2键  d.mp3", marker}},
        {"value set but no text: counts, shows nothing", {row("a.mp3", "", 59)}, true, {marker}},
        {"text typed into the list file but value 0", {row("a.mp3", "F1键", 0), row("b.mp3", "F2键", 0)}, false,
         {"F1键  a.mp3", "F2键  b.mp3", marker}},
        {"no rows", {}, false, {marker}},
        {"names are kept as they are", {row("<b>x</b>.mp3", "F1键", 59)}, true, {"F1键  <b>x</b>.mp3", marker}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(anyClipHasHotkey(c.rows), c.opens);
        EXPECT_EQ(screenListItems(c.rows), c.items);
    }
    EXPECT_EQ(screenListHeader("https://x.example"), "ctrl+上下  可滚动列表【 https://x.example Tarno】");
}

TEST(ScreenListItemsTest, ScrollingMovesOneItemAndStopsAtBothEnds)
{
    struct Case {
        const char* name;
        int request, selection, count;
        std::optional<int> next;
    };
    // The count includes the marker, so with 4 items the last index is 3 and the marker itself can
    // be selected. nullopt means the selection stays untouched, which differs from moving to an
    // index; -1 stands for no selection.
    const Case cases[] = {
        {"down from nothing selects the first", ScrollDown, -1, 4, 0},
        {"down moves on", ScrollDown, 1, 4, 2},
        {"down stops on the marker", ScrollDown, 3, 4, std::nullopt},
        {"up from nothing does nothing", ScrollUp, -1, 4, std::nullopt},
        {"up moves back", ScrollUp, 2, 4, 1},
        {"up stops on the first", ScrollUp, 0, 4, std::nullopt},
        {"no request", ScrollNone, 1, 4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrolledSelection(c.request, c.selection, c.count), c.next);
    }
}

TEST(OverlaySwitchTest, MenuRuleDependsOnTickAndWindow)
{
    struct Case {
        const char* name;
        bool ticked, open, needsClip, anyClip;
        MenuOutcome outcome;
    };
    // Tick and window must agree before the menu acts: both clear opens, both set closes, a
    // mismatch does nothing. The clip condition counts for opening only, so an open list can be
    // closed after its last hotkey is gone.
    const Case cases[] = {
        {"closed opens", false, false, false, false, MenuOutcome::Open},
        {"open closes", true, true, false, false, MenuOutcome::Close},
        {"tick without window", true, false, false, true, MenuOutcome::Nothing},
        {"window without tick", false, true, false, true, MenuOutcome::Nothing},
        {"list with a hotkeyed clip opens", false, false, true, true, MenuOutcome::Open},
        {"list without one gives the hint", false, false, true, false, MenuOutcome::HotkeyedClipHint},
        {"open list closes even without one", true, true, true, false, MenuOutcome::Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuOutcome(c.ticked, c.open, c.needsClip, c.anyClip), c.outcome);
    }
}

TEST(OverlaySwitchTest, HotkeyFlipsOnlyWhileOpenAndTheMenuClosesAHiddenOverlay)
{
    OverlaySwitch s(false);
    // The return value says whether the press flipped anything; a closed overlay must not be
    // opened by its hotkey.
    EXPECT_FALSE(s.hotkeyPressed());
    EXPECT_FALSE(s.isShown());

    s.opened();
    EXPECT_TRUE(s.hotkeyPressed());
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(s.isShown()) << "hidden by the hotkey still counts as shown";
    EXPECT_TRUE(s.ticked());
    // The menu rule works from the tick and the open state, not from visibility. If hiding cleared
    // either of them, the menu could not close a hidden overlay.
    EXPECT_EQ(s.menuChosen(), MenuOutcome::Close);

    s.closed();
    EXPECT_FALSE(s.ticked());
    EXPECT_FALSE(s.hotkeyPressed());
    EXPECT_EQ(s.menuChosen(), MenuOutcome::Open);
}

} // namespace
} // namespace tarno::overlays
