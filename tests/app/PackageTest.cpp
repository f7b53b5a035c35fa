// The Debian package as a user gets it: built by CPack from this build,
// checked by Debian's own tools, unpacked into a scratch root, and the
// unpacked program run: its version, then a clip played by command.
#include "TarnoWithClips.h"
#include "support/MonitorRecorder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace tarno;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lines of lintian's report that are errors ("E: ...").
std::vector<std::string> errorLines(const std::string& report)
{
    std::vector<std::string> errors;
    std::istringstream lines(report);
    // The match is tied to position 0, so warnings ("W: ...") and an "E: " further along a line
    // are not collected.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("E: ", 0) == 0)
            errors.push_back(line);
    return errors;
}

} // namespace

TEST(Package, BuildsChecksCleanInstallsAndPlaysAClipByCommand)
{
    // The last steps need the main window on a display, so the test skips here, before the slow
    // packaging starts.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the test session's display";
    test::TempDir scratch;
    const std::string out = scratch.file("out");
    platform::RunResult r = platform::runProgram(
        {"cpack", "--config", TARNO_BUILD_DIR "/CPackConfig.cmake", "-B", out}, 300000);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string deb;
    // The package's file name is not assumed. The iterator does not descend, so a .deb in a
    // working folder below the output folder is not picked up.
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb")
            deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << r.out;

    r = platform::runProgram({"dpkg-deb", "--field", deb, "Package", "Version", "Depends"}, 30000);
    EXPECT_TRUE(contains(r.out, "Package: tarno")) << r.out;
    EXPECT_TRUE(contains(r.out, "Version: 2.1-1")) << r.out;
    // Found by dpkg-shlibdeps from what the program links, besides our own.
    EXPECT_TRUE(contains(r.out, "libqt6widgets6")) << r.out;
    EXPECT_TRUE(contains(r.out, "libpulse0")) << r.out;
    EXPECT_TRUE(contains(r.out, "pulseaudio-utils")) << r.out;

    // A limit of 0 makes lintian print each repeat of a tag instead of cutting the list short. Its
    // exit code is not checked: the test fails on "E: " lines, and comparing them with an empty
    // list prints the offending ones.
    r = platform::runProgram({"lintian", "--tag-display-limit", "0", deb}, 300000);
    EXPECT_EQ(errorLines(r.out + r.err), std::vector<std::string>{}) << r.out << r.err;

    const std::string root = scratch.file("root");
    // This unpacks the files without installing: no maintainer scripts run, no dependencies are
    // resolved and the system's own package database stays untouched.
    r = platform::runProgram({"dpkg-deb", "-x", deb, root}, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string share = root + "/usr/share";
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(fs::exists(share + "/icons/hicolor/" + size + "/apps/org.example.tarno.png")) << size;
    EXPECT_TRUE(fs::exists(share + "/icons/hicolor/scalable/apps/org.example.tarno.svg"));
    EXPECT_TRUE(fs::exists(share + "/doc/tarno/copyright"));
    EXPECT_TRUE(fs::exists(root + "/usr/lib/tarno/tarno-app"));
    // The web plugin is an optional build product, so the package must hold it just when this
    // build made it.
    if (fs::exists(TARNO_BUILD_DIR "/libtarno_web_plugin.so")) {
        EXPECT_TRUE(fs::exists(root + "/usr/lib/tarno/libtarno_web_plugin.so"));
    }

    const std::string desktop = share + "/applications/org.example.tarno.desktop";
    r = platform::runProgram({"desktop-file-validate", desktop}, 30000);
    EXPECT_EQ(r.exitCode, 0);
    // The validator can print warnings and hints and still exit with 0, so the output has to be
    // empty as well.
    EXPECT_EQ(r.out + r.err, "");
    r = platform::runProgram(
        {"appstreamcli", "validate", "--no-net", "--pedantic", share + "/metainfo/org.example.tarno.metainfo.xml"},
        60000);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    const std::string installed = root + "/usr/bin/tarno";
    r = platform::runProgram({installed, "--version"}, 20000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "tarno 2.1\n");

    // From here on the unpacked program runs, not the one in the build folder.
    test::TarnoWithClips tarno(installed);
    ASSERT_TRUE(tarno.ok()) << "the installed Tarno's main window never opened";
    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    ASSERT_TRUE(monitor.waitLive());
    // Marks the end of the recording before the clip is asked for, so earlier sound cannot satisfy
    // the check below.
    const std::size_t from = monitor.size();
    r = tarno.run({"--play", "tone.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(test::waitFor([&] { return test::hasSound(monitor.samples(), 0.1f, from); }, 5s));
}
