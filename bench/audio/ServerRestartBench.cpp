// What the clip path costs when the desktop's sound changes under it.
// Prints, on the sound server of TARNO_SOUND_SERVER (a private one):
// - a server restart: from the server answering again to the clip
//   instance telling it plays again, and the first press after that to the
//   first sound at the virtual sink's monitor;
// - a stop under a playing clip: from stop() to the last loud sample of the
//   fade at the monitor (the fade follows what is already queued).
// Figures only, nothing fails on speed.
#include "PlayBench.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

using namespace tarno;
using namespace tarno::bench;

namespace {

void printStats(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-44s nothing measured\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return bench::quantile(v, q); };
    std::printf("  %-44s n=%zu median %.1f ms, min %.1f, max %.1f\n", what, v.size(), at(0.5), v.front(), v.back());
}

} // namespace

int main()
{
    test::PrivatePulse pulse;
    if (!pulse.ok() || pulse.loadNullSink("virtual", "Pellux In (Tarno Virtual Cable)") < 0) {
        std::fprintf(stderr, "no private sound server\n");
        return 1;
    }
    test::TempDir dir;
    const std::string clip = dir.file("clip.wav");
    test::makeTone(clip, {3.0, 440, 0.5, 48000, 2});
    const std::string script = dir.file("restart.pa");
    std::ofstream(script) << pulse.standardScript()
                          << "load-module module-null-sink sink_name=virtual rate=48000 "
                             "sink_properties=device.description=\"Pellux\\ In\\ (Tarno\\ Virtual\\ Cable)\"\n";

    auto instances = platform::makeAudioInstances();
    std::atomic<bool> back{false};
    std::atomic<Clock::rep> backAt{0};
    instances.clips->onServerChange([&](platform::ServerChange c) {
        if (c == platform::ServerChange::Back) {
            backAt = Clock::now().time_since_epoch().count();
            back = true;
        }
    });
    storage::Settings settings(dir.file("Duro.ini"));
    BenchControls controls;
    audio::OutputPlayer player(*instances.clips, *instances.dual);
    player.initialise(controls, settings);
    player.setVolume(100);

    std::printf("%s:\n", test::PrivatePulse::onPipeWire() ? "PipeWire" : "PulseAudio");
    constexpr int Rounds = 5;
    std::vector<double> reopen, firstPress, fade;
    for (int i = 0; i < Rounds; ++i) {
        back = false;
        bool restarted = false;
        if (test::PrivatePulse::onPipeWire())
            restarted = pulse.restart() && pulse.loadNullSink("virtual", "Pellux In (Tarno Virtual Cable)") >= 0;
        else
            restarted = pulse.restart(script);
        if (!restarted) {
            std::fprintf(stderr, "the server did not come back\n");
            return 1;
        }
        const auto answered = Clock::now();
        for (int w = 0; w < 1500 && !(back && instances.clips->currentDevice() == "virtual"); ++w)
            pause(10);
        if (back)
            reopen.push_back(ms(Clock::time_point(Clock::duration(backAt.load())) - answered));

        test::MonitorRecorder rec("virtual");
        rec.waitLive();
        pause(200);
        std::size_t from = rec.size();
        auto start = Clock::now();
        player.play(clip);
        if (double l = latency(rec, from, start); l >= 0)
            firstPress.push_back(l);

        pause(500);
        from = rec.size();
        start = Clock::now();
        player.stop();
        pause(400);
        const auto samples = rec.samples();
        std::size_t last = 0;
        for (std::size_t s = from; s < samples.size(); ++s)
            if (std::fabs(samples[s]) >= 0.05f)
                last = s;
        if (last > 0)
            if (auto t = rec.arrivalOf(last))
                fade.push_back(ms(*t - start));
    }
    printStats("server answering -> clip stream back:", reopen);
    printStats("first press after that -> virtual monitor:", firstPress);
    printStats("stop -> last loud sample at the monitor:", fade);
    return 0;
}
