#include "app/VirtualDeviceOptions.h"

#include "platform/ChildProcess.h"
#include "platform/VirtualDeviceInstaller.h"

#include <cstdio>
#include <string>

namespace tarno::app {

std::optional<int> runVirtualDeviceOption(const CommandLine& line)
{
    using Action = CommandLine::Action;
    if (line.action != Action::InstallVirtualDevice && line.action != Action::RemoveVirtualDevice)
        return std::nullopt;
    const bool install = line.action == Action::InstallVirtualDevice;
    auto installer = platform::makeVirtualDeviceInstaller();
    std::string error;
    std::string warning;
    const bool ok = install ? installer->install(error, warning) : installer->remove(error, warning);
    if (!warning.empty())
        std::fprintf(stderr, "tarno: %s\n", warning.c_str());
    if (!ok) {
        std::fprintf(stderr, "tarno: %s the virtual audio device failed: %s\n", install ? "installing" : "removing",
                     error.c_str());
        return 1;
    }
    std::printf("tarno: virtual audio device %s\n", install ? "installed" : "removed");
    return 0;
}

std::unique_ptr<platform::BackgroundProcess> startVirtualDeviceInstaller()
{
    // Our own path, never a name looked up on PATH, which could name another program.
    const std::string self = platform::currentExecutablePath();
    if (self.empty())
        return nullptr;
    return platform::startBackgroundProcess({self, InstallVirtualDeviceOption});
}

} // namespace tarno::app
