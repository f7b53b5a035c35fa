// The installer against a private PulseAudio daemon, run as the real
// `tarno --install-virtual-device` child process.
#include "platform/BackgroundProcess.h"
#include "platform/ChildProcess.h"
#include "platform/AudioLibrary.h"
#include "support/PrivatePulse.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace tarno;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The tests run the real program as a child against a private server, then inspect the server
// through pactl and the configuration files under a temporary HOME. Both routes matter: the device
// must exist now and also come back after a restart.
class VirtualDeviceInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pulse.ok());
        if (const char* h = std::getenv("HOME"))
            oldHome = h;
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { ::setenv("HOME", oldHome.c_str(), 1); }

    // The child inherits HOME from this process, so SetUp() must have redirected it first. The
    // exit code and the error output are left for the caller to judge.
    static platform::RunResult tarno(const std::string& option) { return platform::runProgram({TARNO_EXECUTABLE, option}, 60000); }
    std::string sinks() const { return pulse.pactl({"list", "short", "sinks"}).out; }
    std::string sources() const { return pulse.pactl({"list", "short", "sources"}).out; }
    std::string modules() const { return pulse.pactl({"list", "short", "modules"}).out; }
    std::string script() const { return home.read(".config/pulse/default.pa"); }
    bool dropInExists() const
    {
        return std::filesystem::exists(home.file(".config/pipewire/pipewire-pulse.conf.d/tarno-virtual-cable.conf"));
    }

    test::TempDir home;
    test::PrivatePulse pulse;
    std::string oldHome;
};

} // namespace

TEST_F(VirtualDeviceInstall, CreatesSpeakerAndMicrophoneOnceAndKeepsTheDefaults)
{
    ASSERT_FALSE(contains(sinks(), "tarno_virtual_cable"));
    // The second run meets an installed device and must succeed as well, without adding to it.
    for (int run = 0; run < 2; ++run) {
        auto r = tarno("--install-virtual-device");
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(contains(sinks(), "tarno_virtual_cable\t"));
    EXPECT_TRUE(contains(sources(), "tarno_virtual_mic\t"));
    // The second run found both and loaded nothing more.
    const std::string m = modules();
    // The first and the last occurrence coincide only if the module is not listed twice; that the
    // microphone exists at all was checked above.
    EXPECT_EQ(m.find("module-remap-source"), m.rfind("module-remap-source"));

    auto names = platform::outputDeviceNames(*platform::makeAudioInstance());
    EXPECT_NE(std::find(names.begin(), names.end(), "Pellux In (Tarno Virtual Cable)"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Speakers (test)"), names.end());
    EXPECT_TRUE(contains(pulse.pactl({"list", "sources"}).out, "Pellux Out (Tarno Virtual Microphone)"));
    // Installing must not redirect the user's sound, so both defaults are still those of the test
    // server. The line break is part of pactl's output.
    EXPECT_EQ(pulse.pactl({"get-default-sink"}).out, "speakers\n");
    EXPECT_EQ(pulse.pactl({"get-default-source"}).out, "speakers.monitor\n");

    if (test::PrivatePulse::onPipeWire()) {
        EXPECT_TRUE(dropInExists());
        return;
    }
    // A fresh user file: the system's devices first (a failing include must
    // not stop the daemon), then our block.
    EXPECT_EQ(script().rfind(".nofail\n.include /etc/pulse/default.pa\n### Tarno virtual cable: begin", 0), 0u);
}

TEST_F(VirtualDeviceInstall, PersistedDeviceSurvivesADaemonRestartAndIsRemovedByteForByte)
{
    if (test::PrivatePulse::onPipeWire())
        GTEST_SKIP() << "PulseAudio only: it restarts the daemon from the user's default.pa; "
                        "on PipeWire the drop-in file does this (OnPipeWireTheDropIn...)";
    // The system script loads modules that fail without hardware: the user
    // file of this test stands on its own.
    const std::string own = "# my sound\n.fail\n" + pulse.protocolLine()
        + "load-module module-null-sink sink_name=speakers rate=48000\nset-default-sink speakers";
    // The text deliberately ends without a line break: the installer must add its block on a new
    // line, and the removal must take that break away again.
    home.write(".config/pulse/default.pa", own);

    auto r = tarno("--install-virtual-device");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The user's lines stay first and unchanged; the block is appended after them.
    EXPECT_EQ(script().substr(0, own.size()), own);

    // The modules loaded by the installer end with the old daemon, so a device found now can only
    // come from the file.
    ASSERT_TRUE(pulse.restart(home.file(".config/pulse/default.pa")));
    EXPECT_TRUE(contains(sinks(), "tarno_virtual_cable\t"));
    EXPECT_TRUE(contains(sources(), "tarno_virtual_mic\t"));

    r = tarno("--remove-virtual-device");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The shorter name covers both tarno_virtual_cable and tarno_virtual_mic.
    EXPECT_FALSE(contains(modules(), "tarno_virtual"));
    EXPECT_EQ(script(), own);

    ASSERT_TRUE(pulse.restart(home.file(".config/pulse/default.pa")));
    EXPECT_FALSE(contains(sinks(), "tarno_virtual_cable"));
}

TEST_F(VirtualDeviceInstall, RemovalLeavesTheUsersFileAsItWas)
{
    if (test::PrivatePulse::onPipeWire())
        GTEST_SKIP() << "PulseAudio only: PipeWire reads no default.pa; its drop-in file is ours alone";
    // An empty `before` means that no file exists. In the last case the text ends in module-x
    // without a line break and must come back exactly so, although the installed block needed one
    // in between.
    struct Case {
        const char* what;
        std::optional<std::string> before;
        std::string after;
    } cases[] = {
        {"no file before: the system lines we wrote stay", std::nullopt, ".nofail\n.include /etc/pulse/default.pa\n"},
        {"file with a final line break", std::string("load-module module-x\n"), "load-module module-x\n"},
        {"file without one", std::string("# a\n\nload-module module-x"), "# a\n\nload-module module-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the file an earlier one left behind.
        std::filesystem::remove_all(home.file(".config"));
        if (c.before)
            home.write(".config/pulse/default.pa", *c.before);
        ASSERT_EQ(tarno("--install-virtual-device").exitCode, 0);
        // Makes sure the installation did change the file; otherwise the comparison after the
        // removal could pass without anything having been removed.
        EXPECT_NE(script(), c.after);
        auto r = tarno("--remove-virtual-device");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(script(), c.after);
        EXPECT_FALSE(contains(modules(), "tarno_virtual"));
    }
}

TEST_F(VirtualDeviceInstall, OnPipeWireTheDropInBringsTheDeviceBackAfterARestartAndGoesWithIt)
{
    if (!test::PrivatePulse::onPipeWire())
        GTEST_SKIP() << "PipeWire only: PulseAudio persists through default.pa (PersistedDevice...)";
    auto r = tarno("--install-virtual-device");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(dropInExists());

    // The restarted server reads the configuration under this HOME, as a
    // login would.
    ASSERT_TRUE(pulse.restart());
    EXPECT_TRUE(contains(sinks(), "tarno_virtual_cable\t"));
    EXPECT_TRUE(contains(sources(), "tarno_virtual_mic\t"));

    // The server is still running here, so the removal has to unload the live device as well as
    // delete the file.
    r = tarno("--remove-virtual-device");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(contains(sinks(), "tarno_virtual_cable"));
    EXPECT_FALSE(dropInExists());
    // A second restart shows that no other configuration brings the device back.
    ASSERT_TRUE(pulse.restart());
    EXPECT_FALSE(contains(sinks(), "tarno_virtual_cable"));
}

TEST_F(VirtualDeviceInstall, WithoutASoundServerInstallFailsWithAReason)
{
    // Written beforehand to show that a failed installation leaves the user's file untouched.
    home.write(".config/pulse/default.pa", "mine\n");
    pulse.stop();
    auto r = tarno("--install-virtual-device");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "no sound server answers")) << r.err;
    EXPECT_EQ(script(), "mine\n");
    // Without a server the device list is empty, which callers have to expect as a normal result.
    EXPECT_TRUE(platform::outputDeviceNames(*platform::makeAudioInstance()).empty());
}

TEST(InstallerProcess, ReportsStartAndExitStatusWithoutBlocking)
{
    // A program that cannot be executed is reported at once by a null pointer, not later through
    // an exit status.
    EXPECT_EQ(platform::startBackgroundProcess({"/nonexistent/installer"}), nullptr);
    struct Case {
        const char* script;
        // An ordinary exit passes its code through, so `exit 3` gives 3. In the last script the
        // shell kills itself by signal, has no exit code, and is reported as -1.
        int status;
    } cases[] = {{"sleep 0.2; exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto p = platform::startBackgroundProcess({"sh", "-c", c.script});
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->hasStarted());
        std::optional<int> status;
        // The optional stays empty while the child runs. The loop tests whether a value is
        // present, not what it is, so an exit status of 0 ends it too.
        while (!(status = p->exitStatus()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(*status, c.status);
        EXPECT_TRUE(p->hasStarted()); // still known to have run
        // The system hands out a child's status only once, so the object must remember it for
        // later calls.
        EXPECT_EQ(p->exitStatus(), c.status);
    }
}
