#pragma once

#include "platform/Paths.h"

namespace tarno::platform {

// The desktop's documents and temporary folders and the executable's folder
// (empty before the application object exists).
Paths systemPaths();

} // namespace tarno::platform
