#pragma once
// Carries out the requests of the remote control in the running instance,
// on the UI thread, through the same steps a hotkey or the stop hotkey takes.

#include "app/RemoteRequest.h"
#include "cliplist/ClipEntry.h"
#include "platform/RemoteControl.h"

#include <functional>
#include <string_view>
#include <vector>

namespace tarno::app {

struct RemoteTarget {
    // The rows in list order (top first).
    std::function<const std::vector<cliplist::ClipEntry>&()> rows;
    // The hotkey's path: now-playing text, then both outputs. Returns what
    // the player said when it could not start the file; empty when it plays.
    std::function<std::string(const cliplist::ClipEntry&)> play;
    std::function<void()> stop;
    // The hotkey switch.
    std::function<void(bool on)> setHotkeys;
    // Adds files, folders and archives as a drop does, after any import
    // already under way: `line` gets each report line as it is made, `done`
    // whether every path gave a clip.
    std::function<void(const std::vector<std::string>& paths, std::function<void(const std::string&)> line,
                       std::function<void(bool)> done)>
        add;
    // The main window shown, raised and activated, back from the tray.
    std::function<void()> show;
};

// Every request but "add", which answerRequest carries out.
RemoteReply carryOut(const RemoteRequest& request, const RemoteTarget& target);

// One received line (without "\n") to the encoded answer. An "add" is
// answered "adding" at once and goes on through `later`.
std::string answerRequest(std::string_view line, const RemoteTarget& target,
                          platform::RemoteAnswerLater* later = nullptr);

} // namespace tarno::app
