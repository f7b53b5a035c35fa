/*
 * Both functions run xdotool and return true when it started and exited with zero; a click moves
 * and presses in a single invocation.
 */
#include "support/Pointer.h"

#include "platform/ChildProcess.h"

#include <string>

namespace tarno::test {

bool movePointer(int x, int y)
{
    const auto r = platform::runProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, 10000);
    return r.started && r.exitCode == 0;
}

bool clickAt(int x, int y)
{
    const auto r = platform::runProgram(
        {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, 10000);
    return r.started && r.exitCode == 0;
}

} // namespace tarno::test
