#include "platform/ProcessTable.h"

#include <csignal>
#include <filesystem>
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
        std::error_code ec;
        return std::filesystem::exists("/proc/" + std::to_string(pid), ec);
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
