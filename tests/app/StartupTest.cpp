// The program as a user starts it: one instance records itself, a second
// start asks before closing the first and obeys the answer.
#include "storage/IniFile.h"
#include "support/KeyInjector.h"
#include "support/PrivatePulse.h"
#include "support/TarnoProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tarno;
using namespace std::chrono_literals;

namespace {

void answer(const std::string& window, const std::string& key)
{
    test::focusWindow(std::stoul(window));
    test::keyDown(key);
    test::keyUp(key);
}

} // namespace

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test session's display";
        std::filesystem::create_directories(home.file("Documents/DURO/Music"));
    }
    int recordedPid() const { return storage::IniFile(home.file("Documents/RURU.ini")).readInt("PID", "int"); }

    test::TempDir home;
    // Tarno's self-check may create its virtual device: keep that away from
    // the session's shared audio server.
    test::PrivatePulse pulse;
};

TEST_F(StartupTest, RecordsItselfAndLeavesTheStorageNotice)
{
    test::TarnoProcess first(TARNO_EXECUTABLE, home.path());
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() == first.pid(); }));
    // The notice is written after the id, so it may still be on its way.
    EXPECT_TRUE(test::waitFor(
        [&] { return std::filesystem::exists(home.file("Documents/DURO/Music/1A此目录文件请不要随意删除！.txt")); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(first.exitStatus());
}

TEST_F(StartupTest, SecondStartAsksAndObeys)
{
    test::TarnoProcess first(TARNO_EXECUTABLE, home.path());
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() == first.pid(); }));

    // Escape answers No: the new one ends at once, the old one runs on.
    {
        test::TarnoProcess second(TARNO_EXECUTABLE, home.path());
        std::string box;
        ASSERT_TRUE(test::waitFor([&] { return !(box = test::findWindow("信息：")).empty(); }));
        answer(box, "Escape");
        ASSERT_TRUE(test::waitFor([&] { return second.exitStatus().has_value(); }));
        EXPECT_EQ(second.exitStatus(), 0);
        EXPECT_FALSE(first.exitStatus());
        EXPECT_EQ(recordedPid(), first.pid());
    }

    // Return answers Yes: the old one is closed, the new one takes over.
    test::TarnoProcess third(TARNO_EXECUTABLE, home.path());
    std::string box;
    ASSERT_TRUE(test::waitFor([&] { return !(box = test::findWindow("信息：")).empty(); }));
    answer(box, "Return");
    EXPECT_TRUE(test::waitFor([&] { return first.exitStatus().has_value(); }));
    EXPECT_TRUE(test::waitFor([&] { return recordedPid() == third.pid(); }));
    EXPECT_FALSE(third.exitStatus());
}

// The display going away under a running Tarno (the X server ended or
// crashed): the program ends with a message and an exit status of its own,
// never a crash, and its keyboard reading does not end it first.
TEST_F(StartupTest, ADisplayThatGoesAwayEndsTarnoWithAMessage)
{
    int displayPipe[2];
    ASSERT_EQ(::pipe(displayPipe), 0);
    const std::string fd = std::to_string(displayPipe[1]);
    std::vector<std::string> words{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t xvfb = -1;
    ASSERT_EQ(::posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, argv.data(), environ), 0);
    ::close(displayPipe[1]);
    std::string number;
    char c = 0;
    while (::read(displayPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";

    // Tarno on that display, its error output into a file.
    const std::string ownDisplay = ":" + number;
    const std::string sessionDisplay = std::getenv("DISPLAY");
    const std::string errors = home.file("stderr.txt");
    ::setenv("DISPLAY", ownDisplay.c_str(), 1);
    const int saved = ::dup(2);
    const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(errorFile, 2);
    auto tarno = std::make_unique<test::TarnoProcess>(TARNO_EXECUTABLE, home.path());
    ::dup2(saved, 2);
    ::close(saved);
    ::close(errorFile);
    const bool opened = test::waitFor([&] { return !test::findWindow("QQ群").empty(); }, 30s);
    ::setenv("DISPLAY", sessionDisplay.c_str(), 1);
    if (!opened) {
        ::kill(xvfb, SIGKILL);
        ::waitpid(xvfb, nullptr, 0);
        FAIL() << "main window never opened";
    }

    ::kill(xvfb, SIGKILL);
    ::waitpid(xvfb, nullptr, 0);
    ASSERT_TRUE(test::waitFor([&] { return tarno->exitStatus().has_value(); }, 20s));
    const int status = *tarno->exitStatus();
    EXPECT_GT(status, 0) << "a failure status";
    EXPECT_LT(status, 128) << "ended by a signal (a crash or an abort)";
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("X11"), std::string::npos) << said;
}
