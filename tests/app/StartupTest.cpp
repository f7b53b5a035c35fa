// The program as a user starts it: one instance records itself, a second
// start asks before closing the first and obeys the answer.
#include "platform/ChildProcess.h"
#include "storage/IniFile.h"
#include "support/PrivatePulse.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace tarno;
using namespace std::chrono_literals;

namespace {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

class Tarno {
public:
    explicit Tarno(const std::string& home)
    {
        std::string homeVar = "HOME=" + home;
        std::vector<std::string> env{homeVar};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 5) != "HOME=")
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(TARNO_EXECUTABLE), nullptr};
        posix_spawn(&pid, TARNO_EXECUTABLE, nullptr, nullptr, argv, envp.data());
    }
    ~Tarno()
    {
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // nullopt while still running.
    std::optional<int> exitStatus()
    {
        if (!exited) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != pid)
                return std::nullopt;
            exited = true;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code;
    }
    pid_t pid = 0;

private:
    bool exited = false;
    int code = -1;
};

std::string findWindow(const std::string& name)
{
    auto r = platform::runProgram({"xdotool", "search", "--onlyvisible", "--name", name}, 5000);
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

void answer(const std::string& window, const std::string& key)
{
    platform::runProgram({"xdotool", "windowfocus", "--sync", window}, 5000);
    platform::runProgram({"xdotool", "key", key}, 5000);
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
    Tarno first(home.path());
    ASSERT_TRUE(waitFor([&] { return recordedPid() == first.pid; }));
    EXPECT_TRUE(std::filesystem::exists(home.file("Documents/DURO/Music/1A此目录文件请不要随意删除！.txt")));
    EXPECT_FALSE(first.exitStatus());
}

TEST_F(StartupTest, SecondStartAsksAndObeys)
{
    Tarno first(home.path());
    ASSERT_TRUE(waitFor([&] { return recordedPid() == first.pid; }));

    // Escape answers No: the new one ends at once, the old one runs on.
    {
        Tarno second(home.path());
        std::string box;
        ASSERT_TRUE(waitFor([&] { return !(box = findWindow("信息：")).empty(); }));
        answer(box, "Escape");
        ASSERT_TRUE(waitFor([&] { return second.exitStatus().has_value(); }));
        EXPECT_EQ(second.exitStatus(), 0);
        EXPECT_FALSE(first.exitStatus());
        EXPECT_EQ(recordedPid(), first.pid);
    }

    // Return answers Yes: the old one is closed, the new one takes over.
    Tarno third(home.path());
    std::string box;
    ASSERT_TRUE(waitFor([&] { return !(box = findWindow("信息：")).empty(); }));
    answer(box, "Return");
    EXPECT_TRUE(waitFor([&] { return first.exitStatus().has_value(); }));
    EXPECT_TRUE(waitFor([&] { return recordedPid() == third.pid; }));
    EXPECT_FALSE(third.exitStatus());
}
