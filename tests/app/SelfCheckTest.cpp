/*
 * Checks the startup self check: finding the virtual sound device, running the installer if it is
 * missing, then making the storage folders. Most tests replace the device list, the installer and
 * the clock with a World driven by a Scenario. SelfCheck polls these services and sleeps through
 * them, which moves the World's clock, so waits of several minutes finish at once and can be
 * measured. What the check shows goes to a RecordingView as an ordered log, compared together with
 * the outcome and the time used. The last test starts a real process instead, as it depends on how
 * the kernel reaps children.
 */
#include "app/InstallerImage.h"
#include "app/SelfCheck.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace tarno;
using app::SelfCheck;
using Outcome = SelfCheck::Outcome;

TEST(VirtualDeviceName, TarnoOrPelluxAnywhereInTheirOwnLetterCase)
{
    // A match can lie anywhere in the name but keeps its letter case: "My Pellux" counts, "pellux
    // in" and "PELLUX" do not.
    struct Case {
        const char* name;
        bool virtualDevice;
    } cases[] = {
        {"Pellux In (Tarno Virtual Cable)", true},
        {"Pellux Out", true},
        {"Tarno-专用通道", true},
        {"My Pellux", true},
        {"pellux in", false},
        {"PELLUX", false},
        {"tarno", false},
        {"Speakers (test)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::isVirtualDeviceName(c.name), c.virtualDevice) << c.name;
    // An empty device list has no virtual device, and one matching name among others is enough.
    EXPECT_FALSE(app::hasVirtualDevice({}));
    EXPECT_TRUE(app::hasVirtualDevice({"Speakers", "x Pellux y"}));
}

TEST(InstallerImage, ChosenByKernelVersionAndEdition)
{
    using app::InstallerImage;
    // The first image is for workstations from 6.2 up: 6.2 gets it, 6.1 does not, and servers get
    // the second image whatever their version. Major and minor have to be compared as a pair,
    // since 10.0 has a lower minor than 6.2. One version names two products, so 10.0 is "Windows
    // 10" or "Windows Server 2016" depending on the edition.
    struct Case {
        int major, minor;
        bool workstation;
        const char* name;
        InstallerImage image;
    } cases[] = {
        {10, 0, true, "Windows 10", InstallerImage::First},
        {10, 0, false, "Windows Server 2016", InstallerImage::Second},
        {6, 3, true, "Windows 8.1", InstallerImage::First},
        {6, 3, false, "Windows Server 2012 R2", InstallerImage::Second},
        {6, 2, true, "Windows 8", InstallerImage::First},
        {6, 2, false, "Windows Server 2012", InstallerImage::Second},
        {6, 1, true, "Windows 7", InstallerImage::Second},
        {6, 1, false, "Windows Server 2008 R2", InstallerImage::Second},
        {6, 0, true, "Windows Vista", InstallerImage::Second},
        {6, 0, false, "Windows Server 2008", InstallerImage::Second},
        {5, 1, true, "Windows XP", InstallerImage::Second},
        {5, 2, false, "Windows Server 2003", InstallerImage::Second},
        {5, 0, true, "Windows 2000", InstallerImage::Second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::windowsName(c.major, c.minor, c.workstation), c.name);
        EXPECT_EQ(app::installerImageFor(c.major, c.minor, c.workstation), c.image);
    }
}

namespace {

// Everything the check shows, in order, as one line per change.
class RecordingView : public app::SelfCheckView {
public:
    // The prefixes let the tests split the log: lines that begin with "storage", text and colour
    // alike, belong to the folder check, the rest to the driver.
    void setDriverStatus(const std::string& t) override { log.push_back("driver: " + t); }
    void setDriverStatusColour(int c) override { log.push_back("driver colour: " + std::to_string(c)); }
    void setStorageStatus(const std::string& t) override { log.push_back("storage: " + t); }
    void setStorageStatusColour(int c) override { log.push_back("storage colour: " + std::to_string(c)); }
    void showMessage(const std::string& t) override { log.push_back("message: " + t); }
    void setFailureReason(const std::string& t) override { log.push_back("reason: " + t); }
    std::vector<std::string> log;
};

// Test for this value before comparing with the clock: now >= -1 holds from the start, so Never
// would otherwise mean at once.
constexpr long Never = -1;

// An installer and the device it makes, on a clock that only the check's
// sleeps move, so waits of minutes take no time.
struct Scenario {
    // All times are points on the World's clock, counted from 0 and not from the start of the
    // installer. By default the installer starts working at once, never ends and makes no device.
    bool canStart = true;
    long startsAtMs = 0;
    long endsAtMs = Never;
    int exitStatus = 0;
    long deviceAtMs = Never; // Never: the device never appears
    std::string errorOutput = {};
};

// Turns a Scenario into the services that the check calls. The callbacks hold this and the Process
// holds a reference, so a World must outlive the check and must not be copied or moved while in
// use.
class World {
public:
    explicit World(Scenario s) : scenario(s) {}

    app::SelfCheckServices services()
    {
        app::SelfCheckServices s;
        s.outputDeviceNames = [this] {
            // Presence depends on the clock alone, not on the installer having been started, so a
            // device time of 0 describes a machine that already has it.
            bool present = scenario.deviceAtMs != Never && now >= scenario.deviceAtMs;
            return present ? std::vector<std::string>{"Speakers", "Pellux In (Tarno Virtual Cable)"}
                           : std::vector<std::string>{"Speakers"};
        };
        s.startInstaller = [this]() -> std::unique_ptr<platform::BackgroundProcess> {
            // Counted before the start can fail, so an attempt that gives no process is counted
            // too.
            ++installerStarts;
            if (!scenario.canStart)
                return nullptr;
            return std::make_unique<Process>(*this);
        };
        // Nothing but sleep moves the clock, so a loop in the check that polled without sleeping
        // would never end here.
        s.sleep = [this](int ms) { now += ms; };
        s.processEvents = [this] { ++eventRounds; };
        s.stopRequested = [this] { return stopAtMs != Never && now >= stopAtMs; };
        return s;
    }

    Scenario scenario;
    long now = 0;
    long stopAtMs = Never;
    int installerStarts = 0;
    int eventRounds = 0;

private:
    class Process : public platform::BackgroundProcess {
    public:
        explicit Process(World& w) : world(w) {}
        // Stays true after the end, so an installer that was over before the first look still
        // counts as having worked.
        bool hasStarted() override { return world.scenario.startsAtMs != Never && world.now >= world.scenario.startsAtMs; }
        std::optional<int> exitStatus() override
        {
            // No value means still running. The Never test comes first, as the clock is past -1
            // from the start.
            if (world.scenario.endsAtMs == Never || world.now < world.scenario.endsAtMs)
                return std::nullopt;
            return world.scenario.exitStatus;
        }
        std::string errorOutput() override { return world.scenario.errorOutput; }

    private:
        World& world;
    };
};

class SelfCheckRun : public ::testing::Test {
protected:
    Outcome run(World& world)
    {
        // begin() comes before run(), on the same object. The check lives for this call alone,
        // while the view and the folders belong to the fixture and carry over to a later run in
        // the same test.
        SelfCheck check(layout, view, world.services());
        check.begin();
        return check.run();
    }

    std::vector<std::string> driverLog() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : view.log)
            if (line.rfind("storage", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    // Must stay above layout: members are initialised in the order of declaration, and layout
    // takes its folders from the path of docs.
    test::TempDir docs;
    storage::StorageLayout layout{{docs.path(), docs.path(), docs.path()}};
    RecordingView view;
};

const std::string Checking = "driver: 正在自我检查 请稍等....";
const std::string Installing = "driver: 正在安装驱动 如提示安装 请允许安装....";
const std::string Working = "driver: 正在安装驱动 请稍后.....请允许安装.....";
const std::string Fine = "driver: 驱动正常...";
const std::string Storage = "driver: 检查储存文件";
// 255 is the low byte alone, which holds red; the 65280 of a good install is 0xFF00, the byte
// above it, which is green.
const std::string Red = "driver colour: 255";
const std::string Failed = "driver: 驱动安装失败！请重新打开软件尝试！";

} // namespace

TEST_F(SelfCheckRun, DevicePresentRunsNoInstaller)
{
    World world({.deviceAtMs = 0});
    EXPECT_EQ(run(world), Outcome::OpenMainWindow);
    EXPECT_EQ(world.installerStarts, 0);
    // The whole log is compared here: folders that are newly made add no storage lines.
    EXPECT_EQ(view.log, (std::vector<std::string>{Checking, Fine, Storage}));
    EXPECT_TRUE(std::filesystem::is_directory(layout.audioStoreFolder()));
}

TEST_F(SelfCheckRun, InstallerThatMakesTheDeviceTurnsTheLineGreen)
{
    // The first installer started and ended before the first look: it still
    // counts as started, then as finished.
    for (long ends : {5L, 20000L}) {
        // The view and the folders outlive one round. The second round finds the folders made by
        // the first and logs them, which is why driverLog() is compared rather than the whole log.
        view.log.clear();
        World world({.startsAtMs = 0, .endsAtMs = ends, .deviceAtMs = ends});
        EXPECT_EQ(run(world), Outcome::OpenMainWindow);
        EXPECT_EQ(driverLog(), (std::vector<std::string>{Checking, Installing, Working, "driver colour: 65280",
                                                      "driver: 驱动安装成功", Fine, Storage}));
        EXPECT_GE(world.now, ends);
        // This holds even when the installer ends at 5 ms, so the fixed pauses of the check must
        // also handle events in short steps.
        EXPECT_GT(world.eventRounds, 1000); // the window stayed responsive throughout
    }
}

TEST_F(SelfCheckRun, DeviceCountsOnlyOnceTheInstallerHasEnded)
{
    // The device is there at 5 s but the installer works until 60 s, so a check that went by the
    // device alone would finish far too early.
    World world({.startsAtMs = 0, .endsAtMs = 60000, .deviceAtMs = 5000});
    EXPECT_EQ(run(world), Outcome::OpenMainWindow);
    EXPECT_GE(world.now, 60000);
}

TEST_F(SelfCheckRun, InstallerFailuresLeaveTheRedLineWithItsReason)
{
    const std::string noServer = "tarno: installing the virtual audio device failed: no sound server answers: "
                                 "Connection failure: Connection refused\n";
    // The two limits frame the clock at the moment of giving up. An installer that never starts
    // working is given 50 s. One that works without ending, or ends without a device, is given 500
    // s; the one first seen at 2000 ms may take up to 503.2 s. A failure at 100 ms is reported
    // after 1000 ms at the earliest, one at 3000 ms by 4000 ms. With no process at all, no time
    // passes.
    struct Case {
        const char* what;
        Scenario scenario;
        std::vector<std::string> log;
        long minMs, maxMs; // clock of the check when it gave up
    } cases[] = {
        {"cannot be started",
         {.canStart = false},
         {Checking, Installing, "message: 驱动程序安装失败！请鼠标右键 管理员身份运行", Red, Failed,
          "reason: 原因：安装程序无法启动"},
         0,
         0},
        {"never seen working",
         {.startsAtMs = Never},
         {Checking, Installing, "message: 驱动程序安装失败！请允许驱动安装！", Red, Failed,
          "reason: 原因：安装程序没有开始工作"},
         1000 * 50,
         1000 * 50 + 10},
        {"no sound server",
         {.startsAtMs = 0, .endsAtMs = 3000, .exitStatus = 1, .errorOutput = noServer},
         {Checking, Installing, Working, Red, Failed, "reason: 原因：没有声音服务器在运行（PulseAudio 或 PipeWire）"},
         3000,
         4000},
        {"pactl missing",
         {.startsAtMs = 0,
          .endsAtMs = 100,
          .exitStatus = 1,
          .errorOutput = "tarno: installing the virtual audio device failed: no sound server answers: pactl could "
                         "not be run (is pulseaudio-utils installed?)\n"},
         {Checking, Installing, Working, Red, Failed, "reason: 原因：找不到 pactl（请安装 pulseaudio-utils）"},
         1000,
         1600},
        {"other failure in the installer's words",
         {.startsAtMs = 0,
          .endsAtMs = 100,
          .exitStatus = 1,
          .errorOutput = "tarno: a warning\ntarno: installing failed: could not create the virtual speaker: x\n"},
         {Checking, Installing, Working, Red, Failed,
          "reason: 原因：安装失败：tarno: installing failed: could not create the virtual speaker: x"},
         1000,
         1600},
        {"killed by a signal, nothing said",
         {.startsAtMs = 0, .endsAtMs = 1500, .exitStatus = -1},
         {Checking, Installing, Working, Red, Failed, "reason: 原因：安装失败：安装程序被终止"},
         1500,
         2000},
        {"ends well but the device never comes",
         {.startsAtMs = 0, .endsAtMs = 1000},
         {Checking, Installing, Working, Red, Failed, "reason: 原因：安装已结束，但虚拟设备没有出现"},
         1000 * 500,
         1000 * 500 + 1100},
        {"never ends",
         {.startsAtMs = 2000},
         {Checking, Installing, Working, Red, Failed, "reason: 原因：安装程序一直没有结束"},
         1000 * 500,
         1000 * 500 + 3200},
    };
    // Both sound server failures contain "no sound server answers", so the missing pactl has to be
    // told apart by the rest of its text. For other failures the reason shows the last line of the
    // error output: "tarno: a warning" is dropped and the line after it is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.log.clear();
        World world(c.scenario);
        EXPECT_EQ(run(world), Outcome::DriverFailed);
        // A failed installer is not started a second time.
        EXPECT_EQ(world.installerStarts, 1);
        EXPECT_EQ(view.log, c.log);
        EXPECT_GE(world.now, c.minMs);
        EXPECT_LE(world.now, c.maxMs);
        // The folder check comes after the driver, so a failed driver must leave no folder behind.
        EXPECT_FALSE(std::filesystem::exists(layout.checkFolder()));
    }
}

TEST_F(SelfCheckRun, ClosingTheWindowStopsTheWait)
{
    // This installer works but never ends, so without the stop the wait would last for the full
    // 500 s.
    World world({.startsAtMs = 0});
    world.stopAtMs = 30000;
    EXPECT_EQ(run(world), Outcome::Stopped);
    EXPECT_LT(world.now, 31000);
    // Being stopped is not a failure: neither the red colour nor a reason may follow the working
    // line.
    EXPECT_EQ(view.log.back(), Working);
}

TEST_F(SelfCheckRun, StorageFolders)
{
    const std::string root = layout.checkFolder();
    const std::string store = layout.audioStoreFolder();
    // A folder that was already there gets a line, a newly made one does not. With a file in place
    // of the check folder, the check ends before the pause, so the clock stays at 0; with a file
    // in place of the audio store, the first folder has passed and the pause has run.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        Outcome outcome;
        long pauseMs; // half a second of short steps lies between the two folders
        std::vector<std::string> storageLog;
    } cases[] = {
        {"nothing there: both made silently", [] {}, Outcome::OpenMainWindow, 500, {}},
        {"check folder there, audio store made",
         [&] { std::filesystem::create_directories(root); },
         Outcome::OpenMainWindow,
         500,
         {"storage: √ 检查根目录..." + root}},
        {"both there",
         [&] { std::filesystem::create_directories(store); },
         Outcome::OpenMainWindow,
         500,
         {"storage: √ 检查根目录..." + root, "storage: √ 检查音频列表..." + store}},
        {"a file named TRNPZ in the way",
         [&] { docs.write("TRNPZ", "x"); },
         Outcome::StorageFailed,
         0,
         {"storage colour: 255", "storage: × 检查根目录..." + root}},
        {"a file named 音频存储 in the way",
         [&] { docs.write("TRNPZ/音频存储", "x"); },
         Outcome::StorageFailed,
         500,
         {"storage: √ 检查根目录..." + root, "storage colour: 255", "storage: × 检查音频列表..." + store}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes whatever the case before left, a folder tree or a file in the way, and does
        // nothing if there is none.
        std::filesystem::remove_all(docs.file("TRNPZ"));
        c.prepare();
        view.log.clear();
        // With the device present the driver part does not sleep, so the clock at the end is the
        // pause between the folders alone and can be compared exactly.
        World world({.deviceAtMs = 0});
        EXPECT_EQ(run(world), c.outcome);
        std::vector<std::string> storageLog;
        for (const std::string& line : view.log)
            if (line.rfind("storage", 0) == 0)
                storageLog.push_back(line);
        EXPECT_EQ(storageLog, c.storageLog);
        EXPECT_EQ(world.now, c.pauseMs);
        // A plain file under the store's name is not a directory, so this is false for both
        // failures.
        EXPECT_EQ(std::filesystem::is_directory(store), c.outcome == Outcome::OpenMainWindow);
    }
}

TEST_F(SelfCheckRun, InstallerReapedByTheSystemStillCounts)
{
    // Started by a launcher that ignores SIGCHLD, we inherit that: the kernel
    // reaps the installer itself and its status is lost (ECHILD). A good
    // install must not end the program for that.
    struct sigaction ignore {}, old {};
    // The old handling is kept and put back right after the run, as later tests in this process
    // could not read the exit status of their children otherwise.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &old);
    bool started = false;
    app::SelfCheckServices s;
    // The device appears as soon as the installer is started, so the lost exit status is the one
    // thing that could spoil this run.
    s.outputDeviceNames = [&] {
        return started ? std::vector<std::string>{"Pellux In (Tarno Virtual Cable)"} : std::vector<std::string>{};
    };
    s.startInstaller = [&] {
        started = true;
        return platform::startBackgroundProcess({"true"});
    };
    // Real time here, since a real process has to end. Each sleep is cut to 5 ms at most, so the
    // long pauses stay short while the process still gets time to run.
    s.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5))); };
    SelfCheck check(layout, view, s);
    check.begin();
    const Outcome outcome = check.run();
    ::sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(outcome, Outcome::OpenMainWindow);
    // The log is that of a normal good install, so a status that cannot be read must not count as
    // a failure when the device is there.
    EXPECT_EQ(driverLog(), (std::vector<std::string>{Checking, Installing, Working, "driver colour: 65280",
                                                  "driver: 驱动安装成功", Fine, Storage}));
}
