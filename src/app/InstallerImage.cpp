/*
 * Maps a system's version numbers to a base name, then picks the installer image by searching that
 * name, so the spelling of the names decides the image.
 */
#include "app/InstallerImage.h"

namespace tarno::app {

std::string windowsName(int major, int minor, bool workstation)
{
    auto pick = [&](const char* desk, const char* server) { return std::string(workstation ? desk : server); };
    // Systems newer than 10.0 are far closer to it than to anything older.
    if (major >= 10)
        return pick("Windows 10", "Windows Server 2016");
    if (major == 6) {
        switch (minor) {
        case 3: return pick("Windows 8.1", "Windows Server 2012 R2");
        case 2: return pick("Windows 8", "Windows Server 2012");
        case 1: return pick("Windows 7", "Windows Server 2008 R2");
        case 0: return pick("Windows Vista", "Windows Server 2008");
        default: break;
        }
    }
    if (major == 5) {
        switch (minor) {
        case 0: return "Windows 2000";
        case 1: return "Windows XP";
        default: return pick("Windows XP", "Windows Server 2003");
        }
    }
    return "Windows";
}

InstallerImage installerImageFor(const std::string& name)
{
    // "Windows 8" also matches 8.1, while the server names contain neither text: version 6.2 gives
    // First on a workstation and Second on a server.
    bool first = name.find("Windows 10") != std::string::npos || name.find("Windows 8") != std::string::npos;
    return first ? InstallerImage::First : InstallerImage::Second;
}

} // namespace tarno::app
