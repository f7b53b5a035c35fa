#pragma once
// Which of the two installer images of the virtual audio device suits a
// Windows system. The Windows back-end asks the kernel for its true version
// (not the compatibility one) and whether it is a workstation, and uses this.

#include <string>

namespace tarno::app {

enum class InstallerImage {
    First,  // for Windows 8, 8.1 and 10 (and later workstations that report 10.0)
    Second, // for every server edition and every older system
};

// The base name of the system, as far as the choice needs it ("Windows 10",
// "Windows Server 2012 R2", ...); edition, width and service pack never
// matter to the choice and are left out.
std::string windowsName(int major, int minor, bool workstation);

// First when the name contains "Windows 10" or "Windows 8".
InstallerImage installerImageFor(const std::string& windowsName);

inline InstallerImage installerImageFor(int major, int minor, bool workstation)
{
    return installerImageFor(windowsName(major, minor, workstation));
}

} // namespace tarno::app
