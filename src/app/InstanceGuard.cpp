#include "app/InstanceGuard.h"

#include "platform/Folders.h"
#include "storage/IniFile.h"
#include "storage/SettingsKeys.h"

namespace tarno::app {
namespace {

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

InstanceGuard::InstanceGuard(platform::ProcessTable& p, std::string file) : processes(p), instanceFile(std::move(file)) {}

bool InstanceGuard::isOurInstance(int pid) const
{
    if (pid <= 0 || pid == processes.currentProcessId() || !processes.isRunning(pid))
        return false;
    auto name = processes.executableName(pid);
    return name && lowerAscii(*name) == lowerAscii(processes.currentExecutableName());
}

InstanceGuard::Outcome InstanceGuard::run(const AskToClose& ask)
{
    const auto& k = storage::keys::InstancePid;
    int pid = storage::IniFile(instanceFile).readInt(k.section, k.key);
    if (!isOurInstance(pid))
        return Outcome::Pass;
    if (!ask())
        return Outcome::Exit;
    processes.terminate(pid);
    return Outcome::Terminated;
}

bool InstanceGuard::recordSelf()
{
    // On a first start the documents folder may not exist yet (the
    // self-check makes it later); a second start must find the id all the same.
    if (size_t slash = instanceFile.find_last_of("/\\"); slash != std::string::npos && slash > 0)
        platform::createFolders(instanceFile.substr(0, slash));
    const auto& k = storage::keys::InstancePid;
    return storage::IniFile(instanceFile).writeInt(k.section, k.key, processes.currentProcessId());
}

} // namespace tarno::app
