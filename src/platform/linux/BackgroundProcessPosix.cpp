#include "platform/BackgroundProcess.h"
#include "platform/linux/Spawn.h"

#include <cerrno>
#include <sys/wait.h>

namespace tarno::platform {
namespace {

class PosixBackgroundProcess final : public BackgroundProcess {
public:
    explicit PosixBackgroundProcess(pid_t pid) : pid(pid) {}

    // posix_spawn returns only once the program has been executed (or has
    // failed to be), so a process we hold has started.
    bool hasStarted() override { return true; }

    std::optional<int> exitStatus() override
    {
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
            status = -1;
        return status;
    }

private:
    pid_t pid;
    std::optional<int> status;
};

} // namespace

std::unique_ptr<BackgroundProcess> startBackgroundProcess(const std::vector<std::string>& argv)
{
    pid_t pid = posix::spawnProgram(argv);
    if (pid < 0)
        return nullptr;
    return std::make_unique<PosixBackgroundProcess>(pid);
}

} // namespace tarno::platform
