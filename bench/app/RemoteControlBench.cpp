// `tarno --play NAME` as a desktop shortcut runs it: the time from starting
// the command to the clip's first sound at the virtual device, and how long
// the command itself takes to end.
#include "app/TarnoWithClips.h"
#include "support/MonitorRecorder.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tarno;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    std::vector<double> toSound;
    std::vector<double> commandEnds;
};

void print(const char* what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%s: nothing measured\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%s, %zu runs: median %.1f ms, min %.1f, max %.1f\n", what, values.size(), values[values.size() / 2],
                values.front(), values.back());
}

} // namespace

int main()
{
    test::TarnoWithClips tarno(TARNO_EXECUTABLE);
    if (!tarno.ok()) {
        std::printf("Tarno's main window never opened\n");
        return 1;
    }
    std::this_thread::sleep_for(1s);
    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    monitor.waitLive();

    // Played while the outputs run (a clip ended moments ago), and after
    // the outputs have paused for lack of sound.
    for (auto [label, pause, runs] : {std::tuple{"warm", 400ms, 25}, std::tuple{"after 3 s of silence", 3000ms, 6}}) {
        Figures f;
        for (int i = 0; i < runs; ++i) {
            std::this_thread::sleep_for(pause);
            const std::size_t from = monitor.size();
            const auto started = Clock::now();
            const platform::RunResult r = tarno.run({"--play", "tone.wav"});
            f.commandEnds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            std::optional<std::size_t> onset;
            test::waitFor([&] { return (onset = test::findOnset(monitor.samples(), 0.05f, from)).has_value(); }, 3s);
            if (r.exitCode == 0 && onset)
                if (auto at = monitor.arrivalOf(*onset))
                    f.toSound.push_back(std::chrono::duration<double, std::milli>(*at - started).count());
            tarno.run({"--stop"});
        }
        std::printf("-- %s\n", label);
        print("tarno --play started to sound at the virtual device", f.toSound);
        print("tarno --play started to its end", f.commandEnds);
    }
    return 0;
}
