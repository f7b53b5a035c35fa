/*
 * Follows a function hotkey from the captured key through the settings file and back. A capture
 * box holds two texts, the key's name and its code in digits; saving writes both and returns the
 * code as a number, and loading gives the box together with that number. An empty box and the
 * value 0 both stand for no hotkey.
 */
#include "hotkeys/FunctionHotkeys.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tarno;
using namespace tarno::hotkeys;
namespace keys = storage::keys;

// A key without a name gives an empty box, and a held modifier does so even for a key that has
// one: 138 alone gives "F1键", with a modifier nothing.
TEST(FunctionHotkeys, CaptureTakesTheLastReportedKey)
{
    struct Case {
        const char* name;
        bool modifierHeld;
        KeyCode lastMainKey;
        CaptureBox expected;
    } cases[] = {
        {"F1", false, 138, {"F1键", "138"}},
        {"numpad 9", false, 171, {"小键盘 9", "171"}},
        {"Space has no name", false, 32, {}},
        {"Enter has no name", false, 13, {}},
        {"arrow has no name", false, 136, {}},
        {"nothing reported yet", false, 0, {}},
        {"Shift+F1 empties at once", true, 138, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureFunctionKey(c.modifierHeld, c.lastMainKey), c.expected) << c.name;
}

class FunctionHotkeySettingsTest : public ::testing::Test {
protected:
    // Declared before the settings, whose file lies in this folder: members are built in this
    // order and destroyed in reverse.
    test::TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};

    // Looks the entry up by function rather than by position, so only the tests that index the
    // result depend on the load order.
    LoadedFunctionHotkey loaded(FunctionHotkey f) const
    {
        for (const auto& l : loadFunctionHotkeys(settings))
            if (l.function == f)
                return l;
        return {};
    }
};

TEST_F(FunctionHotkeySettingsTest, LoadsInTheOrderStopCrosshairList)
{
    auto all = loadFunctionHotkeys(settings);
    EXPECT_EQ(all[0].function, FunctionHotkey::Stop);
    EXPECT_EQ(all[1].function, FunctionHotkey::Crosshair);
    EXPECT_EQ(all[2].function, FunctionHotkey::List);
}

TEST_F(FunctionHotkeySettingsTest, FirstRunReadsEmptyAndZero)
{
    for (const auto& l : loadFunctionHotkeys(settings)) {
        EXPECT_EQ(l.box, CaptureBox{});
        EXPECT_EQ(l.value, 0);
    }
}

TEST_F(FunctionHotkeySettingsTest, SavedHotkeyIsActiveAfterARestart)
{
    EXPECT_EQ(saveFunctionHotkey(settings, FunctionHotkey::Stop, {"F1键", "138"}), 138);
    EXPECT_EQ(saveFunctionHotkey(settings, FunctionHotkey::List, {"F2键", "139"}), 139);
    // A second object on the same path stands in for the restart. The first is still alive, so the
    // values must reach the file on saving, not on destruction.
    storage::Settings reopened(settings.path());
    auto all = loadFunctionHotkeys(reopened);
    EXPECT_EQ(all[0].value, 138);
    EXPECT_EQ(all[0].box, (CaptureBox{"F1键", "138"}));
    EXPECT_EQ(all[2].value, 139);
    EXPECT_EQ(all[1].value, 0);
    EXPECT_EQ(reopened.text(keys::StopName), "F1键");
}

TEST_F(FunctionHotkeySettingsTest, SavingAnEmptyBoxWritesEmptyNameAndValue)
{
    saveFunctionHotkey(settings, FunctionHotkey::Crosshair, {"F3键", "140"});
    EXPECT_EQ(saveFunctionHotkey(settings, FunctionHotkey::Crosshair, {}), 0);
    // An empty text, not a missing key: find would give no value at all had the entry been
    // removed. F3 was saved first so that the emptying has something to overwrite.
    EXPECT_EQ(settings.find(keys::CrosshairName), std::optional<std::string>(""));
    EXPECT_EQ(settings.find(keys::CrosshairValue), std::optional<std::string>(""));
    EXPECT_EQ(loaded(FunctionHotkey::Crosshair).value, 0);
}

TEST_F(FunctionHotkeySettingsTest, NonNumericValueLoadsAsNoHotkey)
{
    settings.setText(keys::ListName, "F1键");
    settings.setText(keys::ListValue, "abc");
    auto l = loaded(FunctionHotkey::List);
    EXPECT_EQ(l.value, 0);
    // The box keeps the text as stored although the number falls back to 0.
    EXPECT_EQ(l.box, (CaptureBox{"F1键", "abc"}));
}
