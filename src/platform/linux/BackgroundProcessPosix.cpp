#include "platform/BackgroundProcess.h"
#include "platform/linux/Spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarno::platform {
namespace {

class PosixBackgroundProcess final : public BackgroundProcess {
public:
    PosixBackgroundProcess(pid_t pid, int errorPipe) : pid(pid), errorPipe(errorPipe) {}
    ~PosixBackgroundProcess() override
    {
        if (errorPipe >= 0)
            ::close(errorPipe);
    }

    // posix_spawn returns only once the program has been executed (or has
    // failed to be), so a process we hold has started.
    bool hasStarted() override { return true; }

    std::optional<int> exitStatus() override
    {
        drainErrors();
        if (status)
            return status;
        int raw = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &raw, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        else if (r < 0 && errno == ECHILD)
            status = 0; // reaped by the kernel (SIGCHLD ignored): ended, its status lost
        else if (r < 0)
            status = -1; // reaped elsewhere: nothing more to learn about it
        if (status)
            drainErrors(); // what it wrote just before it ended
        return status;
    }

    std::string errorOutput() override
    {
        drainErrors();
        return errors;
    }

private:
    // Reads what is waiting (the pipe never blocks us) and passes it on, so
    // the terminal sees the program's messages as before. Kept bounded: only
    // the last lines matter.
    void drainErrors()
    {
        if (errorPipe < 0)
            return;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(errorPipe, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0) {
                    ::close(errorPipe);
                    errorPipe = -1;
                }
                return;
            }
            ssize_t written = ::write(STDERR_FILENO, buffer, static_cast<size_t>(n));
            (void)written;
            errors.append(buffer, static_cast<size_t>(n));
            if (errors.size() > MaxKept)
                errors.erase(0, errors.size() - MaxKept);
        }
    }

    static constexpr size_t MaxKept = 16384;
    pid_t pid;
    int errorPipe;
    std::string errors;
    std::optional<int> status;
};

} // namespace

std::unique_ptr<BackgroundProcess> startBackgroundProcess(const std::vector<std::string>& argv)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    // Only our end stays non-blocking; the program writes as usual.
    ::fcntl(pipeEnds[1], F_SETFL, 0);
    pid_t pid = posix::spawnProgram(argv, -1, pipeEnds[1]);
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return nullptr;
    }
    return std::make_unique<PosixBackgroundProcess>(pid, pipeEnds[0]);
}

} // namespace tarno::platform
