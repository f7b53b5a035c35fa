/*
 * Runs the hotkey commands on plain row vectors, without a window. A key press fills a key box;
 * confirming joins the box with the chosen modifier position and writes text and code to the
 * edited row, unless the code is already in use. The other commands clear hotkeys or move the rows
 * that have one to the front. Rows are compared whole, so a command that disturbs another field
 * fails too.
 */
#include "hotkeys/HotkeyCommands.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarno;
using namespace tarno::hotkeys;
using cliplist::ClipEntry;

namespace {

// The path is made from the name, so a row that is moved or cleared must keep the two together.
ClipEntry row(const char* number, const char* name, const char* text, int hotkey)
{
    return {number, name, text, std::string("/m/") + name, hotkey};
}

// Turns the ten arguments into texts in parameter order, so a single comparison covers the whole
// call.
struct RecordingToasts : notify::Toasts {
    std::vector<std::vector<std::string>> shown;
    int ShowToast(const std::string& title, const std::string& body, const std::string& source, int seconds,
                  const std::string& detailTarget, int reserved, int iconKind, int closeOnClick,
                  int holdWhileHovered, int translucent) override
    {
        shown.push_back({title, body, source, std::to_string(seconds), detailTarget, std::to_string(reserved),
                         std::to_string(iconKind), std::to_string(closeOnClick), std::to_string(holdWhileHovered),
                         std::to_string(translucent)});
        return 1;
    }
    void CloseToast() override {}
};

} // namespace

TEST(HotkeyCommands, DialogKeyBox)
{
    // A nameless key empties both fields, but a held modifier leaves the box as it was. Function
    // hotkey capture differs here: there a held modifier empties the box.
    struct Case {
        const char* name;
        KeyBox before;
        bool modifierHeld;
        KeyCode lastDialogKey;
        std::string text;
        KeyCode captured;
    } cases[] = {
        {"F1", {}, false, 138, "F1键", 138},
        {"Space empties", {"Q键", 113}, false, 32, "", 0},
        {"modifier held changes nothing", {"Q键", 113}, true, 138, "Q键", 113},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyBox box = c.before;
        captureDialogKey(box, c.modifierHeld, c.lastDialogKey);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.capturedKey, c.captured);
    }
}

TEST(HotkeyCommands, Confirm)
{
    // Positions 0 to 3 mean no modifier, Ctrl, Alt and Shift. The code is the modifier's digits
    // followed by the key's: 130 and 113 give 130113, while 128 and 49 give only 12849, so its
    // length varies with the key.
    struct Case {
        const char* name;
        KeyBox box;
        int position;
        ConfirmOutcome outcome;
        std::string text; // of the edited row afterwards
        int hotkey;
    } cases[] = {
        {"plain F1", {"F1键", 138}, 0, ConfirmOutcome::Assigned, "F1键", 138},
        {"ctrl + Q", {"Q键", 113}, 1, ConfirmOutcome::Assigned, "CTRL+Q键", 130113},
        {"alt + F1", {"F1键", 138}, 2, ConfirmOutcome::Assigned, "ALT+F1键", 132138},
        {"shift + 1", {"1键", 49}, 3, ConfirmOutcome::Assigned, "SHIFT+1键", 12849},
        {"empty box removes", {"", 0}, 0, ConfirmOutcome::Removed, "", 0},
        {"used by another row", {"Z键", 122}, 0, ConfirmOutcome::InUse, "E键", 101},
        {"the edited row's own hotkey counts", {"E键", 101}, 0, ConfirmOutcome::InUse, "E键", 101},
        {"no modifier position", {"F1键", 138}, -1, ConfirmOutcome::Unchanged, "E键", 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New rows for each case, with the second one edited. An expected "E键" and 101 therefore
        // means that the row was left alone.
        std::vector<ClipEntry> rows = {row("0", "a", "Z键", 122), row("1", "b", "E键", 101)};
        const auto other = rows[0];
        EXPECT_EQ(confirmHotkey(rows, 1, c.box, c.position), c.outcome);
        EXPECT_EQ(rows[1].hotkeyText, c.text);
        EXPECT_EQ(rows[1].hotkey, c.hotkey);
        // Holds for the refused case too: the row that owns the code does not lose it.
        EXPECT_EQ(rows[0], other);
    }
}

TEST(HotkeyCommands, ConfirmOnAMissingRowChangesNothing)
{
    std::vector<ClipEntry> rows = {row("0", "a", "", 0)};
    const auto before = rows;
    // Below the range, just past the single row, and far past it.
    for (int edited : {-1, 1, 7}) {
        EXPECT_EQ(confirmHotkey(rows, edited, {"F1键", 138}, 0), ConfirmOutcome::Unchanged);
        // On an existing row an empty box means removal; on a missing one the outcome must be
        // Unchanged, not Removed.
        EXPECT_EQ(confirmHotkey(rows, edited, {}, 0), ConfirmOutcome::Unchanged);
    }
    EXPECT_EQ(rows, before);
}

TEST(HotkeyCommands, InUseToast)
{
    RecordingToasts toasts;
    showHotkeyInUseToast(toasts);
    // Must stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(toasts.shown.size(), 1u);
    // The first "3" is the seconds and the second the icon kind; the empty text between them is
    // the detail target.
    EXPECT_EQ(toasts.shown[0],
              (std::vector<std::string>{"Tarno", "该热键已被占用", "Tarno", "3", "", "0", "3", "0", "0", "0"}));
}

TEST(HotkeyCommands, RemoveOneAndAll)
{
    std::vector<ClipEntry> rows = {row("0", "a", "Q键", 113), row("1", "b", "F1键", 138)};
    EXPECT_TRUE(removeHotkey(rows, 1));
    // Only the hotkey's text and code are cleared; number, name and path stay.
    EXPECT_EQ(rows[1], row("1", "b", "", 0));
    EXPECT_EQ(rows[0].hotkey, 113);
    // Two rows, so 2 is the first index past the end.
    EXPECT_FALSE(removeHotkey(rows, 2));
    EXPECT_FALSE(removeHotkey(rows, -1));
    removeAllHotkeys(rows);
    EXPECT_EQ(rows, (std::vector<ClipEntry>{row("0", "a", "", 0), row("1", "b", "", 0)}));
}

TEST(HotkeyCommands, HotkeysFirstIsAStablePartition)
{
    // The rows are also renumbered from 1. With codes 0, 138, 0, 113 the rows b and d come first,
    // then a and c, numbered 1 to 4, each group in its old order.
    struct Case {
        const char* name;
        std::vector<ClipEntry> rows;
        std::vector<ClipEntry> expected;
    } cases[] = {
        {"0,138,0,113",
         {row("0", "a", "", 0), row("1", "b", "F1键", 138), row("2", "c", "", 0), row("3", "d", "Q键", 113)},
         {row("1", "b", "F1键", 138), row("2", "d", "Q键", 113), row("3", "a", "", 0), row("4", "c", "", 0)}},
        {"negative value ends as 0, in the second group",
         {row("5", "a", "", -3), row("9", "b", "W键", 119)},
         {row("1", "b", "W键", 119), row("2", "a", "", 0)}},
        {"no order by code within a group",
         {row("0", "a", "Z键", 122), row("0", "b", "Q键", 113)},
         {row("1", "a", "Z键", 122), row("2", "b", "Q键", 113)}},
        {"empty list", {}, {}},
    };
    // Not const, because the rows are rearranged in place.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        hotkeysFirst(c.rows);
        EXPECT_EQ(c.rows, c.expected);
    }
}
