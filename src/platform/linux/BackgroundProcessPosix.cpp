#include "platform/BackgroundProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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
        else if (r < 0)
            status = -1; // reaped elsewhere: nothing more to learn about it
        return status;
    }

private:
    pid_t pid;
    std::optional<int> status;
};

} // namespace

std::unique_ptr<BackgroundProcess> startBackgroundProcess(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return nullptr;
    return std::make_unique<PosixBackgroundProcess>(pid);
}

} // namespace tarno::platform
