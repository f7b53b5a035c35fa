#pragma once
// Looking at and ending other processes, for the single-instance guard.

#include <memory>
#include <optional>
#include <string>

namespace tarno::platform {

class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    virtual bool isRunning(int pid) const = 0;
    // File name (no folder) of the process's executable; nullopt when the
    // process is gone or cannot be inspected.
    virtual std::optional<std::string> executableName(int pid) const = 0;
    // Result is advisory only: the caller does not wait for the process to end.
    virtual bool terminate(int pid) = 0;
    virtual int currentProcessId() const = 0;
    virtual std::string currentExecutableName() const = 0;
};

std::unique_ptr<ProcessTable> makeSystemProcessTable();

} // namespace tarno::platform
