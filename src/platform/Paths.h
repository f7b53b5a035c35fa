#pragma once
// The three base folders every stored file hangs from. The UI layer fills
// this from the desktop's standard locations and hands it to the core.

#include <string>

namespace tarno::platform {

struct Paths {
    std::string documents;     // the user's documents folder
    std::string runDirectory;  // folder of the executable
    std::string temporary;     // the user's temporary folder
};

} // namespace tarno::platform
