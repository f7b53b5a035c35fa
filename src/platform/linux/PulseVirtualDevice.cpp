#include "platform/linux/PulseVirtualDevice.h"

#include <sstream>

namespace tarno::platform::pulse {
namespace {

// Our block in the user's startup script. Its lines are found again by these
// markers, so they never change. When the file did not end with a line break,
// we add one before the block and say so in the first marker, so that taking
// the block out gives back the very bytes the user had.
constexpr std::string_view BeginMarker = "### Tarno virtual cable: begin (tarno --remove-virtual-device takes this block out)\n";
constexpr std::string_view BeginMarkerAfterOwnBreak =
    "### Tarno virtual cable: begin, with the line break above (tarno --remove-virtual-device takes this block out)\n";
constexpr std::string_view EndMarker = "### Tarno virtual cable: end\n";
constexpr std::string_view SystemScriptLine = ".include /etc/pulse/default.pa\n";

std::string quotedDescription(std::string_view key, std::string_view description)
{
    // The outer ticks keep the spaces inside one module argument; the inner
    // quotes do the same for the property list.
    return std::string(key) + "='device.description=\"" + std::string(description) + "\"'";
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty())
            line += ' ';
        line += w;
    }
    return line;
}

std::string block(std::string_view beginMarker)
{
    std::string b(beginMarker);
    // A script stops the daemon at the first failing line while in .fail
    // mode; the device must never cost the user all sound at login.
    b += ".nofail\n";
    b += "load-module " + joined(sinkModuleArgs(ServerKind::PulseAudio)) + "\n";
    b += "load-module " + joined(sourceModuleArgs()) + "\n";
    b += EndMarker;
    return b;
}

// Position of a marker that starts a line, or npos.
size_t findLine(std::string_view text, std::string_view line, size_t from = 0)
{
    for (size_t at = text.find(line, from); at != std::string_view::npos; at = text.find(line, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            return at;
    return std::string_view::npos;
}

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

ServerKind serverKindFromInfo(std::string_view info)
{
    return info.find("on PipeWire") != std::string_view::npos ? ServerKind::PipeWire : ServerKind::PulseAudio;
}

std::vector<std::string> sinkModuleArgs(ServerKind kind)
{
    std::vector<std::string> args{"module-null-sink", "sink_name=" + std::string(SinkName), "rate=48000"};
    // PulseAudio's null sink renders two seconds ahead and reads a new stream
    // only when that runs out: a clip started on it reached the virtual
    // microphone 1 to 2 s late. Without rewinds it keeps a short queue and the
    // clip arrives within about 50 ms at the monitor and the microphone alike.
    // PipeWire has no such delay and does not know the option.
    if (kind == ServerKind::PulseAudio)
        args.push_back("norewinds=1");
    args.push_back(quotedDescription("sink_properties", SinkDescription));
    return args;
}

std::vector<std::string> sourceModuleArgs()
{
    return {"module-remap-source", "master=" + std::string(SinkName) + ".monitor", "source_name=" + std::string(SourceName),
            quotedDescription("source_properties", SourceDescription)};
}

LoadedModules findOurModules(std::string_view list)
{
    LoadedModules found;
    const std::string sinkArg = "sink_name=" + std::string(SinkName);
    const std::string sourceArg = "source_name=" + std::string(SourceName);
    std::istringstream in{std::string(list)};
    for (std::string line; std::getline(in, line);) {
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        int index = 0;
        try {
            index = std::stoi(line.substr(0, tab1));
        } catch (...) {
            continue;
        }
        std::string name = line.substr(tab1 + 1, tab2 - tab1 - 1);
        for (const std::string& w : words(std::string_view(line).substr(tab2 + 1))) {
            if (name == "module-null-sink" && w == sinkArg)
                found.sink = index;
            if (name == "module-remap-source" && w == sourceArg)
                found.source = index;
        }
    }
    return found;
}

bool scriptHasBlock(std::string_view script)
{
    return findLine(script, BeginMarker) != std::string_view::npos
        || findLine(script, BeginMarkerAfterOwnBreak) != std::string_view::npos;
}

std::string scriptWithBlock(const std::optional<std::string>& existing)
{
    // Should the system file be missing or fail, the include must not stop
    // the user's daemon at login: .nofail comes first.
    if (!existing)
        return ".nofail\n" + std::string(SystemScriptLine) + block(BeginMarker);
    if (scriptHasBlock(*existing))
        return *existing;
    if (!existing->empty() && existing->back() != '\n')
        return *existing + "\n" + block(BeginMarkerAfterOwnBreak);
    return *existing + block(BeginMarker);
}

std::string scriptWithoutBlock(std::string_view script)
{
    std::string out(script);
    for (;;) {
        size_t begin = findLine(out, BeginMarker);
        bool ownBreak = false;
        if (begin == std::string::npos) {
            begin = findLine(out, BeginMarkerAfterOwnBreak);
            ownBreak = begin != std::string::npos;
        }
        if (begin == std::string::npos)
            return out;
        size_t end = findLine(out, EndMarker, begin);
        // A block whose end line the user deleted is left alone: we cannot
        // tell where our lines stop and theirs begin.
        if (end == std::string::npos)
            return out;
        end += EndMarker.size();
        if (ownBreak && begin > 0)
            --begin;
        out.erase(begin, end - begin);
    }
}

std::string pipewireSnippet()
{
    auto escaped = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out;
    };
    auto command = [&](const std::vector<std::string>& args) {
        return "    { cmd = \"load-module\" args = \"" + escaped(joined(args)) + "\" flags = [ \"nofail\" ] }\n";
    };
    std::vector<std::string> sink = sinkModuleArgs(ServerKind::PipeWire);
    return "# Tarno's virtual audio device: the speaker Tarno plays into and the\n"
           "# microphone voice-chat programs listen to. tarno --remove-virtual-device\n"
           "# deletes this file.\n"
           "pulse.cmd = [\n"
        + command(sink) + command(sourceModuleArgs()) + "]\n";
}

std::optional<std::string> configHome(const char* home, const char* xdgConfigHome)
{
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome);
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return std::nullopt;
}

std::string pulseScriptPath(const std::string& configHome) { return configHome + "/pulse/default.pa"; }

std::string pipewireSnippetPath(const std::string& configHome)
{
    return configHome + "/pipewire/pipewire-pulse.conf.d/tarno-virtual-cable.conf";
}

} // namespace tarno::platform::pulse
