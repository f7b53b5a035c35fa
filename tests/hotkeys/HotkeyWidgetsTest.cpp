// The hotkey pieces of the main window with keys held "by hand" (a key source
// the test controls), polled the way the window's timer does.
#include "Recorders.h"
#include "hotkeys/CaptureEdit.h"
#include "hotkeys/ColourPicker.h"
#include "hotkeys/GameModeMenu.h"
#include "hotkeys/HotkeyController.h"
#include "cliplist/SwitchButton.h"
#include "hotkeys/HotkeyWindow.h"
#include "hotkeys/KeyboardPoller.h"
#include "hotkeys/SettingsPanel.h"
#include "notify/ToastWindow.h"
#include "overlays/OverlayColour.h"
#include "support/QtEventWait.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tarno;
using namespace tarno::hotkeys;
using cliplist::ClipEntry;

namespace {

// The search goes through all depths and matches both object name and type, so a wrong name or an
// unexpected class gives nullptr. Tests that go on to use the result of a doubtful lookup assert
// it first.
template <typename T = QWidget>
T* child(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromUtf8(name));
}

// Delivers one Qt key press straight to the widget, before the call returns, without a release
// event and without touching the hand-held keys. The poller therefore learns nothing from it: a
// test that wants a capture box filled must first let the controller see the key through press().
void sendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
}

// Members are destroyed in reverse order, so the controller goes first, while the window,
// settings, player, toasts and key source it was given still exist. Keep the controller declared
// last.
class HotkeyWidgets : public ::testing::Test {
protected:
    // Declared before the settings because their file lies in this directory, which then also
    // outlives them.
    test::TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};
    test::RecordingPlayer player;
    test::RecordingToasts toasts;
    test::HandKeys keys;
    test::HandSession session;
    // The last field is the hotkey: 0 for none, a plain key code such as 138 for F1, or modifier
    // times 1000 plus key. CTRL+Q is 130 * 1000 + 113 = 130113.
    std::vector<ClipEntry> rows = {{"0", "a.wav", "", "/m/a.wav", 0},
                                   {"1", "f1.wav", "F1键", "/m/f1.wav", 138},
                                   {"2", "q.wav", "CTRL+Q键", "/m/q.wav", 130113}};
    // Index into rows; -1 means that nothing is selected.
    int selected = 0;
    // Counts the replaceRows calls, which is how the tests see whether a command stored the list
    // and how often.
    int saves = 0;
    std::string nowPlaying;
    bool listShown = false;
    std::vector<std::string> overlayCalls;
    // Its callbacks stay empty unless a test fills them in, which has to happen before create()
    // hands this to the controller.
    TalkKeyAccess talkAccess;
    QWidget window;
    std::unique_ptr<HotkeyController> controller;

    void SetUp() override { window.resize(563, 729); }

    // Builds a controller over the fixture's current state. A second call stands for a restart of
    // the program: settings, rows and the recorders keep their contents, while controller and
    // widgets are new. Pointers to widgets taken before the call dangle afterwards.
    void create()
    {
        ClipListAccess access;
        // Hands out a reference to the live list, so a row a test adds after create() is seen as
        // well.
        access.rows = [this]() -> const std::vector<ClipEntry>& { return rows; };
        access.selection = [this] { return selected; };
        access.replaceRows = [this](std::vector<ClipEntry> r) {
            rows = std::move(r);
            ++saves;
        };
        access.clearSelection = [this] { selected = -1; };
        access.setNowPlaying = [this](const std::string& t) { nowPlaying = t; };
        OverlayAccess overlays;
        // Only the screen list can ever count as shown here; for every other kind the answer is
        // false.
        overlays.isOverlayShown = [this](int kind) { return kind == overlay::ScreenList && listShown; };
        overlays.flipScreenList = [this] { overlayCalls.push_back("flip list"); };
        overlays.setScreenListColour = [this](int c) { overlayCalls.push_back("list colour " + std::to_string(c)); };
        controller.reset(); // the window owns the children; drop the old ones first
        // Direct children are enough, since each one deletes its own descendants. findChildren
        // returns a finished list, so deleting widgets does not disturb the loop over it.
        for (auto* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete w;
        // The key source is passed as a factory because more than one keyboard reader needs one:
        // the hotkey dialog polls with a keyboard of its own. All sources reflect the same
        // hand-held keys.
        controller = std::make_unique<HotkeyController>(&window, access, player, toasts, settings, overlays,
                                                        [this] { return keys.source(); }, session.state(), talkAccess);
    }

    // One key press as the device sees it over two polls, then its release.
    void hold(int code)
    {
        // Two polls matter: the first reports the key as Pressed, the second as Held, and by
        // default a clip fires only at the second. The key stays down afterwards, so a modifier
        // held this way combines with the next press().
        keys.press(code);
        controller->keyboard()->poll();
        controller->keyboard()->poll();
    }
    void release(int code)
    {
        keys.release(code);
        controller->keyboard()->poll();
        controller->keyboard()->poll();
    }
    void press(int code)
    {
        hold(code);
        release(code);
    }
};

} // namespace

TEST_F(HotkeyWidgets, KeysOnlyFromX11WindowsAreToldOnceWithTheWayOut)
{
    // The first controller is the control case. The recorder is not cleared by create(), so the
    // single toast counted below must come from the second controller.
    create();
    EXPECT_TRUE(toasts.bodies.empty()) << "nothing to say when every key arrives";

    keys.onlyX11Windows = true;
    create();
    ASSERT_EQ(toasts.bodies.size(), 1u);
    EXPECT_NE(toasts.bodies[0].find("X11"), std::string::npos);
    EXPECT_NE(toasts.bodies[0].find("input"), std::string::npos);
    // The hotkey dialog reads the keyboard too, and says nothing more.
    controller->setHotkeyForSelection();
    ASSERT_TRUE(controller->openHotkeyWindow());
    EXPECT_EQ(toasts.bodies.size(), 1u);
}

TEST_F(HotkeyWidgets, NoKeyboardToReadIsToldOnceOnAnySession)
{
    // Each row describes a keyboard that ends up unreadable, and each must give exactly one toast.
    struct Case {
        const char* name;
        bool takenAtStart;
        bool lostLater;
        bool onlyX11; // the notice about X11 windows gives way to this one
    } cases[] = {
        {"never taken", false, false, false},
        {"never taken, X11 on a Wayland desktop", false, false, true},
        {"lost while running and never taken again", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder outlives each round, so it is emptied before create(), which may already
        // raise the notice.
        toasts.bodies.clear();
        *keys.available = c.takenAtStart;
        keys.onlyX11Windows = c.onlyX11;
        create();
        if (c.lostLater) {
            EXPECT_TRUE(toasts.bodies.empty()) << "nothing to say while the keyboard is read";
            *keys.available = false;
            // The loss is noticed by polling: the reader finds that it cannot read and cannot take
            // the keyboard again either.
            controller->keyboard()->poll();
            controller->keyboard()->poll();
        }
        EXPECT_FALSE(controller->keyboard()->reading());
        ASSERT_EQ(toasts.bodies.size(), 1u);
        EXPECT_NE(toasts.bodies[0].find("键盘"), std::string::npos) << toasts.bodies[0];
        // Another poll and a second reader in the dialog are the two ways the notice could be
        // repeated.
        controller->keyboard()->poll();
        controller->setHotkeyForSelection();
        ASSERT_TRUE(controller->openHotkeyWindow());
        EXPECT_EQ(toasts.bodies.size(), 1u) << "said once";
        *keys.available = true;
        // Both switches go back to normal so that the next round starts from its own row alone.
        keys.onlyX11Windows = false;
    }
}

// Every notice the hotkeys give must be readable whole in the toast's body
// label with the font it uses there: a cut-off end loses the way out.
TEST_F(HotkeyWidgets, NoticesFitTheToastsBody)
{
    std::vector<std::string> notices;
    // The two notices are provoked rather than copied: one controller that sees only X11 windows,
    // then one with no keyboard at all. A changed wording is thus measured without touching this
    // test.
    keys.onlyX11Windows = true;
    create();
    keys.onlyX11Windows = false;
    *keys.available = false;
    create();
    *keys.available = true;
    notices = toasts.bodies;
    // Without this check a missing notice would leave the loop with less to measure, and the test
    // would pass for the wrong reason.
    ASSERT_EQ(notices.size(), 2u);
    for (const std::string& body : notices) {
        SCOPED_TRACE(body);
        notify::ToastWindow toast;
        notify::ToastContent content;
        content.title = "Tarno提示";
        content.body = body;
        toast.showContent(content);
        auto* label = child<QLabel>(&toast, "标签内容");
        ASSERT_TRUE(label);
        const QRect room = label->contentsRect();
        // Lays the text out with word wrap inside the label's own width and returns the space it
        // takes, which may be taller than the label. The width can exceed it too, when a single
        // word is too long to wrap.
        const QRect needed = label->fontMetrics().boundingRect(room, int(label->alignment()) | Qt::TextWordWrap,
                                                               label->text());
        EXPECT_LE(needed.height(), room.height()) << label->text().toStdString();
        EXPECT_LE(needed.width(), room.width());
    }
}

TEST_F(HotkeyWidgets, KeysPauseWhileTheSessionIsLockedOrNotInFront)
{
    create();
    // Both the press and the release happen while paused, so neither may leave anything behind for
    // later.
    session.setInFront(false);
    hold(138);
    release(138);
    EXPECT_TRUE(player.calls.empty()) << "a key typed into the lock screen";
    EXPECT_EQ(controller->lastMainKey(), 0) << "nor does it reach a capture box";

    // Held across the unlock: it fires only once pressed again.
    keys.press(138);
    controller->keyboard()->poll();
    session.setInFront(true);
    // Three polls are more than the two a fresh press needs, so an empty call list shows that a
    // key already down at the unlock is not taken for a new press.
    for (int i = 0; i < 3; ++i)
        controller->keyboard()->poll();
    EXPECT_TRUE(player.calls.empty());
    release(138);
    hold(138);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/f1.wav"}));
    release(138);

    // The hotkey dialog's keyboard follows the session too.
    session.setInFront(false);
    // The dialog is opened while the session is away, so its keyboard must start paused and not
    // merely react to a later change.
    controller->setHotkeyForSelection();
    ASSERT_TRUE(controller->openHotkeyWindow());
    EXPECT_TRUE(controller->openHotkeyWindow()->keyboard()->paused());
    session.setInFront(true);
    EXPECT_FALSE(controller->openHotkeyWindow()->keyboard()->paused());
    EXPECT_FALSE(controller->keyboard()->paused());
}

TEST_F(HotkeyWidgets, ControlsAreInPlaceAndThePanelStartsHidden)
{
    create();
    auto* panel = controller->settingsPanel();
    EXPECT_EQ(panel->objectName(), "外形框设置");
    EXPECT_EQ(panel->geometry(), QRect(120, 240, 312, 280));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(controller->hotkeySwitch()->objectName(), "图形按钮快捷开关");
    EXPECT_EQ(controller->hotkeySwitch()->geometry(), QRect(500, 653, 48, 20));
    EXPECT_TRUE(controller->hotkeySwitch()->isChecked());
    // The timer period in milliseconds. The other tests of this fixture call poll() themselves
    // instead of waiting for it.
    EXPECT_EQ(controller->keyboard()->periodMs(), 30);

    const std::pair<const char*, const char*> named[] = {
        {"超级按钮4", "关闭设置窗口"}, {"按钮停止", "保存"}, {"按钮列表", "保存"}, {"按钮准心", "保存"},
        {"按钮列色", "保存"}, {"按钮准心色", "保存"}, {"按钮说话", "保存"},
    };
    for (const auto& [name, text] : named) {
        auto* b = child<QPushButton>(panel, name);
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text));
    }
    // Looked up as plain QWidget, so only presence under the panel is checked, not the class.
    for (const char* name : {"超级编辑框停止", "超级编辑框列表", "超级编辑框准心", "颜色选择器列表", "颜色选择器准心",
                             "超级编辑框说话", "选择框即时快捷键"})
        EXPECT_TRUE(child(panel, name)) << name;
    QStringList labels;
    for (auto* l : panel->findChildren<QLabel*>())
        labels << l->text();
    for (const char* text :
         {"停止播放快捷键：", "显示列表快捷键：", "显示准心快捷键：", "列表字体颜色：", "   准心颜色：", "按键说话键："})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;

    QStringList items;
    // Separators have no text to compare, so they become "-" and the expected list fixes their
    // place as well as the order of the items.
    for (auto* a : controller->gameModeMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"荧屏列表", "屏幕准心", "-", "配色设置"}));

    // "配色设置" and "关闭设置窗口" both flip the panel.
    controller->gameModeMenu()->colourSettingsItem()->trigger();
    // isHidden() rather than isVisible(): the parent window is never shown in this test, so
    // isVisible() would stay false even after the panel was told to show.
    EXPECT_FALSE(panel->isHidden());
    child<QPushButton>(panel, "超级按钮4")->click();
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(HotkeyWidgets, ClipHotkeysAndTheSwitch)
{
    create();
    // With 130 held, the press of 113 forms 130113 and matches the Ctrl+Q row. After the release,
    // 138 alone matches the F1 row.
    hold(130);
    press(113);
    release(130);
    press(138);
    press(97); // no row has A
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/q.wav", "play /m/f1.wav"}));
    EXPECT_EQ(nowPlaying, "f1.wav");

    controller->hotkeySwitch()->click();
    EXPECT_FALSE(controller->hotkeySwitch()->isChecked());
    press(138);
    EXPECT_EQ(player.calls.size(), 2u);
    // The switch stops clips, not key tracking. The last key before the click was 97, so 138 can
    // only come from the press made while the switch was off, and capture boxes go on working.
    EXPECT_EQ(controller->lastMainKey(), 138);
}

// Keys typed into a text field of Tarno's window are text; a capture box,
// whose job is to take the key, is no such field.
TEST_F(HotkeyWidgets, ClipHotkeysWaitWhileTheUserTypesIntoATextField)
{
    create();
    auto* field = new QLineEdit(&window);
    // Qt gives a widget the focus only in an active window, and activation arrives through events,
    // hence the wait for focusWidget() before any key is pressed.
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return QApplication::focusWidget() == field; }));
    press(138);
    EXPECT_TRUE(player.calls.empty());

    // The panel starts hidden, and a widget inside a hidden parent cannot take the focus.
    controller->settingsPanel()->show();
    // The capture box is itself a QLineEdit, so being a line edit is not enough to tell a text
    // field that holds hotkeys back.
    auto* capture = controller->settingsPanel()->findChild<QLineEdit*>(QStringLiteral("超级编辑框停止"));
    ASSERT_NE(capture, nullptr);
    capture->setFocus();
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return QApplication::focusWidget() == capture; }));
    press(138);
    EXPECT_EQ(player.calls, std::vector<std::string>{"play /m/f1.wav"});
}

TEST_F(HotkeyWidgets, CaptureBoxTakesTheLastReportedKey)
{
    create();
    auto* box = controller->settingsPanel()->edit(FunctionHotkey::Stop);
    // The steps share one box and one controller, so each starts from the previous result. Space
    // follows a filled Q box and Shift follows "小键盘 0", which means the empty results show the box
    // being cleared, not merely left empty.
    struct Step {
        const char* name;
        int reported; // key the device saw last, 0: none new
        Qt::KeyboardModifiers modifiers;
        CaptureBox expected;
    } steps[] = {
        {"F5 reported", 142, Qt::NoModifier, {"F5键", "142"}},
        {"Q reported, F5 not yet", 113, Qt::NoModifier, {"Q键", "113"}},
        {"Space", 32, Qt::NoModifier, {}},
        {"numpad 0", 162, Qt::NoModifier, {"小键盘 0", "162"}},
        {"Shift held", 0, Qt::ShiftModifier, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // With 0 nothing is pressed and the controller still remembers the key of the step before.
        if (s.reported)
            press(s.reported);
        // The Qt key is F5 in every step, yet the expected key follows the reported code: the box
        // takes what the device saw last and uses the Qt event only as the signal to do so.
        sendKey(box, Qt::Key_F5, s.modifiers);
        EXPECT_EQ(controller->settingsPanel()->box(FunctionHotkey::Stop), s.expected);
        EXPECT_EQ(box->text().toStdString(), s.expected.text);
    }
}

TEST_F(HotkeyWidgets, FunctionHotkeysAreSavedAndWorkAfterARestart)
{
    create();
    auto* panel = controller->settingsPanel();
    // Each capture needs its device press directly before the Qt event, or the box would take the
    // earlier key. This press also plays the F1 clip, which is why the player is cleared further
    // down.
    press(138);
    sendKey(panel->edit(FunctionHotkey::Stop), Qt::Key_F1);
    press(139);
    sendKey(panel->edit(FunctionHotkey::List), Qt::Key_F2);
    // Each function has its own save button; filling a box alone stores nothing.
    child<QPushButton>(panel, "按钮停止")->click();
    child<QPushButton>(panel, "按钮列表")->click();
    EXPECT_EQ(settings.text(storage::keys::StopName), "F1键");
    EXPECT_EQ(settings.text(storage::keys::StopValue), "138");

    create(); // a new start with the same settings file
    EXPECT_EQ(controller->settingsPanel()->box(FunctionHotkey::Stop), (CaptureBox{"F1键", "138"}));
    player.calls.clear();
    // Ctrl+F1 makes the clip code 130138, which no row holds, while the stop function looks at the
    // main key 138 whatever modifier is held. Only "stop" is recorded.
    hold(130);
    press(138); // Ctrl+F1 also stops, and the F1 clip cannot play
    release(130);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"stop"}));

    press(139);
    EXPECT_TRUE(overlayCalls.empty()) << "the list hotkey does nothing while the list is not shown";
    listShown = true;
    press(139);
    EXPECT_EQ(overlayCalls, (std::vector<std::string>{"flip list"}));

    // An empty box switches the function off and stores empty texts.
    controller->settingsPanel()->setBox(FunctionHotkey::Stop, {});
    child<QPushButton>(controller->settingsPanel(), "按钮停止")->click();
    // find() tells an empty stored text from a missing key, a difference that matters here: the
    // entry must exist and be empty.
    EXPECT_EQ(settings.find(storage::keys::StopName), std::optional<std::string>(""));
    EXPECT_EQ(settings.find(storage::keys::StopValue), std::optional<std::string>(""));
    player.calls.clear();
    // With the stop function off, F1 is free again and reaches its clip.
    press(138);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/f1.wav"}));
}

TEST_F(HotkeyWidgets, TalkKeyIsCapturedSavedAndItsOwnPressFiresNoHotkey)
{
    std::vector<int> keysSet;
    int own = 0;
    // Set before create(), because the controller reports the stored talk key as soon as it is
    // built; with nothing stored it reports 0.
    talkAccess.setKey = [&keysSet](int code) { keysSet.push_back(code); };
    talkAccess.heldKey = [&own] { return own; };
    create();
    EXPECT_EQ(keysSet, (std::vector<int>{0})) << "nothing stored: off";
    auto* panel = controller->settingsPanel();
    auto* box = panel->talkKeyEdit();
    // Both attempts below draw on this one device press. The first is refused for its Shift, the
    // second takes V.
    press(118);
    sendKey(box, Qt::Key_V, Qt::ShiftModifier);
    EXPECT_EQ(panel->talkKeyBox(), CaptureBox{}) << "no modifiers, as with the function hotkeys";
    sendKey(box, Qt::Key_V);
    EXPECT_EQ(panel->talkKeyBox(), (CaptureBox{"V键", "118"}));
    child<QPushButton>(panel, "按钮说话")->click();
    EXPECT_EQ(settings.text(storage::keys::TalkKeyName), "V键");
    EXPECT_EQ(settings.text(storage::keys::TalkKeyValue), "118");
    EXPECT_EQ(keysSet.back(), 118);

    create(); // a new start with the same settings file
    // The restarted controller passes the stored key on by itself, without the save button.
    EXPECT_EQ(keysSet.back(), 118);
    EXPECT_EQ(controller->settingsPanel()->talkKeyBox(), (CaptureBox{"V键", "118"}));

    // A clip on the talk key itself, so that a press wrongly taken for the user's would show up as
    // a play call.
    rows.push_back({"3", "v.wav", "V键", "/m/v.wav", 118});
    player.calls.clear();
    // heldKey now names the key the program is holding down itself. While it equals 118, a 118
    // from the device is neither a hotkey nor the last main key, so it cannot end up in a capture
    // box either.
    own = 118; // Tarno holds V for a clip
    hold(118);
    // The program's hold ends before the device reports the key up, so the release is polled with
    // heldKey at 0 and still must not play anything.
    own = 0;
    release(118);
    EXPECT_TRUE(player.calls.empty()) << "Tarno's own press played a clip";
    EXPECT_NE(controller->lastMainKey(), 118);
    press(118); // the user's own
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/v.wav"}));

    // An empty box switches push-to-talk off.
    controller->settingsPanel()->setTalkKeyBox({});
    child<QPushButton>(controller->settingsPanel(), "按钮说话")->click();
    EXPECT_EQ(keysSet.back(), 0);
    EXPECT_EQ(settings.find(storage::keys::TalkKeyValue), std::optional<std::string>(""));
}

TEST_F(HotkeyWidgets, InstantHotkeysBoxIsStoredAndFiresClipsAtTheFirstPoll)
{
    create();
    auto* instant = child<QCheckBox>(controller->settingsPanel(), "选择框即时快捷键");
    ASSERT_TRUE(instant);
    EXPECT_FALSE(instant->isChecked()) << "off by default";
    EXPECT_FALSE(settings.find(storage::keys::InstantHotkeys)) << "showing the default writes nothing";
    keys.press(138);
    controller->keyboard()->poll();
    EXPECT_TRUE(player.calls.empty()) << "off: a clip waits for the next poll";
    // The key goes up after a single poll, so in the default mode this short press never plays.
    // The exact call list checked after the next press would show a late one.
    release(138);

    instant->click();
    EXPECT_EQ(settings.text(storage::keys::InstantHotkeys), "1");
    keys.press(138);
    controller->keyboard()->poll();
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/f1.wav"}));
    // This is the poll at which the default mode would fire, so it would expose a clip played
    // twice for one press.
    controller->keyboard()->poll();
    release(138);
    EXPECT_EQ(player.calls.size(), 1u) << "Held fires nothing more";

    create(); // a new start keeps it on
    // Looked up again because create() has deleted the earlier checkbox.
    instant = child<QCheckBox>(controller->settingsPanel(), "选择框即时快捷键");
    EXPECT_TRUE(instant->isChecked());
    player.calls.clear();
    keys.press(138);
    controller->keyboard()->poll();
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/f1.wav"}));
    release(138);

    instant->click();
    // Switching off stores "0" instead of removing the entry.
    EXPECT_EQ(settings.text(storage::keys::InstantHotkeys), "0");
}

TEST_F(HotkeyWidgets, ColoursAreStoredAndAppliedOnlyToAShownOverlay)
{
    create();
    auto* panel = controller->settingsPanel();
    // Colours are numbers with red in the lowest byte: 0x0000FF is red and stored as 255, 0x00FF00
    // is green and stored as 65280.
    panel->listColourPicker()->setColour(0x0000FF);
    child<QPushButton>(panel, "按钮列色")->click();
    EXPECT_EQ(settings.number(storage::keys::ListColour), 255);
    EXPECT_TRUE(overlayCalls.empty());
    // Only the list counts as shown from here on. Saving the crosshair colour therefore stores it
    // without an overlay call, and saving the unchanged list colour again now applies it.
    listShown = true;
    panel->crosshairColourPicker()->setColour(0x00FF00);
    child<QPushButton>(panel, "按钮准心色")->click();
    EXPECT_EQ(settings.number(storage::keys::CrosshairColour), 65280);
    child<QPushButton>(panel, "按钮列色")->click();
    EXPECT_EQ(overlayCalls, (std::vector<std::string>{"list colour 255"}));
    // Three different bytes, so swapping red and blue in just one direction would show, giving
    // 0x563412.
    EXPECT_EQ(colourRef(fromColourRef(0x123456)), 0x123456);
}

// The boxes show what the overlays draw with: the stored colour when it
// counts, else the overlay's own, also after a restart.
TEST_F(HotkeyWidgets, ColourBoxesShowTheColoursInUse)
{
    // The overlays' defaults are kept as RGB, while the pickers work in the stored byte order, so
    // they are converted before comparing.
    const int listDefault = int(overlays::colourRefFromRgb(overlays::ScreenListDefaultTextColour));
    const int crosshairDefault = int(overlays::colourRefFromRgb(overlays::CrosshairDefaultColour));
    // A stored value counts only above 0: "16711680" comes back as 0xFF0000, while "0", "-5" and a
    // missing key all leave the default.
    struct Case {
        const char* name;
        const char* storedList; // nullptr: no key
        const char* storedCrosshair;
        int list, crosshair;
    } cases[] = {
        {"nothing stored", nullptr, nullptr, listDefault, crosshairDefault},
        {"both stored", "255", "16711680", 255, 0xFF0000},
        {"0 and less keep the overlays' own", "0", "-5", listDefault, crosshairDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings object is shared by all cases, so its file is removed to keep one case's
        // keys out of the next.
        std::filesystem::remove(settings.path());
        if (c.storedList)
            settings.setText(storage::keys::ListColour, c.storedList);
        if (c.storedCrosshair)
            settings.setText(storage::keys::CrosshairColour, c.storedCrosshair);
        create();
        EXPECT_EQ(controller->settingsPanel()->listColourPicker()->colour(), c.list);
        EXPECT_EQ(controller->settingsPanel()->crosshairColourPicker()->colour(), c.crosshair);
    }
    EXPECT_EQ(crosshairDefault, 65280) << "the crosshair draws green unless told otherwise";
}

// A capture box holds only what its key handler put there: dropped or
// middle-click-pasted text would be saved, or confirmed, as if it were a key.
TEST_F(HotkeyWidgets, CaptureBoxesRefuseDropsAndPaste)
{
    create();
    selected = 0;
    controller->setHotkeyForSelection();
    ASSERT_TRUE(controller->openHotkeyWindow());
    auto* panel = controller->settingsPanel();
    panel->show();
    const std::pair<const char*, CaptureEdit*> boxes[] = {
        {"超级编辑框停止", panel->edit(FunctionHotkey::Stop)},
        {"超级编辑框列表", panel->edit(FunctionHotkey::List)},
        {"超级编辑框准心", panel->edit(FunctionHotkey::Crosshair)},
        {"超级编辑框1", child<CaptureEdit>(controller->openHotkeyWindow(), "超级编辑框1")},
    };
    // Middle-click pastes the primary selection, not the ordinary clipboard. On a platform without
    // one nothing could be pasted and the check would prove nothing, hence the assertion that
    // follows.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"), QClipboard::Selection);
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(box);
        // Text and code are filled in directly, so the checks below can see either of them being
        // altered.
        box->setText(QStringLiteral("F5键"));
        box->setCodeText(QStringLiteral("142"));
        EXPECT_FALSE(box->acceptDrops());

        QMimeData mime;
        mime.setText(QStringLiteral("dropped"));
        const QPoint at(box->width() / 2, box->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        EXPECT_FALSE(enter.isAccepted());
        // Sent although the drag was refused. Qt would not normally go on to a drop, but sending
        // it directly also tests the box's own handling of one.
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        EXPECT_EQ(box->text().toStdString(), "F5键");

        // QLineEdit inserts the selection when the middle button is released, so a press alone
        // would not exercise the paste. On release the set of held buttons is already empty, as Qt
        // reports it.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::MiddleButton,
                              type == QEvent::MouseButtonPress ? Qt::MiddleButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(box, &click);
        }
        EXPECT_EQ(box->text().toStdString(), "F5键");
        EXPECT_EQ(box->codeText().toStdString(), "142");
    }
}

TEST_F(HotkeyWidgets, HotkeyWindowAssignsRefusesAndRemoves)
{
    create();
    selected = 0;
    controller->setHotkeyForSelection();
    HotkeyWindow* dialog = controller->openHotkeyWindow();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "快捷键设置");
    EXPECT_EQ(dialog->size(), QSize(419, 130));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    auto* keyBox = child<CaptureEdit>(dialog, "超级编辑框1");
    auto* modifiers = child<QComboBox>(dialog, "组合框1");
    ASSERT_TRUE(keyBox && modifiers);
    EXPECT_TRUE(keyBox->text().isEmpty());
    EXPECT_EQ(modifiers->count(), 4);
    EXPECT_EQ(modifiers->itemText(1), "ctrl +");
    EXPECT_EQ(child<QPushButton>(dialog, "按钮1")->text(), "确认");

    // F1 twice in the key box: the clip already on F1 plays through the main
    // window's device meanwhile, and "确认" with "无" clashes with it.
    auto pressInDialog = [&](int code, int qtKey) {
        // The main window and the dialog read the keys through separate pollers, so each gets its
        // two polls before the Qt event reaches the box. dialog and keyBox are captured by
        // reference, which lets the helper serve the second dialog further down too.
        keys.press(code);
        controller->keyboard()->poll();
        dialog->keyboard()->poll();
        controller->keyboard()->poll();
        dialog->keyboard()->poll();
        sendKey(keyBox, qtKey);
        keys.release(code);
        controller->keyboard()->poll();
        dialog->keyboard()->poll();
    };
    pressInDialog(138, Qt::Key_F1);
    pressInDialog(138, Qt::Key_F1);
    EXPECT_EQ(keyBox->text(), "F1键");
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/f1.wav", "play /m/f1.wav"}));
    // With no modifier the code would be 138, which row 1 already has. The refusal shows a toast,
    // saves nothing and leaves the dialog open for another try.
    EXPECT_EQ(dialog->confirm(), ConfirmOutcome::InUse);
    EXPECT_EQ(toasts.bodies, (std::vector<std::string>{"该热键已被占用"}));
    EXPECT_EQ(saves, 0);

    // Alt turns the same key into 132 * 1000 + 138 = 132138, which no row uses.
    modifiers->setCurrentIndex(2); // alt +
    EXPECT_EQ(dialog->confirm(), ConfirmOutcome::Assigned);
    EXPECT_EQ(rows[0].hotkeyText, "ALT+F1键");
    EXPECT_EQ(rows[0].hotkey, 132138);
    EXPECT_EQ(saves, 1);
    // The closed dialog is destroyed by a deferred delete, which processEvents() does not carry
    // out when called at this level. Posting those events explicitly makes the dialog really gone
    // before the next check.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller->openHotkeyWindow()) << "closed and gone after 确认";

    // Space empties the box; "确认" then removes the hotkey.
    controller->setHotkeyForSelection();
    // Both pointers are renewed because the first dialog no longer exists.
    dialog = controller->openHotkeyWindow();
    keyBox = child<CaptureEdit>(dialog, "超级编辑框1");
    pressInDialog(32, Qt::Key_Space);
    EXPECT_TRUE(keyBox->text().isEmpty());
    EXPECT_EQ(dialog->confirm(), ConfirmOutcome::Removed);
    EXPECT_EQ(rows[0].hotkey, 0);
    EXPECT_EQ(rows[0].hotkeyText, "");
    // One save for the assignment and one for the removal; the refused attempt added none.
    EXPECT_EQ(saves, 2);
}

TEST_F(HotkeyWidgets, ListMenuCommandsSaveTheList)
{
    create();
    // Without a selection both commands must return without touching the list.
    selected = -1;
    controller->removeSelectedHotkey();
    controller->setHotkeyForSelection();
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(controller->openHotkeyWindow()) << "nothing to edit without a selection";

    selected = 1;
    controller->removeSelectedHotkey();
    EXPECT_EQ(rows[1].hotkey, 0);
    EXPECT_EQ(rows[2].hotkey, 130113);
    EXPECT_EQ(saves, 1);

    // After the removal only q.wav still has a hotkey, so it moves to the front. The rows are
    // renumbered from "1", though the fixture's own numbers start at "0", and the selection is
    // cleared because its index would now point to another clip.
    controller->hotkeysFirst();
    EXPECT_EQ(rows[0].name, "q.wav");
    EXPECT_EQ(rows[0].number, "1");
    EXPECT_EQ(rows[2].number, "3");
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(saves, 2);

    controller->removeAllHotkeys();
    for (const auto& r : rows)
        EXPECT_EQ(r.hotkey, 0);
    // Clearing all rows is one replacement of the list, hence one more save and not one per row.
    EXPECT_EQ(saves, 3);
}

TEST_F(HotkeyWidgets, SwitchPaintsBothStates)
{
    cliplist::SwitchButton sw(true);
    sw.resize(48, 20);
    for (bool on : {true, false}) {
        sw.setChecked(on);
        QImage image(sw.size(), QImage::Format_ARGB32);
        // A transparent start has equal red and green, so a pixel the button left unpainted fails
        // both strict comparisons below.
        image.fill(Qt::transparent);
        sw.render(&image);
        // The track along its top edge: green when on, red when off.
        const QColor track = image.pixelColor(sw.width() / 2, 2);
        if (on)
            EXPECT_GT(track.green(), track.red());
        else
            EXPECT_GT(track.red(), track.green());
    }
}

TEST(KeyboardPollerTest, ScanStopsWhenAHandlerDestroysTheWindow)
{
    // On the heap because the handler deletes it in the middle of a poll. The poller is its child
    // and dies with it, so poll() has to notice this and touch no member afterwards.
    auto* owner = new QWidget;
    test::HandKeys hand;
    auto* poller = new KeyboardPoller(owner, hand.source());
    std::vector<KeyEvent> seen;
    QObject::connect(poller, &KeyboardPoller::keyEvent, [&](const KeyEvent& e) {
        seen.push_back(e);
        delete owner;
    });
    hand.press(97);
    // A second key is down as well, so a scan that went on after the deletion would report 98 too.
    hand.press(98);
    poller->poll();
    EXPECT_EQ(seen, (std::vector<KeyEvent>{{97, KeyState::Pressed}}));
}

// A source that loses its keyboard and takes it again through a new
// descriptor (X11 reconnects): the window must then be woken through the new
// one, or no hotkey works again while every key is up.
TEST(KeyboardPollerTest, AKeyboardTakenAgainWakesThroughItsNewDescriptor)
{
    // A key source on a pipe: the read end is what the poller waits on, and a byte written to the
    // other end wakes it. Setting broken plays the loss of the connection, and acquire() mends it
    // with a new pipe.
    struct Source : platform::KeySource {
        int pipeEnds[2] = {-1, -1};
        bool broken = false;
        platform::KeyMap down;
        ~Source() override { closePipe(); }
        void closePipe()
        {
            // exchange() sets the slot to -1 as it closes, so a second call, such as the one from
            // the destructor, does not close a number that may belong to something else by then.
            for (int& fd : pipeEnds)
                if (fd >= 0)
                    ::close(std::exchange(fd, -1));
        }
        bool acquire() override
        {
            // A working pipe is kept, so repeated calls do not change the descriptor the poller is
            // waiting on.
            if (pipeEnds[0] >= 0 && !broken)
                return true;
            int fresh[2];
            if (::pipe2(fresh, O_NONBLOCK) != 0)
                return false;
            // The system hands out the lowest free numbers. Closing the old pipe first could give
            // the new one the same number, and the test could not tell them apart.
            closePipe(); // after the new pair exists, so its numbers differ
            pipeEnds[0] = fresh[0];
            pipeEnds[1] = fresh[1];
            broken = false;
            return true;
        }
        bool read(platform::KeyMap& keys) override
        {
            keys = down;
            return !broken;
        }
        int wakeDescriptor() const override { return pipeEnds[0]; }
        bool takeWakeUps() override
        {
            char bytes[16];
            bool any = false;
            // Empties the pipe so that it stops being readable. O_NONBLOCK is what ends the loop:
            // on an empty pipe read() returns -1 instead of waiting.
            while (::read(pipeEnds[0], bytes, sizeof bytes) > 0)
                any = true;
            // A broken source also answers true, so the wake-up leads to a read, whose failure is
            // what reveals the loss.
            return any || broken;
        }
        void wake() const { ASSERT_EQ(::write(pipeEnds[1], "k", 1), 1); }
    };
    QWidget owner;
    auto own = std::make_unique<Source>();
    // Taken before the source is moved into the poller, which owns it from then on. The reference
    // holds only as long as the poller lives.
    Source& source = *own;
    auto* poller = new KeyboardPoller(&owner, std::move(own));
    std::vector<KeyEvent> seen;
    QObject::connect(poller, &KeyboardPoller::keyEvent, [&](const KeyEvent& e) { seen.push_back(e); });
    // Runs the event loop so that the poller can take the source and start waiting on its first
    // descriptor.
    test::processEventsFor(3 * KeyboardPoller::defaultPeriodMs);
    const int first = source.wakeDescriptor();

    source.broken = true;
    // This byte goes into the old pipe, the only one the poller is waiting on at this point.
    source.wake();
    test::processEventsFor(3 * KeyboardPoller::defaultPeriodMs);
    ASSERT_NE(source.wakeDescriptor(), first) << "taken again through a new descriptor";
    EXPECT_TRUE(poller->reading());

    source.down.set(97);
    // By now the byte goes into the new pipe. A poller still waiting on the old descriptor would
    // sleep through it and report nothing.
    source.wake();
    test::processEventsFor(3 * KeyboardPoller::defaultPeriodMs);
    // Held is reported once, although the key stays down for the rest of the wait.
    EXPECT_EQ(seen, (std::vector<KeyEvent>{{97, KeyState::Pressed}, {97, KeyState::Held}}));
}
