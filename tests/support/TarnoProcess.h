#pragma once
// Tarno itself, started as a user would, with HOME pointing at a test's
// folder (its documents folder is HOME/Documents) and the test's display and
// audio server from the environment. Killed when it goes out of scope.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarno::test {

class TarnoProcess {
public:
    // `args` follow the program name.
    TarnoProcess(const std::string& executable, const std::string& home, const std::vector<std::string>& args = {});
    ~TarnoProcess();
    TarnoProcess(const TarnoProcess&) = delete;
    TarnoProcess& operator=(const TarnoProcess&) = delete;

    pid_t pid() const { return child; }
    // Exit code (128 + signal when killed); nullopt while it still runs.
    std::optional<int> exitStatus();
    // CPU time (user + system) the process has used so far.
    std::chrono::milliseconds cpuTime() const;

private:
    pid_t child = -1;
    bool exited = false;
    int code = -1;
};

// The id of the first visible X window whose name contains `name`; empty when none.
std::string findWindow(const std::string& name);

// Asks a window to close as its close box does (WM_DELETE_WINDOW).
bool requestClose(const std::string& windowId);

} // namespace tarno::test
