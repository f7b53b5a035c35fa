#pragma once
// Answers every command-line option that does not start the program:
// help, version, the virtual device, and the remote control of the running
// instance. Runs before any window or settings file exists.

#include <optional>

namespace tarno::app {

// The exit status when the command line has been dealt with; nullopt when
// the program is to start.
std::optional<int> runCommandLine(int argc, char** argv);

} // namespace tarno::app
