#include "platform/linux/PulseVirtualDevice.h"

#include <cstdint>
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

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads the JSON string that starts at text[pos] == '"'; leaves pos after it.
std::optional<std::string> readJsonString(std::string_view text, size_t& pos)
{
    std::string out;
    ++pos;
    auto hex4 = [&](size_t at) -> std::optional<uint32_t> {
        if (at + 4 > text.size())
            return std::nullopt;
        uint32_t v = 0;
        for (size_t i = at; i < at + 4; ++i) {
            char c = text[i];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    };
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"')
            return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size())
            return std::nullopt;
        char e = text[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            auto cp = hex4(pos);
            if (!cp)
                return std::nullopt;
            pos += 4;
            if (*cp >= 0xD800 && *cp < 0xDC00 && pos + 6 <= text.size() && text[pos] == '\\' && text[pos + 1] == 'u') {
                if (auto low = hex4(pos + 2); low && *low >= 0xDC00 && *low < 0xE000) {
                    *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    pos += 6;
                }
            }
            appendUtf8(out, *cp);
            break;
        }
        default: out += e; break; // \" \\ \/
        }
    }
    return std::nullopt;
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
    if (!existing)
        return std::string(SystemScriptLine) + block(BeginMarker);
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

std::vector<std::string> sinkDescriptionsFromJson(std::string_view json)
{
    // Only the "description" of each sink object counts, not those of its
    // ports, so keys are taken at the depth of the sink objects only.
    std::vector<std::string> out;
    int depth = 0;
    for (size_t pos = 0; pos < json.size();) {
        char c = json[pos];
        if (c == '{' || c == '[') {
            ++depth;
            ++pos;
        } else if (c == '}' || c == ']') {
            --depth;
            ++pos;
        } else if (c == '"') {
            auto text = readJsonString(json, pos);
            if (!text)
                return out;
            size_t after = json.find_first_not_of(" \t\r\n", pos);
            bool isKey = after != std::string_view::npos && json[after] == ':';
            if (isKey && depth == 2 && *text == "description") {
                size_t value = json.find_first_not_of(" \t\r\n", after + 1);
                if (value != std::string_view::npos && json[value] == '"') {
                    pos = value;
                    if (auto v = readJsonString(json, pos))
                        out.push_back(*v);
                }
            }
        } else {
            ++pos;
        }
    }
    return out;
}

std::vector<std::string> sinkDescriptionsFromText(std::string_view text)
{
    std::vector<std::string> out;
    constexpr std::string_view Label = "Description: ";
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, Label.size(), Label) == 0)
            out.push_back(line.substr(start + Label.size()));
    }
    return out;
}

} // namespace tarno::platform::pulse
