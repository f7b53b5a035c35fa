// Tests that need the display's tray host or the pointer, so they run alone.

#include "WindowFixture.h"
#include "audio/OutputControlsBinding.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "platform/ChildProcess.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/WindowManager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

using namespace tarno;
using test::waitUntilWithEvents;

namespace {

// A tray host on the test display, so that the tray icon has somewhere to live.
class TrayTest : public test::WindowFixture {
protected:
    // One tray process serves the whole suite; holding it by pointer lets TearDownTestSuite end
    // and delete it at a fixed moment instead of during static destruction.
    static inline QProcess* trayHost = nullptr;

    static void SetUpTestSuite()
    {
        trayHost = new QProcess;
        trayHost->start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--width", "10", "--height",
                                                     "24", "--SetDockType", "true", "--transparent", "false"});
        trayHost->waitForStarted();
        // A started process has not necessarily claimed the tray yet, so this polls for up to 10 s
        // with events running. A timeout is not reported here; SetUp's assertion then fails each
        // test.
        waitUntilWithEvents([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    }
    static void TearDownTestSuite()
    {
        trayHost->kill();
        // kill() returns before the process has ended, and a QProcess should not be deleted while
        // its child still runs.
        trayHost->waitForFinished();
        delete trayHost;
        trayHost = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "no tray host"; }
};

TEST_F(TrayTest, TrayIconCarriesTheCaptionAsTip)
{
    open();
    QSystemTrayIcon* tray = window->systemTray();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->toolTip(), cliplist::MainWindow::captionText());
    EXPECT_TRUE(tray->icon().availableSizes().contains(QSize(16, 16)));
    QMenu* menu = tray->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("托盘的"));
    // Fatal on a mismatch, because the next line indexes the first action.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("退出"));
}

TEST_F(TrayTest, CloseHidesAndATrayClickBringsTheWindowBack)
{
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->clipList().setSelection(-1);
    // close() returns false when the window refuses the close event, so this shows the window hid
    // itself rather than closing.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->systemTray()->isVisible());
    EXPECT_TRUE(player.calls.empty()); // playback goes on

    // The double click is tried while the window is still hidden. After the single click it would
    // already be visible, and the check would prove nothing.
    emit window->systemTray()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window->isVisible());
    emit window->systemTray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

// Where the X server has the window's client area, as a user sees it.
std::optional<QPoint> clientPosition(WId window)
{
    const platform::RunResult r = platform::runProgram({"xwininfo", "-id", std::to_string(window)}, 10000);
    const auto field = [&](const std::string& name) -> std::optional<int> {
        const auto at = r.out.find(name);
        if (at == std::string::npos)
            return std::nullopt;
        return std::stoi(r.out.substr(at + name.size()));
    };
    const auto x = field("Absolute upper-left X:");
    const auto y = field("Absolute upper-left Y:");
    if (r.exitCode != 0 || !x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

// The position once the window manager has framed and placed the window and
// it has stayed put for a moment.
std::optional<QPoint> settledPosition(QWidget* window)
{
    std::optional<QPoint> last;
    int same = 0;
    waitUntilWithEvents(
        [&] {
            const auto now = window->isVisible() ? clientPosition(window->winId()) : std::nullopt;
            same = now && now == last ? same + 1 : 0;
            last = now;
            return same >= 5;
        },
        10000);
    return same >= 5 ? last : std::nullopt;
}

// With a window manager the window has a frame, and its position can be
// read as the frame's or the client's; mixing the two moves it by the frame
// each time it is shown again or the program starts again.
TEST_F(TrayTest, TheWindowComesBackWhereTheUserLeftIt)
{
    test::WindowManager wm;
    ASSERT_TRUE(wm.ok()) << "jwm did not start";
    dir.write("Documents/DURO/Music/.keep", ""); // as the self-check leaves it: Duro.ini can be written
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntilWithEvents([&] { return window->frameGeometry() != window->geometry(); }, 10000))
        << "no frame from the window manager";
    const std::optional<QPoint> placed = settledPosition(window.get());
    ASSERT_TRUE(placed);

    // The user drags it by its title bar with the real pointer.
    const QPoint grab = window->frameGeometry().topLeft() + QPoint(window->frameGeometry().width() / 2,
                                                                  (window->geometry().top() - window->frameGeometry().top()) / 2);
    const QPoint drop = grab + QPoint(237, 151);
    const auto text = [](int v) { return std::to_string(v); };
    ASSERT_EQ(platform::runProgram({"xdotool", "mousemove", text(grab.x()), text(grab.y()), "mousedown", "1", "sleep",
                                    "0.2", "mousemove", text(grab.x() + 40), text(grab.y() + 30), "sleep", "0.2",
                                    "mousemove", text(drop.x()), text(drop.y()), "sleep", "0.2", "mouseup", "1"},
                                   10000)
                  .exitCode,
              0);
    const std::optional<QPoint> left = settledPosition(window.get());
    ASSERT_TRUE(left);
    ASSERT_EQ(*left - *placed, QPoint(237, 151)) << "the drag did not move it as the pointer went";
    // Saved when the move is over, not only at some later moment.
    test::processEventsFor(1500);

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("restored from the tray, time " + std::to_string(round));
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(waitUntilWithEvents([&] { return !window->isVisible(); }, 5000));
        test::processEventsFor(200);
        emit window->systemTray()->activated(QSystemTrayIcon::Trigger);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(settledPosition(window.get()), left);
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("after a restart, time " + std::to_string(round));
        window.reset();
        test::processEventsFor(200);
        open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(settledPosition(window.get()), left);
    }
}

TEST_F(TrayTest, ExitStopsPlaybackAndCaptureAndEndsTheWindowsLife)
{
    std::vector<std::string> order;
    cliplist::MainWindowHooks hooks;
    // Notes the player's latest call at the moment capture stops. If capture stopped first, the
    // entry would name an earlier call instead of "stop"; a second run of the hook would add a
    // second entry.
    hooks.stopCapture = [&] { order.push_back("capture after " + player.calls.back()); };
    // Run the window the way the program does: its destruction ends the loop.
    QPointer<cliplist::MainWindow> w = new cliplist::MainWindow(services(hooks));
    w->show();
    player.play("/m/a.mp3");
    QEventLoop life;
    QObject::connect(w, &QObject::destroyed, &life, &QEventLoop::quit);
    // The zero timer fires only once the loop runs. Triggered before exec(), the window's
    // destruction could send a quit that the loop would never see.
    QTimer::singleShot(0, w, [&] { w->systemTray()->contextMenu()->actions()[0]->trigger(); });
    // Ends the loop after 10 s if the window survives, so the test fails on the null check below
    // instead of hanging.
    QTimer::singleShot(10000, &life, &QEventLoop::quit);
    life.exec();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(player.calls.back(), "stop");
    EXPECT_EQ(order, std::vector<std::string>{"capture after stop"});
}


// Whether some 100 ms of the recording is mostly a tone of this frequency.
bool hearsTone(const QByteArray& pcm, int hz, int rate = 48000)
{
    const int window = rate / 10;
    // Two bytes per mono sample; the division drops an odd last byte, which a pipe read can leave.
    const int samples = static_cast<int>(pcm.size() / 2);
    // Nothing recorded yet: no data to copy from.
    if (samples < window)
        return false;
    std::vector<int16_t> s(static_cast<size_t>(samples));
    std::memcpy(s.data(), pcm.data(), static_cast<size_t>(samples) * 2);
    // Windows overlap by half: at 48000 Hz they are 4800 samples long and start every 2400, so any
    // 150 ms of steady tone fills at least one completely.
    for (int start = 0; start + window <= samples; start += window / 2) {
        const std::span<const int16_t> part(s.data() + start, static_cast<size_t>(window));
        double energy = 0;
        for (int16_t x : part)
            energy += double(x) * x;
        // The mean square must pass 1e5, an RMS of about 316, before the tone's share is computed,
        // so near silence never counts. A sine peaking at 12000 has a mean square of 72,000,000.
        if (energy / window > 1e5 && test::toneShare(part, hz, rate) > 0.5)
            return true;
    }
    return false;
}

TEST_F(TrayTest, DroppedClipPlaysIntoTheVirtualDeviceAndTheListSurvivesARestart)
{
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());
    // The sink is loaded before the audio instances and the window are made, since the output box
    // is expected to show it at once.
    ASSERT_GE(pulse.loadNullSink("tarno_virtual", "Tarno_virtual"), 0);
    // The program's own clip player, on the audio instances it runs on.
    platform::AudioInstances instances = platform::makeAudioInstances();
    audio::OutputPlayer outputPlayer(*instances.clips, *instances.dual);
    const QString clip = sourceClip("tone.wav", test::toneWavImage({1.5, 1000, 12000 / 32768.0, 48000, 1}));

    cliplist::MainWindowHooks hooks;
    // The hook refers to the player and settings, both of which outlive the window.
    hooks.initialiseOutput = [&](cliplist::MainWindow& w) { audio::bindOutputControls(outputPlayer, settings, &w); };
    auto w = std::make_unique<cliplist::MainWindow>(
        cliplist::MainWindowServices{layout, settings, outputPlayer, toasts, shell, hooks});
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("输出通道"))->currentText(), QStringLiteral("Tarno_virtual"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* list = w->findChild<QTreeView*>(QStringLiteral("list"));
    test::dropFiles(list, {clip});
    // The drop is delivered synchronously, but the row may appear later, so the test waits for it.
    ASSERT_TRUE(waitUntilWithEvents([&] { return w->clipList().rowCount() == 1; }, 10000));
    auto rows = w->clipList().rows();

    QProcess recorder;
    QByteArray recorded;
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [&] { recorded += recorder.readAllStandardOutput(); });
    // A null sink's monitor carries what is played into it. The format matches what hearsTone
    // reads, and recording starts before the clip does.
    recorder.start(QStringLiteral("parec"), {"--device=tarno_virtual.monitor", "--raw", "--format=s16le",
                                             "--rate=48000", "--channels=1", "--latency-msec=5"});
    ASSERT_TRUE(recorder.waitForStarted());

    list->scrollTo(list->model()->index(0, 1));
    // visualRect answers in viewport coordinates, so the mouse events go to the viewport and not
    // to the list itself.
    const QRect cell = list->visualRect(list->model()->index(0, 1));
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(w->clipList().nowPlayingText(), "tone.wav");
    EXPECT_TRUE(waitUntilWithEvents([&] { return hearsTone(recorded, 1000); }, 15000))
        << recorded.size() << " bytes recorded";
    recorder.kill();
    recorder.waitForFinished();

    // Start again over the same files: the same list, numbered from 0 as loaded rows are.
    w.reset();
    rows[0].number = "0";
    // The first window is gone by now. This one shares its layout and settings but uses the
    // fixture's recording player, so only the stored list is compared.
    open();
    EXPECT_EQ(window->clipList().rows(), rows);
}

} // namespace
