#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/VirtualDeviceInstaller.h"
#include "platform/linux/PulseVirtualDevice.h"

#include <cstdlib>
#include <filesystem>

namespace tarno::platform {
namespace {

// Each pactl call may wait on a busy server, but never for ever.
constexpr int PactlTimeoutMs = 10000;

RunResult pactl(std::vector<std::string> args)
{
    args.insert(args.begin(), "pactl");
    return runProgram(args, PactlTimeoutMs);
}

std::string reason(const RunResult& r)
{
    if (!r.started)
        return std::string(PactlMissingReason) + " (is pulseaudio-utils installed?)";
    if (r.timedOut)
        return "pactl got no answer from the sound server in time";
    std::string text = r.err.empty() ? r.out : r.err;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // One line, so the reason reads as one message on the terminal.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    return text.empty() ? "pactl failed with status " + std::to_string(r.exitCode) : text;
}

std::string firstWord(const std::string& text)
{
    size_t end = text.find_first_of(" \t\r\n");
    return text.substr(0, end);
}

class PulseVirtualDeviceInstaller final : public VirtualDeviceInstaller {
public:
    bool install(std::string& error, std::string& warning) override
    {
        RunResult info = pactl({"info"});
        if (info.exitCode != 0) {
            error = std::string(NoSoundServerReason) + ": " + reason(info);
            return false;
        }
        const pulse::ServerKind kind = pulse::serverKindFromInfo(info.out);
        if (!loadModules(kind, error))
            return false;
        persist(kind, warning);
        return true;
    }

    bool remove(std::string& error, std::string& warning) override
    {
        bool ok = true;
        RunResult info = pactl({"info"});
        if (info.exitCode == 0) {
            RunResult list = pactl({"list", "short", "modules"});
            pulse::LoadedModules ours = pulse::findOurModules(list.out);
            // The microphone reads the speaker's monitor: it goes first.
            for (std::optional<int> index : {ours.source, ours.sink}) {
                if (!index)
                    continue;
                RunResult r = pactl({"unload-module", std::to_string(*index)});
                if (r.exitCode != 0) {
                    error = "could not unload module " + std::to_string(*index) + ": " + reason(r);
                    ok = false;
                }
            }
        } else {
            warning = "no sound server answers, so nothing was unloaded: " + reason(info);
        }

        std::optional<std::string> home = pulse::configHome(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
        if (!home)
            return ok;
        const std::string script = pulse::pulseScriptPath(*home);
        if (std::optional<std::string> existing = readWholeFile(script); existing && pulse::scriptHasBlock(*existing)) {
            std::string without = pulse::scriptWithoutBlock(*existing);
            if (without != *existing && !writeFileAtomic(script, without)) {
                error = "could not rewrite " + script;
                ok = false;
            }
        }
        std::error_code ec;
        const std::string snippet = pulse::pipewireSnippetPath(*home);
        if (std::filesystem::exists(snippet, ec) && !std::filesystem::remove(snippet, ec)) {
            error = "could not delete " + snippet;
            ok = false;
        }
        return ok;
    }

private:
    bool loadModules(pulse::ServerKind kind, std::string& error)
    {
        RunResult list = pactl({"list", "short", "modules"});
        if (list.exitCode != 0) {
            error = "could not list the sound server's modules: " + reason(list);
            return false;
        }
        pulse::LoadedModules ours = pulse::findOurModules(list.out);
        if (ours.sink && ours.source)
            return true;

        // Some setups make every new device the default one; the user's
        // speakers and microphone must stay what they were.
        RunResult defaultSink = pactl({"get-default-sink"});
        RunResult defaultSource = pactl({"get-default-source"});

        std::optional<int> loadedSink;
        if (!ours.sink) {
            std::vector<std::string> args{"load-module"};
            for (std::string& a : pulse::sinkModuleArgs(kind))
                args.push_back(std::move(a));
            RunResult r = pactl(args);
            if (r.exitCode != 0) {
                error = "could not create the virtual speaker: " + reason(r);
                return false;
            }
            loadedSink = std::atoi(r.out.c_str());
        }
        if (!ours.source) {
            std::vector<std::string> args{"load-module"};
            for (std::string& a : pulse::sourceModuleArgs())
                args.push_back(std::move(a));
            RunResult r = pactl(args);
            if (r.exitCode != 0) {
                error = "could not create the virtual microphone: " + reason(r);
                // Half a device helps nobody and would stop the next try
                // from creating the pair afresh.
                if (loadedSink)
                    pactl({"unload-module", std::to_string(*loadedSink)});
                return false;
            }
        }

        restoreDefault("sink", defaultSink, std::string(pulse::SinkName));
        restoreDefault("source", defaultSource, std::string(pulse::SourceName));
        return true;
    }

    static void restoreDefault(const std::string& what, const RunResult& before, const std::string& ours)
    {
        if (before.exitCode != 0)
            return;
        std::string previous = firstWord(before.out);
        RunResult now = pactl({"get-default-" + what});
        if (previous.empty() || previous == ours || now.exitCode != 0)
            return;
        std::string current = firstWord(now.out);
        if (current == ours || current == ours + ".monitor")
            pactl({"set-default-" + what, previous});
    }

    static void persist(pulse::ServerKind kind, std::string& warning)
    {
        std::optional<std::string> home = pulse::configHome(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
        if (!home) {
            warning = "HOME is not an absolute path: the device is not kept for the next login";
            return;
        }
        if (kind == pulse::ServerKind::PipeWire) {
            const std::string path = pulse::pipewireSnippetPath(*home);
            std::string folder = std::filesystem::path(path).parent_path().string();
            if (!createFolders(folder) || !writeFileAtomic(path, pulse::pipewireSnippet()))
                warning = "could not write " + path + ": the device is not kept for the next login";
            return;
        }
        const std::string path = pulse::pulseScriptPath(*home);
        std::optional<std::string> existing;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            existing = readWholeFile(path);
            if (!existing) {
                // Never replace a script we could not read: it is the user's.
                warning = "could not read " + path + ": the device is not kept for the next login";
                return;
            }
            if (pulse::scriptHasBlock(*existing))
                return;
        }
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (!createFolders(folder) || !writeFileAtomic(path, pulse::scriptWithBlock(existing)))
            warning = "could not write " + path + ": the device is not kept for the next login";
    }
};

} // namespace

std::unique_ptr<VirtualDeviceInstaller> makeVirtualDeviceInstaller()
{
    return std::make_unique<PulseVirtualDeviceInstaller>();
}

} // namespace tarno::platform
