#pragma once
// Opening an address or a file the way the desktop does ("open" verb): a web
// address goes to the browser, a file to its program. The result is not
// examined by callers.

#include <string>

namespace tarno::platform {

class Shell {
public:
    virtual ~Shell() = default;
    virtual void open(const std::string& target) = 0;
};

} // namespace tarno::platform
