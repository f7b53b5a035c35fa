#pragma once
// The names of the sound server's output devices, as the user sees them.
// Serves until (and beside) the audio engine's own device list, for instance
// to tell whether the virtual device exists.

#include <string>
#include <vector>

namespace tarno::platform {

// Empty when no sound server answers.
std::vector<std::string> systemOutputDeviceNames();

} // namespace tarno::platform
