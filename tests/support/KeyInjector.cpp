/*
 * Runs xdotool and setxkbmap as child processes with a ten-second limit and reduces the outcome to
 * a bool. The layout guard reads the current layout before it switches, since its destructor needs
 * the old name.
 */
#include "support/KeyInjector.h"

#include "platform/ChildProcess.h"

#include <sstream>

namespace tarno::test {

namespace {
bool run(const std::vector<std::string>& argv)
{
    auto r = platform::runProgram(argv, 10000);
    return r.started && !r.timedOut && r.exitCode == 0;
}
} // namespace

bool keyDown(const std::string& key)
{
    return run({"xdotool", "keydown", key});
}

bool keyUp(const std::string& key)
{
    return run({"xdotool", "keyup", key});
}

bool focusWindow(unsigned long windowId)
{
    return run({"xdotool", "windowfocus", "--sync", std::to_string(windowId)});
}

ScopedKeyboardLayout::ScopedKeyboardLayout(const std::string& layout)
{
    auto query = platform::runProgram({"setxkbmap", "-query"}, 10000);
    std::istringstream lines(query.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("layout:", 0) == 0) {
            // For a line such as "layout:   us,de", substr(7) drops the label and >> skips the
            // padding, which leaves "us,de".
            std::istringstream fields(line.substr(7));
            fields >> previous;
        }
    if (previous.empty())
        previous = "us";
    switched = run({"setxkbmap", layout});
}

ScopedKeyboardLayout::~ScopedKeyboardLayout()
{
    if (switched)
        run({"setxkbmap", previous});
}

} // namespace tarno::test
