#pragma once

#include "platform/Shell.h"

namespace tarno::platform {

// Opens through the desktop's own handler (xdg-open on Linux), never a shell.
class DesktopShell final : public Shell {
public:
    void open(const std::string& target) override;
};

} // namespace tarno::platform
