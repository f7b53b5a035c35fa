#include "app/VirtualDeviceGuard.h"

#include "app/SelfCheck.h"

namespace tarno::app {

bool VirtualDeviceGuard::devicePresent()
{
    return services.outputDeviceNames && hasVirtualDevice(services.outputDeviceNames());
}

void VirtualDeviceGuard::serverBack()
{
    // While an installer runs its own result is news enough.
    if (installing() || devicePresent())
        return;
    if (services.tell)
        services.tell(DeviceMissingText, true);
}

bool VirtualDeviceGuard::reinstall()
{
    if (installing())
        return true;
    installer = services.startInstaller ? services.startInstaller() : nullptr;
    polls = 0;
    if (!installer && services.tell)
        services.tell(DeviceInstallerMissingText, false);
    return installer != nullptr;
}

bool VirtualDeviceGuard::poll()
{
    if (!installer)
        return false;
    const std::optional<int> status = installer->exitStatus();
    if (status) {
        finish(*status == 0 && devicePresent());
        return false;
    }
    if (++polls >= MaxPolls) {
        finish(false);
        return false;
    }
    return true;
}

void VirtualDeviceGuard::finish(bool ok)
{
    std::string text = DeviceReinstalledText;
    if (!ok)
        text = std::string(DeviceReinstallFailedText) + installerFailureReason(installer->errorOutput(), installer->exitStatus());
    installer.reset();
    if (services.tell)
        services.tell(text, !ok);
}

} // namespace tarno::app
