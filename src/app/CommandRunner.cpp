/*
 * Client commands are tried first, then a plain start, so that just the two virtual-device options
 * are left for the last call.
 */
#include "app/CommandRunner.h"

#include "app/CommandLine.h"
#include "app/RemoteClient.h"
#include "app/VirtualDeviceOptions.h"

#include <string>
#include <vector>

namespace tarno::app {

std::optional<int> runCommandLine(int argc, char** argv)
{
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (isClientCommand(line))
        return answerClientCommand(line);
    if (line.action == CommandLine::Action::Run)
        return std::nullopt;
    return runVirtualDeviceOption(line);
}

} // namespace tarno::app
