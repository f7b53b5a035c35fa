/*
 * Carries out the first install or remove option found among the arguments through the platform
 * installer and turns the outcome into an exit status. The other function starts this executable
 * again as a background process with the install option.
 */
#include "app/VirtualDeviceOptions.h"

#include "platform/ChildProcess.h"
#include "platform/VirtualDeviceInstaller.h"

#include <cstdio>
#include <string>

namespace tarno::app {

std::optional<int> runVirtualDeviceOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool install = option == InstallVirtualDeviceOption;
        // Other arguments are passed over, so the option may stand anywhere. After a match the
        // loop returns, so a second option is not run.
        if (!install && option != RemoveVirtualDeviceOption)
            continue;
        auto installer = platform::makeVirtualDeviceInstaller();
        std::string error;
        std::string warning;
        const bool ok = install ? installer->install(error, warning) : installer->remove(error, warning);
        // A warning is printed on success and failure alike and leaves the exit status unchanged.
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
    return std::nullopt;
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
