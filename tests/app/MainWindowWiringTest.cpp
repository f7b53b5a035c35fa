// The main window with its hotkeys, overlays and help buttons wired as the
// program wires them; keys go in through XTEST and are read by the real key
// source. A piece handed to the wrong slot (the list's flip where the
// crosshair's belongs, one colour setter for the other) shows here.
#include "app/MainWindowParts.h"
#include "cliplist/WindowFixture.h"
#include "help/FaqWindow.h"
#include "hotkeys/ColourPicker.h"
#include "hotkeys/GameModeMenu.h"
#include "hotkeys/SettingsPanel.h"
#include "overlays/OverlayController.h"
#include "overlays/ScreenListWindow.h"
#include "platform/TextCodec.h"
#include "support/KeyInjector.h"
#include "support/QtPixels.h"
#include "tarno/BuildSettings.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace tarno::test {
namespace {

// Keeps the targets instead of opening them, so no browser starts and the test can compare the
// addresses.
struct RecordingShell : platform::Shell {
    std::vector<std::string> opened;
    void open(const std::string& target) override { opened.push_back(target); }
};

// Pixels of the list box's exact text colour, read from its rendering.
int pixelsOfColour(overlays::ScreenListWindow* window, QColor colour)
{
    auto* box = window->findChild<QListWidget*>(QStringLiteral("列表框EX1"));
    // Only the rectangle of the list box is counted, so the same colour elsewhere in the window
    // does not matter.
    return test::renderedPixelsOfColour(window, box->geometry(), colour);
}

class MainWindowWiring : public WindowFixture {
protected:
    RecordingShell opener;
    // Declared after opener and therefore destroyed before it: the parts are given that shell.
    std::unique_ptr<app::MainWindowParts> parts;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test session's display";
        const std::string music = layout.musicFolder();
        // Four letters are enough content, since the test never taps F1 or F2 and so plays no
        // clip.
        dir.write("Documents/DURO/Music/a.wav", "RIFF");
        dir.write("Documents/DURO/Music/b.wav", "RIFF");
        dir.write("Documents/DURO/Music/MuList.txt",
                  platform::encodeLocal("a.wav|F1键|" + music + "a.wav|138\r\nb.wav|F2键|" + music + "b.wav|139\r\n"));
        // The F8 hotkey is stored before the parts are built, so the test need not set it through
        // the panel.
        settings.setText(storage::keys::ListName, "F8键");
        settings.setText(storage::keys::ListValue, "145");

        parts = std::make_unique<app::MainWindowParts>(
            app::MainWindowParts::Services{.settings = settings, .player = player, .toasts = toasts, .shell = opener});
        cliplist::MainWindowHooks hooks;
        // The order is fixed: the parts fill the hooks, open() takes them over to make the window,
        // and connect() needs that window.
        parts->addHooks(hooks);
        open(std::move(hooks));
        parts->connect(*window);
        window->show();
        ASSERT_TRUE(waitUntilWithEvents([&] { return window->isVisible(); }));
    }

    void TearDown() override
    {
        // The window comes from the base class and would otherwise outlive the parts wired to it.
        // TearDown also runs after a skipped SetUp, where resetting an empty pointer does nothing.
        window.reset();
        processEventsFor(50);
    }

    // Held past two polls of the keyboard, then let go.
    static void tap(const std::string& key)
    {
        // A failed ASSERT leaves only tap, not the calling test. The waits process events instead
        // of sleeping, because the window under test lives in this same process.
        ASSERT_TRUE(keyDown(key));
        processEventsFor(150);
        ASSERT_TRUE(keyUp(key));
        processEventsFor(150);
    }
};

// The blocks share one window and build on each other: the list opened first has to be visible
// again after the second F8 for the selection and colour steps.
TEST_F(MainWindowWiring, GameModeListHotkeysColoursAndHelpButtonsReachTheirTargets)
{
    parts->hotkeys()->gameModeMenu()->screenListItem()->trigger();
    overlays::ScreenListWindow* list = parts->overlays()->screenListHandle();
    ASSERT_NE(list, nullptr) << "荧屏列表 opens the list";
    ASSERT_TRUE(waitUntilWithEvents([&] { return list->isVisible(); }));
    // Two clips in MuList.txt give three items, so the list has one row more than there are clips.
    EXPECT_EQ(list->itemCount(), 3);
    EXPECT_TRUE(parts->hotkeys()->gameModeMenu()->screenListItem()->isChecked());

    {
        SCOPED_TRACE("the list hotkey hides and shows it");
        tap("F8");
        EXPECT_TRUE(waitUntilWithEvents([&] { return !list->isVisible(); }));
        tap("F8");
        EXPECT_TRUE(waitUntilWithEvents([&] { return list->isVisible(); }));
    }
    {
        SCOPED_TRACE("Ctrl+Down moves the selection on 时钟4");
        ASSERT_EQ(list->selection(), -1);
        // Control goes down first and is held for 100 ms, so that it is already seen as pressed
        // when Down follows.
        ASSERT_TRUE(keyDown("Control_L"));
        processEventsFor(100);
        ASSERT_TRUE(keyDown("Down"));
        // Down stays held during the wait and may move the selection more than once, so any row
        // from 1 on is accepted.
        EXPECT_TRUE(waitUntilWithEvents([&] { return list->selection() >= 1; }));
        // Both keys are released before the next block, or they would stay pressed for the whole
        // display.
        ASSERT_TRUE(keyUp("Down"));
        ASSERT_TRUE(keyUp("Control_L"));
        processEventsFor(150);
    }
    {
        SCOPED_TRACE("a colour save recolours the list");
        const QColor red(255, 0, 0);
        // No red pixel may exist beforehand, or the count after the save would prove nothing.
        ASSERT_EQ(pixelsOfColour(list, red), 0);
        auto* panel = parts->hotkeys()->settingsPanel();
        // The number carries red in its lowest byte: 255 must come out as QColor(255, 0, 0). Read
        // as 0xRRGGBB it would be blue, and the wait below would fail.
        panel->listColourPicker()->setColour(255);
        panel->findChild<QPushButton*>(QStringLiteral("按钮列色"))->click();
        EXPECT_TRUE(waitUntilWithEvents([&] { return pixelsOfColour(list, red) > 0; }));
        EXPECT_EQ(settings.number(storage::keys::ListColour), 255);
    }
    {
        SCOPED_TRACE("超级按钮9 opens the voice-pack page");
        control<QAbstractButton>("超级按钮9")->click();
        // The whole vector is compared, so a second opening, or one caused by an earlier block,
        // fails as well.
        EXPECT_EQ(opener.opened, (std::vector<std::string>{build::VoicePackAddress}));
    }
    {
        SCOPED_TRACE("超级按钮5 opens the FAQ window");
        bool faqShown = false;
        // The window is modal: it is looked for, and closed, from inside its loop.
        QTimer closer;
        // The timer repeats because the window may not be visible at the first tick.
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* faq = qobject_cast<help::FaqWindow*>(w); faq && faq->isVisible()) {
                    // A FAQ window counts only when its parent is the main window.
                    faqShown = faq->parentWidget() == window.get();
                    // Ends the modal loop; until then the click() below does not return, which is
                    // why the timer is started before it.
                    faq->reject();
                }
        });
        closer.start();
        control<QAbstractButton>("超级按钮5")->click();
        closer.stop();
        EXPECT_TRUE(faqShown);
    }
}

} // namespace
} // namespace tarno::test
