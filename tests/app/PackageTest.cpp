// The Debian package as a user gets it: built by CPack from this build,
// checked by Debian's own tools, unpacked into a scratch root, and the
// unpacked program run: its version, then a clip played by command.
#include "TarnoWithClips.h"
#include "support/MonitorRecorder.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // Calling rfind with position 0 can match only at the start of the line, so an "E: " in the
    // middle of a warning's text is not counted as an error.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("E: ", 0) == 0)
            errors.push_back(line);
    return errors;
}

// The value of `key=` in a desktop file's text; empty when missing.
std::string desktopValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    // The "=" belongs to the prefix, so asking for "Name" does not stop at a translated
    // "Name[zh_CN]=" line. The first match wins. For "StartupWMClass", 14 characters long, the
    // value starts at index 15.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

std::string readText(const std::string& path)
{
    // A file that cannot be opened reads as an empty string rather than an error, so a missing
    // file shows up as a failed check on its contents.
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// The steps build on each other: the packages CPack writes are inspected, then unpacked, and the
// unpacked program is the one that runs. ASSERT guards the results that later steps need, while
// EXPECT lets the remaining checks go on.
TEST(Package, BuildsChecksCleanInstallsAndPlaysAClipByCommand)
{
    // Checked before anything else, so that a machine without a display does not spend minutes on
    // packaging first.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the test session's display";
    // The web plugin is an optional part of the build. Whether its library was built decides how
    // many packages are expected and which of the checks below run.
    const bool withWeb = fs::exists(TARNO_BUILD_DIR "/libtarno_web_plugin.so");
    test::TempDir scratch;
    const std::string out = scratch.file("out");
    platform::RunResult r = platform::runProgram(
        {"cpack", "--config", TARNO_BUILD_DIR "/CPackConfig.cmake", "-B", out}, 300000);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> debs;
    // The output folder lies in the scratch directory, so packages of an earlier build cannot be
    // found here. CPack also leaves its working folder there, which the extension filter drops.
    // Directory order is unspecified, hence the sort before comparing.
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb")
            debs.push_back(e.path().filename().string());
    std::sort(debs.begin(), debs.end());
    // The names the README gives.
    std::vector<std::string> expectedDebs{"tarno_2.1-1_amd64.deb"};
    // '-' sorts before '_' in ASCII, so "tarno-web_..." comes ahead of "tarno_..." in the sorted
    // list.
    if (withWeb)
        expectedDebs.insert(expectedDebs.begin(), "tarno-web_2.1-1_amd64.deb"); // in sorted order
    ASSERT_EQ(debs, expectedDebs) << r.out;
    const std::string deb = out + "/tarno_2.1-1_amd64.deb";
    const std::string webDeb = out + "/tarno-web_2.1-1_amd64.deb";

    // Asked for several fields, dpkg-deb prints one "Name: value" per line. The newline in the
    // expected texts pins the end of the value: "Version: 2.1-1\n" does not match a version
    // 2.1-10.
    r = platform::runProgram({"dpkg-deb", "--field", deb, "Package", "Version", "Depends", "Suggests"}, 30000);
    EXPECT_TRUE(contains(r.out, "Package: tarno\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Version: 2.1-1\n")) << r.out;
    // Found by dpkg-shlibdeps from what the program links, besides our own.
    EXPECT_TRUE(contains(r.out, "libqt6widgets6")) << r.out;
    EXPECT_TRUE(contains(r.out, "libpulse0")) << r.out;
    EXPECT_TRUE(contains(r.out, "pulseaudio-utils")) << r.out;
    // The window the web engine is for is off by default: only suggested.
    EXPECT_FALSE(contains(r.out, "webengine")) << r.out;
    if (withWeb) {
        EXPECT_TRUE(contains(r.out, "Suggests: tarno-web")) << r.out;
        r = platform::runProgram({"dpkg-deb", "--field", webDeb, "Package", "Version", "Depends"}, 30000);
        EXPECT_TRUE(contains(r.out, "Package: tarno-web\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "Version: 2.1-1\n")) << r.out;
        // The dependency is on one exact version, so the plugin cannot be installed beside a
        // program of another version.
        EXPECT_TRUE(contains(r.out, "tarno (= 2.1-1)")) << r.out;
        EXPECT_TRUE(contains(r.out, "libqt6webenginewidgets6")) << r.out;
    }

    for (const std::string& package : withWeb ? std::vector{deb, webDeb} : std::vector{deb}) {
        SCOPED_TRACE(package);
        // A limit of 0 turns off lintian's shortening of repeated tags, so the report lists every
        // error. Only "E: " lines fail the test; warnings pass.
        r = platform::runProgram({"lintian", "--tag-display-limit", "0", package}, 300000);
        EXPECT_EQ(errorLines(r.out + r.err), std::vector<std::string>{}) << r.out << r.err;
    }

    // The main package alone, as it installs without its suggestion.
    const std::string root = scratch.file("root");
    // Extracting with -x needs no root rights and runs no maintainer scripts, so what is checked
    // below comes from the package's files alone.
    r = platform::runProgram({"dpkg-deb", "-x", deb, root}, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string share = root + "/usr/share";
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(fs::exists(share + "/icons/hicolor/" + size + "/apps/org.example.tarno.png")) << size;
    EXPECT_TRUE(fs::exists(share + "/icons/hicolor/scalable/apps/org.example.tarno.svg"));
    EXPECT_TRUE(fs::exists(share + "/doc/tarno/copyright"));
    EXPECT_TRUE(fs::exists(root + "/usr/lib/tarno/tarno-app"));
    // The plugin may be in the web package only. If both packages held the same path, dpkg would
    // refuse to install the second one.
    EXPECT_FALSE(fs::exists(root + "/usr/lib/tarno/libtarno_web_plugin.so"));
    if (withWeb) {
        const std::string webRoot = scratch.file("web-root");
        r = platform::runProgram({"dpkg-deb", "-x", webDeb, webRoot}, 60000);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(fs::exists(webRoot + "/usr/lib/tarno/libtarno_web_plugin.so"));
        EXPECT_TRUE(fs::exists(webRoot + "/usr/share/doc/tarno-web/copyright"));
        EXPECT_FALSE(fs::exists(webRoot + "/usr/bin/tarno"));
    }

    const std::string desktop = share + "/applications/org.example.tarno.desktop";
    r = platform::runProgram({"desktop-file-validate", desktop}, 30000);
    EXPECT_EQ(r.exitCode, 0);
    // The validator can print warnings and still exit with 0, so silence is required as well.
    EXPECT_EQ(r.out + r.err, "");
    const std::string metainfo = share + "/metainfo/org.example.tarno.metainfo.xml";
    // With --no-net the result does not depend on whether the links in the metadata can be
    // reached.
    r = platform::runProgram({"appstreamcli", "validate", "--no-net", "--pedantic", metainfo}, 60000);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The release is dated by the last commit (or the build), not by hand.
    r = platform::runProgram({"git", "-C", TARNO_SOURCE_DIR, "log", "-1", "--format=%ct"}, 30000);
    // The comparison needs a commit to compare with, so it is left out when git finds none, and
    // also when SOURCE_DATE_EPOCH sets the time from outside.
    if (r.exitCode == 0 && !std::getenv("SOURCE_DATE_EPOCH")) {
        // stoll stops at the newline git prints after the number. gmtime makes the day a UTC one,
        // and the text takes ten characters plus its terminator, which fit in 16.
        const std::time_t when = std::stoll(r.out);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&when));
        EXPECT_TRUE(contains(readText(metainfo), std::string("date=\"") + date + "\"")) << date;
    }

    const std::string installed = root + "/usr/bin/tarno";
    r = platform::runProgram({installed, "--version"}, 20000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "tarno 2.1\n");

    // Starts the unpacked program, not the one in the build folder. Its window has to be open
    // before xprop can ask for its class.
    test::TarnoWithClips tarno(installed);
    ASSERT_TRUE(tarno.ok()) << "the installed Tarno's main window never opened";
    // A dock joins a window to the menu entry by its class.
    r = platform::runProgram({"xprop", "-id", test::findWindow("QQ群"), "WM_CLASS"}, 20000);
    const std::string wmClass = desktopValue(readText(desktop), "StartupWMClass");
    EXPECT_FALSE(wmClass.empty());
    // xprop prints WM_CLASS as two quoted strings, the instance and then the class. The comma
    // before and the newline after make sure that it is the second one that matches.
    EXPECT_TRUE(contains(r.out, ", \"" + wmClass + "\"\n")) << r.out << " StartupWMClass=" << wmClass;
    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    ASSERT_TRUE(monitor.waitLive());
    // The mark is taken once the recorder is live and before the command is sent, so only samples
    // recorded after it can count as the clip's sound. The wait is needed because the command can
    // return before the sound reaches the recorder.
    const std::size_t from = monitor.size();
    r = tarno.run({"--play", "tone.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(test::waitFor([&] { return test::hasSound(monitor.samples(), 0.1f, from); }, 5s));
}
