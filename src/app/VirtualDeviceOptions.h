#pragma once
// The command-line options that install or remove the virtual audio device
// instead of starting the program. The self-check runs the install option as
// a child process of Tarno's own executable.

#include "app/CommandLine.h"
#include "platform/BackgroundProcess.h"

#include <memory>
#include <optional>

namespace tarno::app {

inline constexpr const char* InstallVirtualDeviceOption = "--install-virtual-device";
inline constexpr const char* RemoveVirtualDeviceOption = "--remove-virtual-device";

// Runs the install or remove option the command line asks for and returns
// the exit status (0 done, 1 failed, the reason on standard error); nullopt
// when it asks for neither.
std::optional<int> runVirtualDeviceOption(const CommandLine& line);

// Starts this very executable, found by its absolute path, with the install
// option; nullptr when it cannot be started.
std::unique_ptr<platform::BackgroundProcess> startVirtualDeviceInstaller();

} // namespace tarno::app
