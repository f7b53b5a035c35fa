// What measuring clips costs and what it saves. Prints:
// - measuring (decode, loudness, true peak, where the sound is) in times
//   real time on one core, for WAV and MP3, beside decoding alone;
// - play() to the first sound at the virtual sink's monitor for a WAV and
//   for an MP3 from sox (no encoder tag: 25 ms of delay in the file), each
//   as it is and played by its measure;
// - the same for the WAV while a thousand clips wait to be measured.
// Runs on a private PulseAudio daemon; figures only, nothing fails on speed.
#include "audio/ClipAnalysis.h"
#include "audio/ClipLoudness.h"
#include "PlayBench.h"
#include "audio/OutputPlayer.h"
#include "audio/engine/AudioDecoder.h"
#include "platform/AudioLibrary.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

using namespace tarno;
using namespace tarno::bench;

namespace {


void printStats(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-46s no sound measured\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return bench::quantile(v, q); };
    std::printf("  %-46s n=%zu median %.1f ms, p10 %.1f, p90 %.1f, max %.1f\n", what, v.size(), at(0.5), at(0.1),
                at(0.9), v.back());
}

double decodeOnlySeconds(const std::string& path)
{
    const auto start = Clock::now();
    auto source = audio::engine::openFileSource(path);
    auto probe = audio::engine::openDecoder(source, 48000);
    auto d = audio::engine::openDecoder(source, probe->sourceRate());
    std::vector<float> block(8192 * 2);
    while (d->read(block.data(), 8192) > 0) {
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void analysisSpeed(const std::string& path, const char* what, double seconds)
{
    double best = 1e9, decode = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        auto m = audio::measureClip(path);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        decode = std::min(decode, decodeOnlySeconds(path));
        if (!m)
            std::printf("  %s: not measured\n", what);
    }
    std::printf("  measuring %-8s %6.0fx real time (decoding alone %.0fx)\n", what, seconds / best, seconds / decode);
}

} // namespace

int main()
{
    test::TempDir dir;
    std::printf("loudness analysis, one core, a 60 s stereo 44.1 kHz clip:\n");
    test::makeTone(dir.file("minute.wav"), {60, 440, 0.5});
    test::makeTone(dir.file("minute.mp3"), {60, 440, 0.5});
    analysisSpeed(dir.file("minute.wav"), "WAV", 60);
    analysisSpeed(dir.file("minute.mp3"), "MP3", 60);

    test::PrivatePulse pulse;
    if (!pulse.ok()) {
        std::printf("no private PulseAudio daemon; no latency measured\n");
        return 1;
    }
    pulse.pactl({"load-module", "module-null-sink", "sink_name=virtual", "rate=48000",
                 "sink_properties='device.description=\"Pellux In (Tarno Virtual Cable)\"'"});
    const std::string wav = dir.file("clip.wav"), mp3 = dir.file("clip.mp3");
    test::makeTone(wav, {0.15, 440, 0.5});
    test::makeTone(mp3, {0.15, 440, 0.5}); // sox: no encoder tag

    auto instances = platform::makeAudioInstances();
    storage::Settings settings(dir.file("Duro.ini"));
    BenchControls controls;
    audio::OutputPlayer player(*instances.clips, *instances.dual);
    player.initialise(controls, settings);
    player.setVolume(100);
    test::MonitorRecorder rec("virtual");
    rec.waitLive();
    pause(300);
    constexpr int Plays = 25;
    auto measure = [&](const std::string& clip, const platform::PlaybackAdjustment& a) {
        std::vector<double> v;
        for (int i = 0; i < Plays; ++i) {
            pause(150);
            const std::size_t from = rec.size();
            const auto start = Clock::now();
            player.play(clip, a);
            if (double l = latency(rec, from, start); l >= 0)
                v.push_back(l);
        }
        return v;
    };
    const auto byMeasure = [](const std::string& clip) { return audio::adjustmentFor(audio::measureClip(clip), 0, {}); };
    std::printf("play -> first sound at the virtual monitor (warm):\n");
    printStats("WAV as it is:", measure(wav, {}));
    printStats("WAV by its measure:", measure(wav, byMeasure(wav)));
    printStats("MP3 from sox as it is:", measure(mp3, {}));
    printStats("MP3 from sox by its measure:", measure(mp3, byMeasure(mp3)));

    {
        // A thousand clips not measured yet (links to one five-second MP3).
        test::makeTone(dir.file("five.mp3"), {5, 440, 0.5});
        std::filesystem::create_directory(dir.file("many"));
        for (int i = 0; i < 1000; ++i)
            std::filesystem::create_hard_link(dir.file("five.mp3"), dir.file("many/" + std::to_string(i) + ".mp3"));
        audio::ClipLoudness loudness(dir.file("many/MuLoud.txt"), {}, [](std::function<void()>) {});
        for (int i = 0; i < 1000; ++i)
            loudness.measureLater(dir.file("many/" + std::to_string(i) + ".mp3"));
        pause(200);
        printStats("WAV while 1000 clips wait to be measured:", measure(wav, {}));
        std::printf("  (%zu clips still waiting)\n", loudness.pending());
    }
    player.stop();
    return 0;
}
