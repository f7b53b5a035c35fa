#include "platform/ProcessTable.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace tarno::platform {
namespace {

// /proc/<pid>/exe of a process whose binary was replaced (a rebuild, an
// update) reads "<path> (deleted)"; the name is still the program's own.
std::string fileNameOfLink(const std::string& link)
{
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec)
        return {};
    std::string name = target.filename().string();
    constexpr std::string_view Deleted = " (deleted)";
    if (name.size() > Deleted.size() && name.ends_with(Deleted))
        name.resize(name.size() - Deleted.size());
    return name;
}

class LinuxProcessTable final : public ProcessTable {
public:
    bool isRunning(int pid) const override
    {
        if (pid <= 0)
            return false;
        // Every thread has a /proc/<id> entry of its own; only the thread-group
        // leader's id names a process.
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Tgid:", 0) == 0)
                return std::strtol(line.c_str() + 5, nullptr, 10) == pid;
        }
        return false;
    }

    std::optional<std::string> executableName(int pid) const override
    {
        if (pid <= 0)
            return std::nullopt;
        std::string name = fileNameOfLink("/proc/" + std::to_string(pid) + "/exe");
        if (name.empty())
            return std::nullopt;
        return name;
    }

    bool terminate(int pid) override
    {
        return pid > 0 && ::kill(pid, SIGTERM) == 0;
    }

    int currentProcessId() const override { return static_cast<int>(::getpid()); }

    std::string currentExecutableName() const override { return fileNameOfLink("/proc/self/exe"); }
};

} // namespace

std::unique_ptr<ProcessTable> makeSystemProcessTable()
{
    return std::make_unique<LinuxProcessTable>();
}

} // namespace tarno::platform
