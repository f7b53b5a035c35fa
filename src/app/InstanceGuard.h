#pragma once
// Keeps one Tarno per user. The instance file names the process id of the
// instance that runs; when that process is alive and runs an executable of
// our name, the user is asked whether to close it.

#include "platform/ProcessTable.h"

#include <functional>
#include <string>

namespace tarno::app {

class InstanceGuard {
public:
    enum class Outcome {
        Pass,       // no other instance: go on
        Terminated, // the user chose to close the other one: go on
        Exit,       // the user chose to keep the other one: end now, write nothing
    };

    // Returns true for "Yes, close the other one".
    using AskToClose = std::function<bool()>;

    InstanceGuard(platform::ProcessTable& processes, std::string instanceFile);

    Outcome run(const AskToClose& ask);

    // Records this process as the running instance, for the next start.
    bool recordSelf();

private:
    bool isOurInstance(int pid) const;

    platform::ProcessTable& processes;
    std::string instanceFile;
};

} // namespace tarno::app
