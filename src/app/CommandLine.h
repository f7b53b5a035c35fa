#pragma once
// What Tarno's command line asks for. Everything but a plain start is
// answered before any window, settings file or audio connection exists, so
// `tarno --version` never meets the single-instance guard and writes nothing.

#include "app/RemoteRequest.h"

#include <string>
#include <vector>

namespace tarno::app {

struct CommandLine {
    enum class Action {
        Run,                  // no option: start the program
        Help,                 // --help, -h
        Version,              // --version
        InstallVirtualDevice, // --install-virtual-device
        RemoveVirtualDevice,  // --remove-virtual-device
        Remote,               // --play, --play-row, --stop, --list, --hotkeys, --add: ask the running instance
        Usage,                // anything else: `error` says what, exit status 2
    };
    Action action = Action::Run;
    RemoteRequest request; // for Remote
    std::string error;     // for Usage
};

// `args` without the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The help in Chinese or in English.
std::string helpText(bool chinese);
// Whether the help is to be Chinese, by the locale variables as the C
// library ranks them (the first that is set and not empty wins): zh, zh_*.
bool helpInChinese(const char* lcAll, const char* lcMessages, const char* lang);
std::string versionText();

} // namespace tarno::app
