#pragma once
// Carries out the requests of the remote control in the running instance,
// on the UI thread, through the same steps a hotkey or the stop hotkey takes.

#include "app/RemoteRequest.h"
#include "cliplist/ClipEntry.h"

#include <functional>
#include <string_view>
#include <vector>

namespace tarno::app {

struct RemoteTarget {
    // The rows in list order (top first).
    std::function<const std::vector<cliplist::ClipEntry>&()> rows;
    // The hotkey's path: now-playing text, then both outputs.
    std::function<void(const cliplist::ClipEntry&)> play;
    std::function<void()> stop;
    // The hotkey switch.
    std::function<void(bool on)> setHotkeys;
};

RemoteReply carryOut(const RemoteRequest& request, const RemoteTarget& target);

// One received line (without "\n") to the encoded answer.
std::string answerRequest(std::string_view line, const RemoteTarget& target);

} // namespace tarno::app
