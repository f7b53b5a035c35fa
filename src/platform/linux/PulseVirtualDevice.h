#pragma once
// The virtual audio device as the sound server sees it, and the text pieces
// the Linux installer reads and writes: module arguments, the block in the
// user's PulseAudio startup script, the PipeWire snippet, and what pactl says
// of the loaded modules and the server.
// Pure text functions, so every case can be tested without a server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarno::platform::pulse {

inline constexpr std::string_view SinkName = "tarno_virtual_cable";
inline constexpr std::string_view SourceName = "tarno_virtual_mic";
inline constexpr std::string_view SinkDescription = "Pellux In (Tarno Virtual Cable)";
inline constexpr std::string_view SourceDescription = "Pellux Out (Tarno Virtual Microphone)";

enum class ServerKind { PulseAudio, PipeWire };

// From the output of `pactl info` (any language: the server name is not translated).
ServerKind serverKindFromInfo(std::string_view info);

// Arguments of `pactl load-module`, module name first.
std::vector<std::string> sinkModuleArgs(ServerKind kind);
std::vector<std::string> sourceModuleArgs();

// Module indices of our sink and our microphone in `pactl list short modules`.
struct LoadedModules {
    std::optional<int> sink;
    std::optional<int> source;
};
LoadedModules findOurModules(std::string_view shortModuleList);

// The user's startup script with our block added once. `existing` is the
// file's content, nullopt when there is none: a new file first takes in the
// system's script, which a user script otherwise replaces.
std::string scriptWithBlock(const std::optional<std::string>& existing);
bool scriptHasBlock(std::string_view script);
// Exactly the bytes scriptWithBlock added to an existing file, taken out
// again (for a file it created, the line that takes in the system's script stays).
std::string scriptWithoutBlock(std::string_view script);

std::string pipewireSnippet();

// Where these live for the user whose HOME and XDG_CONFIG_HOME are given;
// nullopt when neither is an absolute path.
std::optional<std::string> configHome(const char* home, const char* xdgConfigHome);
std::string pulseScriptPath(const std::string& configHome);
std::string pipewireSnippetPath(const std::string& configHome);

} // namespace tarno::platform::pulse
