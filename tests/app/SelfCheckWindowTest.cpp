// The self-check window on the test display, with the real installer and a
// private PulseAudio daemon that starts without the virtual device.
#include "app/SelfCheckWindow.h"
#include "platform/ChildProcess.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace tarno;
using app::SelfCheckWindow;

namespace {

// find returns npos when the part is absent, so an empty part counts as contained in every text.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Plays the tone into the virtual speaker while recording the virtual
// microphone (not only the speaker's monitor): what a voice-chat program hears.
bool microphoneHearsTone(const std::string& wav)
{
    // The player waits 400 ms so that parec, started by the calling thread, is already recording
    // when the tone begins; otherwise its start could be lost. The lambda holds wav by reference,
    // so the thread has to be joined before this function returns.
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        platform::runProgram({"paplay", "-d", "tarno_virtual_cable", wav}, 10000);
    });
    // parec records until it is stopped, so the limit of 3000 is what ends it. The output gathered
    // up to then is still used below.
    auto rec = platform::runProgram({"parec", "-d", "tarno_virtual_mic", "--raw", "--format=s16le", "--rate=48000",
                                     "--channels=1", "--latency-msec=5"},
                                    3000);
    player.join();
    // Mono s16le has two bytes per sample. The division drops an odd last byte, and the copy below
    // uses the rounded size: 9601 bytes give 4800 samples and 9600 copied bytes.
    std::vector<int16_t> samples(rec.out.size() / 2);
    std::memcpy(samples.data(), rec.out.data(), samples.size() * 2);
    // Only the stretch that is not silence: the tone is all there is in it.
    auto loud = [](int16_t x) { return std::abs(x) > 100; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    // base() of a reverse iterator points one past the element it found, which makes it the end of
    // a half-open range. For {0, 500, -300, 0} first is index 1 and last is index 3, so 500 and
    // -300 remain.
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    // With nothing loud, first is end() and last is begin(); an empty recording makes them equal.
    // Both count as not heard, and the range constructor below never gets a reversed range.
    if (first >= last)
        return false;
    samples = std::vector<int16_t>(first, last);
    // The tone must dominate at 1000 Hz, while 1500 Hz serves as a control: noise spread over many
    // frequencies would fail one of the two limits.
    return test::toneShare(samples, 1000) > 0.5 && test::toneShare(samples, 1500) < 0.05;
}

// Each test gets its own HOME and storage layout and opens the window through services(), whose
// callbacks write into the counters here. runCheck() then drives the check from the test's own
// thread, so the counters need no locking.
class SelfCheckWindowTest : public ::testing::Test {
protected:
    // Child processes inherit the environment, so the real installer writes its configuration
    // under the temporary home. XDG_CONFIG_HOME has to go as well, because it takes precedence
    // over HOME/.config.
    void SetUp() override
    {
        if (const char* h = std::getenv("HOME"))
            oldHome = h;
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        // The window's callbacks capture this fixture, so it is deleted before the fixture's
        // members are. If it has already deleted itself, the QPointer is null and the delete does
        // nothing.
        delete window;
        ::setenv("HOME", oldHome.c_str(), 1);
    }

    // Fakes for the parts a test does not exercise; the real installer and
    // device list when `real` is set.
    SelfCheckWindow::Services services(bool real)
    {
        // Services that are not assigned below keep the defaults of the struct; with `real` set
        // that includes the device list and the waiting.
        SelfCheckWindow::Services s;
        if (real) {
            // The start is counted before the attempt, so installerStarts also includes starts
            // that fail.
            s.startInstaller = [this] {
                ++installerStarts;
                return platform::startBackgroundProcess({TARNO_EXECUTABLE, "--install-virtual-device"});
            };
        } else {
            // This name contains both Pellux and Tarno, so the check finds its device and goes on
            // to the storage steps without an installation.
            s.outputDeviceNames = [] { return std::vector<std::string>{"Pellux In (Tarno Virtual Cable)"}; };
            s.sleep = [](int) {};
        }
        // Messages are collected instead of shown, since a modal box would wait for a user and
        // block the test.
        s.showMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
        // Ending is only recorded; really quitting would take the test program down with it.
        s.endProgram = [this](int status) {
            ++programEnds;
            exitStatus = status;
        };
        return s;
    }

    void open(SelfCheckWindow::Services s)
    {
        // The lambda looks up onMainWindow when it is called, not now, so a test may replace that
        // member at any time before the check gets there.
        window = new SelfCheckWindow(layout, [this] { onMainWindow(); }, nullptr, std::move(s));
        window->show();
    }

    // Fires 时钟2 at once instead of after its two seconds and waits until
    // the check has run.
    void runCheck()
    {
        // The interval is checked before start(0), which overwrites it. The timer belongs to the
        // window and dies with it, so the loop asks the QPointer first and touches the timer only
        // while the window exists.
        auto* timer = window->findChild<QTimer*>(QStringLiteral("时钟2"));
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->interval(), 2000);
        timer->start(0);
        while (window && timer->isActive()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        // One more pass delivers what the check posted in its last step.
        QCoreApplication::processEvents();
    }

    QLabel* label(const char* name) const { return window->findChild<QLabel*>(QString::fromUtf8(name)); }
    std::string text(const char* name) const { return label(name)->text().toStdString(); }
    QColor colour(const char* name) const { return label(name)->palette().color(QPalette::WindowText); }

    // A test that assigns its own function here must increment mainWindows itself, as the default
    // no longer runs.
    std::function<void()> onMainWindow = [this] { ++mainWindows; };
    // Members are initialised in the order of declaration, and layout takes its paths from home,
    // so home has to stay above it.
    test::TempDir home;
    storage::StorageLayout layout{{home.file("Documents"), home.path(), home.path()}};
    // Becomes null as soon as the window is destroyed, whoever does it; the tests use this to see
    // whether the window is still there.
    QPointer<SelfCheckWindow> window;
    std::vector<std::string> messages;
    int programEnds = 0;
    // -1 stands for "not ended yet" and differs from the 1 expected after a failed installation.
    int exitStatus = -1;
    int mainWindows = 0;
    int installerStarts = 0;
    std::string oldHome;
};

} // namespace

TEST_F(SelfCheckWindowTest, ControlsAndFirstTexts)
{
    // Allocated on the heap without a parent, because the self-check window takes over its
    // disposal.
    auto* start = new QWidget;
    QPointer<QWidget> startWindow(start);
    window = new SelfCheckWindow(layout, [] {}, start, services(false));
    window->show();
    // Objects given to deleteLater() go only when their DeferredDelete event is delivered. Sending
    // just these events does that without running the timer's check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(startWindow); // the start window is disposed of as soon as we exist

    EXPECT_EQ(window->size(), QSize(520, 416));
    for (const char* name : {"外形框1", "透明标签1", "标签1", "标签状态", "标签状态1", "图片框1"})
        EXPECT_TRUE(window->findChild<QWidget*>(QString::fromUtf8(name))) << name;
    EXPECT_EQ(text("标签1"), "Tarno_完整性检测_ESC键可退出  版本：SR");
    EXPECT_EQ(text("标签状态"), "正在自我检查 请稍等....");
    EXPECT_EQ(text("标签状态1"), "设备侦测列表");
    auto* timer = window->findChild<QTimer*>(QStringLiteral("时钟2"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    // The drag handle lies over everything else.
    EXPECT_EQ(window->childAt(260, 300), label("透明标签1"));
}

TEST_F(SelfCheckWindowTest, EscapeClosesTheWindowAndEndsTheProgram)
{
    open(services(false));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack.
    QCoreApplication::sendEvent(window, &esc);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(mainWindows, 0);
}

TEST_F(SelfCheckWindowTest, DraggingTheFaceMovesTheWindow)
{
    open(services(false));
    // The move is processed before the position is read, so that `before` is the settled starting
    // point.
    window->move(100, 100);
    QCoreApplication::processEvents();
    QLabel* handle = label("透明标签1");
    const QPoint before = window->pos();
    const QPointF local(50, 50);
    // Computed once, before the window moves. The later events add their offset to this fixed
    // screen point, as a real pointer would.
    const QPointF global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    // A move changes no button, hence NoButton as the cause, while the left button is listed as
    // held. A handler that tests the held buttons sees a drag.
    QMouseEvent move(QEvent::MouseMove, local + QPointF(30, 20), global + QPointF(30, 20), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(30, 20), global + QPointF(30, 20), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
    EXPECT_EQ(window->pos(), before + QPoint(30, 20));
}

TEST_F(SelfCheckWindowTest, StorageFolders)
{
    // Check folder there, audio store missing: one √ line, then the main window.
    std::filesystem::create_directories(layout.checkFolder());
    std::string storageAtOpen;
    // The text is read inside the callback because it is wanted as it stood when the main window
    // opened, and the window may be gone once runCheck() returns.
    onMainWindow = [&] {
        ++mainWindows;
        storageAtOpen = text("标签状态1");
    };
    open(services(false));
    runCheck();
    EXPECT_EQ(mainWindows, 1);
    EXPECT_EQ(programEnds, 1); // the main window's end is the program's
    EXPECT_TRUE(std::filesystem::is_directory(layout.audioStoreFolder()));
    // Comparing the whole text also proves that creating the missing audio store added no line of
    // its own.
    EXPECT_EQ(storageAtOpen, "√ 检查根目录..." + layout.checkFolder());
    delete window;

    // A regular file named TRNPZ in the folder's place: red × line, the
    // window stays and no main window opens.
    std::filesystem::remove_all(home.file("Documents/TRNPZ"));
    home.write("Documents/TRNPZ", "not a folder");
    // The second half runs in the same fixture, so the counts of the first must not carry over.
    mainWindows = programEnds = 0;
    open(services(false));
    runCheck();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(text("标签状态1"), "× 检查根目录..." + layout.checkFolder());
    EXPECT_EQ(colour("标签状态1"), QColor(255, 0, 0));
    EXPECT_EQ(mainWindows, 0);
    EXPECT_EQ(programEnds, 0);
}

TEST_F(SelfCheckWindowTest, FreshMachineInstallsTheDeviceAndOpensTheMainWindow)
{
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());
    // The device has to be missing at first, or the check would find it and never start the
    // installer.
    ASSERT_FALSE(contains(pulse.pactl({"list", "short", "sinks"}).out, "tarno_virtual_cable"));
    // Half a second at 1000 Hz with a peak of 12000 in 16-bit samples: far above the silence limit
    // of 100, and short enough to fit into the recording after the 400 ms delay.
    const test::Tone tone{0.5, 1000, 12000 / 32768.0, 48000, 1};
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // paplay reads it.
    std::ofstream(home.file("tone.wav"), std::ios::binary) << test::toneWavImage(tone);

    std::string statusAtOpen;
    QColor colourAtOpen;
    std::string sinks, sources;
    bool heard = false;
    // Everything is measured inside the callback, which proves that the device already works at
    // the moment the main window opens and not merely some time later.
    onMainWindow = [&] {
        ++mainWindows;
        statusAtOpen = text("标签状态");
        colourAtOpen = colour("标签状态");
        sinks = pulse.pactl({"list", "short", "sinks"}).out;
        sources = pulse.pactl({"list", "short", "sources"}).out;
        heard = microphoneHearsTone(home.file("tone.wav"));
    };
    open(services(true));
    runCheck();

    EXPECT_EQ(installerStarts, 1);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(mainWindows, 1);
    // Green "installed" stood before the storage steps moved on.
    EXPECT_EQ(statusAtOpen, "检查储存文件");
    EXPECT_EQ(colourAtOpen, QColor(0, 255, 0));
    // pactl separates the columns of its short lists with tabs. The tab after the name demands
    // that the name ends there, so a longer one such as tarno_virtual_cable.monitor does not
    // match.
    EXPECT_TRUE(contains(sinks, "tarno_virtual_cable\t"));
    EXPECT_TRUE(contains(sources, "tarno_virtual_mic\t"));
    EXPECT_TRUE(heard);
    // Persisted for the next login, where each server reads it.
    EXPECT_TRUE(std::filesystem::exists(home.file(test::PrivatePulse::onPipeWire()
                                                      ? ".config/pipewire/pipewire-pulse.conf.d/tarno-virtual-cable.conf"
                                                      : ".config/pulse/default.pa")));
}

TEST_F(SelfCheckWindowTest, ExistingDeviceIsRecognisedByItsCaseSensitiveName)
{
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());
    struct Case {
        const char* description;
        // Pellux or Tarno alone is enough for a match, but a small p is not.
        bool present;
    } cases[] = {{"Pellux_only", true}, {"Cable_Tarno", true}, {"pellux_only", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        int module = pulse.loadNullSink("probe", c.description);
        ASSERT_GE(module, 0);
        mainWindows = programEnds = installerStarts = 0;
        messages.clear();
        auto s = services(true);
        // The real device list is kept and only the installer is replaced, so the lookup runs
        // against the private server while nothing is installed.
        s.startInstaller = [this]() -> std::unique_ptr<platform::BackgroundProcess> {
            ++installerStarts;
            return nullptr; // as if it could not be started: ends the check quickly
        };
        open(std::move(s));
        runCheck();
        if (c.present) {
            EXPECT_EQ(installerStarts, 0);
            EXPECT_EQ(mainWindows, 1);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_EQ(installerStarts, 1);
            EXPECT_EQ(mainWindows, 0);
            EXPECT_EQ(messages, std::vector<std::string>{"驱动程序安装失败！请鼠标右键 管理员身份运行"});
        }
        EXPECT_EQ(programEnds, c.present ? 1 : 0); // a failure waits for the user
        delete window;
        // The probe must go before the next case: with Cable_Tarno still loaded, the pellux_only
        // case would find a device and never reach the installer.
        pulse.unloadModule(module);
    }
}

TEST_F(SelfCheckWindowTest, AFailedInstallStaysUpWithItsReasonUntilClosedThenEndsAsAFailure)
{
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());
    test::TempDir emptyPath; // a PATH without pactl
    // The order matters: a stopped server is not started again, so the case that needs it running
    // comes first.
    struct Case {
        const char* what;
        bool stopServer;
        bool hidePactl;
        const char* reason;
    } cases[] = {
        {"pactl missing", false, true, "原因：找不到 pactl（请安装 pulseaudio-utils）"},
        {"no sound server", true, false, "原因：没有声音服务器在运行（PulseAudio 或 PipeWire）"},
    };
    const std::string oldPath = std::getenv("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stopServer)
            pulse.stop();
        if (c.hidePactl)
            ::setenv("PATH", emptyPath.path().c_str(), 1);
        programEnds = installerStarts = 0;
        open(services(true));
        // The installer runs within this call and inherits the PATH set above, which is why the
        // old PATH comes back only afterwards.
        runCheck();
        ::setenv("PATH", oldPath.c_str(), 1);
        // The installer itself was started; it is the installation that failed. This differs from
        // the null process of the test above, which ends in a message box.
        EXPECT_EQ(installerStarts, 1);
        ASSERT_TRUE(window);
        // Still up a while later, with the red line and the reason under it.
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(programEnds, 0);
        EXPECT_EQ(text("标签状态"), "驱动安装失败！请重新打开软件尝试！");
        EXPECT_EQ(colour("标签状态"), QColor(255, 0, 0));
        EXPECT_EQ(text("标签原因"), c.reason);
        EXPECT_TRUE(label("标签原因")->isVisible());
        EXPECT_EQ(colour("标签原因"), QColor(255, 0, 0));
        // A failed installation stops the check before the storage steps, so no folder has been
        // created.
        EXPECT_FALSE(std::filesystem::exists(layout.checkFolder()));

        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &esc);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
        EXPECT_EQ(programEnds, 1);
        EXPECT_EQ(exitStatus, 1);
    }
}
