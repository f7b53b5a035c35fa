// The remote control's socket between processes: who may listen on it while
// another instance lives, what is left of it when one ends, and a client
// facing an instance that no longer accepts.
#include "platform/RemoteControl.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Handed to posix_spawn below, so the listener runs with this process's environment.
extern char** environ;

using namespace tarno;
using namespace std::chrono_literals;

namespace {

// One remote_control_listener, driven through its standard input and output.
class Listener {
public:
    // Starts the listener but does not let it touch the socket yet: it waits for a line on its
    // input until go() is called. If the pipes cannot be made, the members keep their -1 and
    // verdict() returns empty at its deadline.
    explicit Listener(const std::string& socketPath)
    {
        int in[2], out[2];
        // Close-on-exec matters because several listeners run at once. Without it a later child
        // would inherit the write end of an earlier one's input, and closing ours would no longer
        // end that input. The copies made by dup2 for the child do not carry the flag.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
        std::string exe = TARNO_LISTENER;
        char* argv[] = {exe.data(), const_cast<char*>(socketPath.c_str()), nullptr};
        // After a failed spawn the pid has no defined value, so it is set back to -1 to keep end()
        // from waiting for or killing a stranger.
        if (::posix_spawn(&pid, exe.c_str(), &files, nullptr, argv, environ) != 0)
            pid = -1;
        // The child's ends of the pipes are closed next in this process. If the write end of its
        // output stayed open here, verdict() would not see the end of the output when the child
        // dies.
        posix_spawn_file_actions_destroy(&files);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }
    ~Listener()
    {
        // The process is ended before its output pipe is closed, so it never writes to a pipe
        // without a reader.
        end();
        if (output >= 0)
            ::close(output);
    }
    // A copy would close the same descriptors and wait for the same process a second time.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void go() { (void)!::write(input, "go\n", 3); }

    // Its one line of verdict, or empty when none came in time.
    std::string verdict()
    {
        std::string line;
        // The wait is cut into polls of 100 ms, so the deadline is looked at again even if nothing
        // arrives.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{output, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            // The end of the output, for instance because the listener died: no more text can
            // come, so there is no point in waiting for the deadline.
            if (n <= 0)
                break;
            line.append(buffer, static_cast<size_t>(n));
        }
        // Cuts at the newline, so "listening\n" gives "listening".
        return line.substr(0, line.find('\n'));
    }

    // Ends it as a user's exit would and waits for it.
    void end()
    {
        if (input >= 0)
            ::close(input);
        // Together with the pid set to -1 below, this makes a second call do nothing. The
        // destructor relies on it, as tests often end a listener themselves.
        input = -1;
        if (pid > 0) {
            int status = 0;
            // The closed input makes the listener leave its event loop and drop its server. If it
            // has not gone after 10 seconds it is killed, and the blocking wait then collects it
            // so that no zombie stays behind.
            bool gone = test::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
            if (!gone) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
        pid = -1;
    }

private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

bool isSocket(const std::string& path)
{
    // lstat does not follow a symbolic link, so only a socket at the path itself counts. A missing
    // path gives false.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket bound at `path` by hand: listening (and never accepting) or, once
// closed, left behind as after a crash.
int bindRaw(const std::string& path, bool listen)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte is the terminating zero. The path has to fit into sun_path with it, which on
    // Linux is 108 bytes.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A backlog of 0 keeps the queue of waiting connections as short as the system allows, so a
    // test can fill it with a few clients.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || (listen && ::listen(fd, 0) != 0))
        return -1;
    return fd;
}

class RemoteControlSocket : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(folder.path().c_str(), 0700); }
    // Has to be declared before path, since members are initialised in that order and path is made
    // from the folder.
    test::TempDir folder;
    const std::string path = folder.file("tarno-remote-control");
};

} // namespace

TEST_F(RemoteControlSocket, OfSeveralInstancesStartingAtOnceOneListensAndKeepsItsSocketUntilItEnds)
{
    // Several rounds: the instances meet within microseconds of each other
    // only now and then.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<Listener>> listeners;
        for (int i = 0; i < 6; ++i)
            listeners.push_back(std::make_unique<Listener>(path));
        // The processes are already running and waiting for their input, so these writes release
        // them close together, without the cost of starting a process in between.
        for (auto& l : listeners)
            l->go();
        std::vector<Listener*> winners;
        for (auto& l : listeners) {
            // Waits for this listener's answer while the earlier ones stay alive. The winner
            // therefore still holds the socket when the later verdicts are read.
            const std::string verdict = l->verdict();
            EXPECT_TRUE(verdict == "listening" || verdict.starts_with("refused: ")) << verdict;
            if (verdict == "listening")
                winners.push_back(l.get());
        }
        // ASSERT, because front() below must not be called on an empty list.
        ASSERT_EQ(winners.size(), 1u);
        // The others end first: the winner must still be reachable.
        for (auto& l : listeners)
            if (l.get() != winners.front())
                l->end();
        const platform::RemoteExchange e = platform::sendRemoteRequest(path, "list\n", 5000);
        EXPECT_EQ(e.outcome, platform::RemoteExchange::Outcome::Answered) << e.error;
        // The listener answers "ok" to whatever it is asked, so this shows that a live server is
        // behind the path, not just a file.
        EXPECT_EQ(e.reply, "ok\n");
        winners.front()->end();
        // end() returns only after the process has gone, so the look at the path cannot come too
        // early.
        EXPECT_FALSE(isSocket(path)) << "the last one takes its socket with it";
    }
}

TEST_F(RemoteControlSocket, WhatAStartingInstanceFindsAtThePath)
{
    struct Case {
        const char* name;
        // A socket that was bound and closed leaves its file with nobody behind it, and the new
        // instance may take the path over. One that still listens counts as alive even though it
        // never accepts, and a plain file is not replaced.
        std::function<int()> prepare; // returns a descriptor to keep open meanwhile, or -1
        bool listens;
    } cases[] = {
        {"nothing", [] { return -1; }, true},
        {"a socket left by a crash", [&] { ::close(bindRaw(path, false)); return -1; }, true},
        {"a live socket that answers nobody", [&] { return bindRaw(path, true); }, false},
        {"a plain file", [&] { folder.write("tarno-remote-control", "x"); return -1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        // The descriptor stays open until the listener has given its verdict and ended; closed
        // earlier, the live socket would look like one left by a crash.
        const int kept = c.prepare();
        {
            Listener l(path);
            l.go();
            EXPECT_EQ(l.verdict() == "listening", c.listens);
        }
        if (kept >= 0)
            ::close(kept);
    }
}

TEST_F(RemoteControlSocket, AnInstanceThatNoLongerAcceptsAnswersNoClientLate)
{
    // Its backlog full: a blocking connect would wait for ever.
    const int server = bindRaw(path, true);
    ASSERT_GE(server, 0);
    std::vector<int> queued;
    // Non-blocking connects fill the queue: once it is full, connect fails at once instead of
    // waiting, and the loop ends. 64 is only an upper bound.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        // Kept open until the end of the test, so that the queue stays full while the real client
        // tries.
        queued.push_back(fd);
    }
    // Both ways of sending must give up by themselves within their limit and say so, instead of
    // hanging in connect.
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "send");
        const platform::RemoteExchange e =
            stream ? platform::streamRemoteRequest(path, "list\n", 1000, [](std::string_view) {})
                   : platform::sendRemoteRequest(path, "list\n", 1000);
        EXPECT_EQ(e.outcome, platform::RemoteExchange::Outcome::Failed);
        EXPECT_NE(e.error.find("in time"), std::string::npos) << e.error;
    }
    for (int fd : queued)
        ::close(fd);
    ::close(server);
}
