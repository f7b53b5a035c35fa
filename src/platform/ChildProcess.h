#pragma once
// Running other programs. Always an argument list handed to the program
// itself, never a command line given to a shell, so no text we pass can
// change what runs.

#include <string>
#include <vector>

namespace tarno::platform {

struct RunResult {
    bool started = false;   // false: the program could not be executed at all
    bool timedOut = false;  // killed after the time limit
    int exitCode = -1;      // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up on PATH when it has no '/') and waits for it.
// timeoutMs < 0 waits without limit.
RunResult runProgram(const std::vector<std::string>& argv, int timeoutMs = -1);

// Absolute path of the running executable.
std::string currentExecutablePath();

} // namespace tarno::platform
