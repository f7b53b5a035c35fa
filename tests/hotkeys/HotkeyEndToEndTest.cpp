// Hotkeys with real keys: injected through XTEST into the test display,
// read by the X11 key source, while a window of another client (the "game")
// has the focus.
#include "Recorders.h"
#include "hotkeys/CaptureEdit.h"
#include "hotkeys/HotkeyController.h"
#include "hotkeys/HotkeyWindow.h"
#include "hotkeys/KeyboardPoller.h"
#include "hotkeys/SettingsPanel.h"
#include "support/FocusWindow.h"
#include "support/KeyInjector.h"
#include "support/QtEventWait.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tarno;
using namespace tarno::hotkeys;
using cliplist::ClipEntry;

namespace {

class RealKeys : public ::testing::Test {
protected:
    test::TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};
    test::RecordingPlayer player;
    test::RecordingToasts toasts;
    std::vector<ClipEntry> rows = {{"0", "tone.wav", "", "/m/tone.wav", 0}, {"1", "b.wav", "", "/m/b.wav", 0}};
    QWidget window;
    std::unique_ptr<HotkeyController> controller;

    void SetUp() override
    {
        ClipListAccess access;
        access.rows = [this]() -> const std::vector<ClipEntry>& { return rows; };
        access.selection = [] { return 0; };
        access.replaceRows = [this](std::vector<ClipEntry> r) { rows = std::move(r); };
        access.clearSelection = [] {};
        controller = std::make_unique<HotkeyController>(&window, access, player, toasts, settings);
        window.resize(563, 729);
        window.show();
        ASSERT_TRUE(controller->keyboard()->reading());
    }

    static int count(const std::vector<std::string>& calls, const std::string& call)
    {
        return int(std::count(calls.begin(), calls.end(), call));
    }

    // Holds a key until `seen` holds (the device has reported it down for two
    // polls), then lets it go and waits for its release to be reported.
    void holdUntil(const std::string& xkey, const std::function<bool()>& seen)
    {
        ASSERT_TRUE(test::keyDown(xkey));
        EXPECT_TRUE(test::waitUntilWithEvents(seen)) << xkey;
        ASSERT_TRUE(test::keyUp(xkey));
        test::processEventsFor(4 * KeyboardPoller::defaultPeriodMs);
    }
};

} // namespace

TEST_F(RealKeys, HotkeySetInTheDialogPlaysAndStopsWhileAnotherWindowHasFocus)
{
    // Give the first clip F1 through the dialog: F1 twice in its key box.
    controller->setHotkeyForSelection();
    HotkeyWindow* dialog = controller->openHotkeyWindow();
    ASSERT_TRUE(dialog);
    auto* keyBox = dialog->findChild<CaptureEdit*>(QStringLiteral("超级编辑框1"));
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return dialog->isActiveWindow() || test::focusWindow(dialog->winId()); }));
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return QApplication::focusWidget() == keyBox; }));
    std::vector<KeyEvent> dialogKeys;
    QObject::connect(dialog->keyboard(), &KeyboardPoller::keyEvent, [&](const KeyEvent& e) { dialogKeys.push_back(e); });
    for (int i = 0; i < 2; ++i) {
        dialogKeys.clear();
        holdUntil("F1", [&] {
            return std::find(dialogKeys.begin(), dialogKeys.end(), KeyEvent{138, KeyState::Held}) != dialogKeys.end();
        });
    }
    EXPECT_EQ(keyBox->text(), "F1键");
    dialog->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    ASSERT_EQ(rows[0].hotkey, 138);
    EXPECT_EQ(rows[0].hotkeyText, "F1键");

    // The game has the focus; F1 plays the clip.
    test::FocusWindow game;
    ASSERT_TRUE(game.ok());
    player.calls.clear();
    holdUntil("F1", [&] { return count(player.calls, "play /m/tone.wav") == 1; });
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/tone.wav"}));

    // A stop hotkey on F2 silences it.
    controller->settingsPanel()->setBox(FunctionHotkey::Stop, {"F2键", "139"});
    controller->settingsPanel()->findChild<QPushButton*>(QStringLiteral("按钮停止"))->click();
    holdUntil("F2", [&] { return count(player.calls, "stop") == 1; });

    // With F1 as the stop hotkey, Ctrl+F1 stops too and the clip on F1 no
    // longer plays.
    controller->settingsPanel()->setBox(FunctionHotkey::Stop, {"F1键", "138"});
    controller->settingsPanel()->findChild<QPushButton*>(QStringLiteral("按钮停止"))->click();
    ASSERT_TRUE(test::keyDown("Control_L"));
    holdUntil("F1", [&] { return count(player.calls, "stop") == 2; });
    ASSERT_TRUE(test::keyUp("Control_L"));
    test::processEventsFor(4 * KeyboardPoller::defaultPeriodMs);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/tone.wav", "stop", "stop"}));
    EXPECT_TRUE(game.hasFocus());
}

TEST_F(RealKeys, CaptureBoxFollowsTheMainDevice)
{
    controller->toggleSettingsPanel();
    auto* box = controller->settingsPanel()->edit(FunctionHotkey::List);
    box->setFocus();
    ASSERT_TRUE(test::focusWindow(window.winId()));
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return QApplication::focusWidget() == box; }));
    // A long press: the device reports F5 before the key repeats in the box.
    holdUntil("F5", [&] { return controller->lastMainKey() == 142; });
    holdUntil("F5", [&] { return box->text() == "F5键"; });
    EXPECT_EQ(box->codeText(), "142");
    holdUntil("space", [&] { return box->text().isEmpty(); });
}

// The box shows the key the dialog's device reported last, so the user
// presses it a few times; the key that ends the capture (Enter to confirm,
// or the click on "确认" right after quick presses) must not take the place
// of the key the box showed and the user confirmed.
TEST_F(RealKeys, TheKeyTheBoxShowsIsTheOneConfirmed)
{
    const struct {
        const char* name;
        const char* finish; // pressed in the key box after the captures; empty: "确认" is clicked
        int presses;
        int pressMs; // how long each press of F1 is held
    } cases[] = {
        {"Enter", "Return", 2, 0},
        {"keypad Enter", "KP_Enter", 2, 0},
        {"three quick presses, then 确认", "", 3, 40},
        {"three very quick presses, then 确认", "", 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows[0].hotkey = 0;
        rows[0].hotkeyText.clear();
        controller->setHotkeyForSelection();
        QPointer<HotkeyWindow> dialog = controller->openHotkeyWindow();
        ASSERT_TRUE(dialog);
        auto* keyBox = dialog->findChild<CaptureEdit*>(QStringLiteral("超级编辑框1"));
        ASSERT_TRUE(test::waitUntilWithEvents([&] { return dialog->isActiveWindow() || test::focusWindow(dialog->winId()); }));
        ASSERT_TRUE(test::waitUntilWithEvents([&] { return QApplication::focusWidget() == keyBox; }));
        std::vector<KeyEvent> dialogKeys;
        QObject::connect(dialog->keyboard(), &KeyboardPoller::keyEvent, [&](const KeyEvent& e) { dialogKeys.push_back(e); });
        for (int i = 0; i < c.presses; ++i) {
            if (c.pressMs == 0) {
                dialogKeys.clear();
                holdUntil("F1", [&] {
                    return std::find(dialogKeys.begin(), dialogKeys.end(), KeyEvent{138, KeyState::Held}) != dialogKeys.end();
                });
            } else {
                ASSERT_TRUE(test::keyDown("F1"));
                test::processEventsFor(c.pressMs);
                ASSERT_TRUE(test::keyUp("F1"));
                test::processEventsFor(c.pressMs);
            }
        }
        ASSERT_TRUE(test::waitUntilWithEvents([&] { return keyBox->text() == "F1键"; })) << keyBox->text().toStdString();
        if (*c.finish) {
            ASSERT_TRUE(test::keyDown(c.finish));
            test::processEventsFor(120);
            ASSERT_TRUE(test::keyUp(c.finish));
            test::processEventsFor(4 * KeyboardPoller::defaultPeriodMs);
        } else {
            test::processEventsFor(4 * KeyboardPoller::defaultPeriodMs);
            dialog->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        }
        test::processEventsFor(100);
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "confirmed: the dialog closes";
        EXPECT_EQ(rows[0].hotkey, 138);
        EXPECT_EQ(rows[0].hotkeyText, "F1键");
        if (dialog) {
            dialog->close();
            test::processEventsFor(100);
        }
    }
}
