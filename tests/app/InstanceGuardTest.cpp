#include "app/InstanceGuard.h"
#include "storage/IniFile.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace tarno;
using Outcome = app::InstanceGuard::Outcome;

namespace {

// The real process table, except that "our" executable is named as the test
// wants, so real processes can pose as another Tarno.
class RenamedSelf : public platform::ProcessTable {
public:
    explicit RenamedSelf(std::string name) : name(std::move(name)) {}
    bool isRunning(int pid) const override { return real->isRunning(pid); }
    std::optional<std::string> executableName(int pid) const override { return real->executableName(pid); }
    bool terminate(int pid) override
    {
        terminated = pid;
        return real->terminate(pid);
    }
    int currentProcessId() const override { return real->currentProcessId(); }
    std::string currentExecutableName() const override { return name; }

    int terminated = 0;

private:
    std::unique_ptr<platform::ProcessTable> real = platform::makeSystemProcessTable();
    std::string name;
};

// A sleeping process whose executable is a copy of sleep under `name`.
class FakeInstance {
public:
    FakeInstance(const test::TempDir& dir, const std::string& name, bool deleteBinary)
    {
        std::string binary = dir.file(name);
        std::filesystem::copy_file("/bin/sleep", binary);
        std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
        char* argv[] = {binary.data(), const_cast<char*>("30"), nullptr};
        posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, environ);
        if (deleteBinary) {
            // Wait for the exec before the file goes, as after a rebuild.
            for (int i = 0; i < 100 && std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename() != name; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::filesystem::remove(binary);
        }
    }
    ~FakeInstance()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    bool ended()
    {
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    pid_t pid = 0;
};

} // namespace

class InstanceGuardTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string instanceFile = dir.file("RURU.ini");
    RenamedSelf processes{"Tarno"};
    int asked = 0;

    Outcome run(bool answer)
    {
        return app::InstanceGuard(processes, instanceFile).run([&] {
            ++asked;
            return answer;
        });
    }
    void store(const std::string& pid) { storage::IniFile(instanceFile).write("PID", "int", pid); }
};

TEST_F(InstanceGuardTest, NothingToAskAbout)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
    } cases[] = {
        {"no instance file", [] {}},
        {"empty id", [&] { store(""); }},
        {"stale id", [&] { store("2147483000"); }},
        {"our own id", [&] { store(std::to_string(::getpid())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        EXPECT_EQ(run(true), Outcome::Pass);
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(InstanceGuardTest, ForeignExecutableIsLeftAlone)
{
    FakeInstance other(dir, "someplayer", false);
    store(std::to_string(other.pid));
    EXPECT_EQ(run(true), Outcome::Pass);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(processes.terminated, 0);
}

TEST_F(InstanceGuardTest, RunningInstanceAsksAndObeys)
{
    struct Case {
        const char* name;
        const char* binary;
        bool rebuilt;
        bool answer;
        Outcome outcome;
    } cases[] = {
        {"No keeps the old one", "tarno", false, false, Outcome::Exit},
        {"Yes closes it", "TARNO", false, true, Outcome::Terminated},
        {"rebuilt binary still counts", "tarno", true, true, Outcome::Terminated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir bin;
        FakeInstance other(bin, c.binary, c.rebuilt);
        store(std::to_string(other.pid));
        asked = 0;
        processes.terminated = 0;
        EXPECT_EQ(run(c.answer), c.outcome);
        EXPECT_EQ(asked, 1);
        if (c.answer) {
            EXPECT_EQ(processes.terminated, other.pid);
            EXPECT_TRUE(other.ended());
        } else {
            EXPECT_EQ(processes.terminated, 0);
        }
    }
}

TEST_F(InstanceGuardTest, AThreadOfThisProcessIsNoInstance)
{
    // The audio threads run before the guard: a stale stored id that now
    // names one of them must not pass for a running Tarno, or Yes would end
    // this very process.
    RenamedSelf self(platform::makeSystemProcessTable()->currentExecutableName());
    std::atomic<pid_t> tid = 0;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        tid = ::gettid();
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (tid == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    store(std::to_string(tid));
    // Answering No, so that a failing guard ends this test and not the process.
    Outcome outcome = app::InstanceGuard(self, instanceFile).run([&] {
        ++asked;
        return false;
    });
    done = true;
    worker.join();
    EXPECT_EQ(outcome, Outcome::Pass);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(self.terminated, 0);
}

TEST_F(InstanceGuardTest, RecordsItsOwnIdForTheNextStart)
{
    // On a first start the documents folder may not exist yet (the self-check
    // makes it later); the id must be there for a second start all the same.
    for (const char* file : {"RURU.ini", "Documents/deeper/RURU.ini"}) {
        SCOPED_TRACE(file);
        app::InstanceGuard guard(processes, dir.file(file));
        ASSERT_TRUE(guard.recordSelf());
        EXPECT_EQ(storage::IniFile(dir.file(file)).readInt("PID", "int"), ::getpid());
    }
}
