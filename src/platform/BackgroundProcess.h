#pragma once
// A program that runs beside us while we keep the window alive, for the
// installer of the virtual audio device: we start it, then look now and then
// whether it is working and whether it has ended. Like runProgram, the
// arguments go to the program itself, never through a shell.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarno::platform {

class BackgroundProcess {
public:
    virtual ~BackgroundProcess() = default;

    // True once the program has been seen running, and from then on, even
    // after it ended. A back-end whose start waits on the user (an elevation
    // prompt) reports false until the program really runs.
    virtual bool hasStarted() = 0;

    // The exit status once the program has ended (-1: killed by a signal);
    // nullopt while it runs. Never blocks. When the system reaped the program
    // itself (we inherited SIGCHLD ignored) the status is lost and reads as
    // 0: the caller judges by what the program was to do.
    virtual std::optional<int> exitStatus() = 0;

    // What the program has written to its standard error so far (it reaches
    // our own standard error as well), for telling the user why it failed.
    // Never blocks.
    virtual std::string errorOutput() { return {}; }
};

// Starts argv[0] (an absolute path, or looked up on PATH) with standard input
// from nowhere and our standard output, so what the program says reaches our
// terminal; its standard error is read back (see errorOutput) and passed on.
// nullptr when it could not be executed at all.
// Dropping the object leaves a running program running.
std::unique_ptr<BackgroundProcess> startBackgroundProcess(const std::vector<std::string>& argv);

} // namespace tarno::platform
