#include "platform/ChildProcess.h"
#include "platform/OutputDeviceNames.h"
#include "platform/linux/PulseVirtualDevice.h"

namespace tarno::platform {

std::vector<std::string> systemOutputDeviceNames()
{
    // A server that does not answer within a few seconds has no devices for us.
    constexpr int TimeoutMs = 5000;
    RunResult json = runProgram({"pactl", "-f", "json", "list", "sinks"}, TimeoutMs);
    if (json.exitCode == 0)
        return pulse::sinkDescriptionsFromJson(json.out);
    if (json.timedOut || !json.started)
        return {};
    // pactl before 16 has no JSON; its labels may be translated, so this
    // reading is only the second choice.
    RunResult text = runProgram({"pactl", "list", "sinks"}, TimeoutMs);
    if (text.exitCode != 0)
        return {};
    return pulse::sinkDescriptionsFromText(text.out);
}

} // namespace tarno::platform
