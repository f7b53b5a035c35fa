#pragma once
// A running Tarno (the given executable) with two clips in its list, its own
// documents folder and runtime folder, and a private sound server that has
// a virtual device ("Tarno_virtual") the self-check accepts, so the main
// window opens without an installation. Commands reach it through run().

#include "platform/ChildProcess.h"
#include "platform/TextCodec.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TarnoProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarno::test {

class TarnoWithClips {
public:
    static constexpr const char* VirtualSink = "tarno_virtual";

    // `settings`: the text of Duro.ini (UTF-8) to start with; empty: none.
    explicit TarnoWithClips(std::string executable, const std::string& settings = {}) : exe(std::move(executable))
    {
        // The control socket lives here; private, like a real runtime folder.
        ::chmod(runtime.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtimeFolder().c_str(), 1);
        if (!pulse.ok() || pulse.loadNullSink(VirtualSink, "Tarno_virtual") < 0)
            return;
        home.write("Documents/DURO/Music/.keep", "");
        const std::string tone = home.file("Documents/DURO/Music/tone.wav");
        const std::string other = home.file("Documents/DURO/Music/other.wav");
        if (!makeTone(tone, {.seconds = 3, .frequency = 1000, .amplitude = 0.5})
            || !makeTone(other, {.seconds = 3, .frequency = 700, .amplitude = 0.5}))
            return;
        home.write("Documents/DURO/Music/MuList.txt",
                   platform::encodeLocal("tone.wav|F1键|" + tone + "|138\r\nother.wav||" + other + "|0\r\n"));
        if (!settings.empty())
            home.write("Documents/Duro.ini", platform::encodeLocal(settings));
        process = std::make_unique<TarnoProcess>(exe, home.path());
        started = waitFor([] { return !findWindow("QQ群").empty(); }, std::chrono::seconds(30));
    }

    bool ok() const { return started; }
    std::string runtimeFolder() const { return runtime.path().substr(0, runtime.path().size() - 1); }

    // `tarno <args>` as a user types it.
    platform::RunResult run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), args.begin(), args.end());
        return platform::runProgram(argv, 20000);
    }

    std::string exe;
    TempDir home;
    TempDir runtime;
    PrivatePulse pulse;
    std::unique_ptr<TarnoProcess> process;

private:
    bool started = false;
};

} // namespace tarno::test
