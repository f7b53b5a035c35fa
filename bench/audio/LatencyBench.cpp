// How fast a clip reaches the virtual device, and what waiting for one costs.
// Prints, for each idle policy of the audio instances:
// - play() to the first sound at the virtual sink's monitor, with the
//   instance warm (a clip shortly before) and after it went idle;
// - the first clip after a channel switch;
// - a clip that replaces a sounding one, to its first sound, and a stop of
//   a sounding clip, to the last of its sound;
// - CPU time of Tarno's process and of the sound server while idle;
// and how long play() takes for a ten-minute MP3.
// Runs on a private PulseAudio daemon; figures only, nothing fails on speed.
#include "PlayBench.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarno;
using namespace tarno::bench;

namespace {

void printStats(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-34s no sound measured\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return bench::quantile(v, q); };
    std::printf("  %-34s n=%zu median %.1f ms, p10 %.1f, p90 %.1f, min %.1f, max %.1f\n", what, v.size(), at(0.5),
                at(0.1), at(0.9), v.front(), v.back());
}

// Time from `start` to the arrival of the last sound above `level` after
// `from`, once a quiet stretch shows the sound has ended.
double silenceAfter(test::MonitorRecorder& rec, std::size_t from, Clock::time_point start)
{
    pause(300);
    auto samples = rec.samples();
    std::size_t last = samples.size();
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > 0.05f)
            last = i;
    if (last == samples.size())
        return -1;
    auto t = rec.arrivalOf(last);
    return t ? ms(*t - start) : -1;
}

double cpuSeconds()
{
    // RUSAGE_SELF adds up all threads of this process, so audio threads count too, in user and
    // system time.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The second field is the program's name in parentheses and may itself hold spaces or
    // brackets, so counting starts after the last ')'. A process that is gone leaves the line
    // empty and gives 0.
    auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    // Skipping ") " puts the stream at field 3, the state. Fields 14 and 15 are user and system
    // time in clock ticks, which _SC_CLK_TCK turns into seconds.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoll(f);
        if (i == 15)
            stime = std::stoll(f);
    }
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

int serverPid(const test::PrivatePulse& pulse)
{
    std::ifstream in(pulse.dir() + "pid");
    // Stays 0 when the file cannot be read; there is no /proc/0, so the server's CPU time then
    // comes out as 0.
    int pid = 0;
    in >> pid;
    return pid;
}

const char* policyName(platform::IdlePolicy p)
{
    switch (p) {
    case platform::IdlePolicy::KeepRunning:
        return "keep running";
    case platform::IdlePolicy::Cork:
        return "cork when idle";
    }
    return "?";
}

} // namespace

int main()
{
    test::PrivatePulse pulse;
    if (!pulse.ok()) {
        std::printf("no private PulseAudio daemon; nothing measured\n");
        return 1;
    }
    pulse.pactl({"load-module", "module-null-sink", "sink_name=headset", "rate=48000",
                 "sink_properties='device.description=\"Headset (test)\"'"});
    pulse.pactl({"load-module", "module-null-sink", "sink_name=virtual", "rate=48000",
                 "sink_properties='device.description=\"Pellux In (Tarno Virtual Cable)\"'"});
    test::TempDir dir;
    std::string clip = dir.file("clip.wav");
    test::makeTone(clip, {0.15, 440, 0.5});
    const std::string mp3 = dir.file("clip.mp3");
    test::makeTone(mp3, {0.15, 440, 0.5});
    const int idleAfterMs = 400;
    constexpr int Plays = 25;

    for (auto policy : {platform::IdlePolicy::KeepRunning, platform::IdlePolicy::Cork}) {
        std::printf("%s (idle after %d ms of silence):\n", policyName(policy), idleAfterMs);
        auto instances = platform::makeAudioInstances({policy, idleAfterMs});
        storage::Settings settings(dir.file("Duro.ini"));
        BenchControls controls;
        audio::OutputPlayer player(*instances.clips, *instances.dual);
        player.initialise(controls, settings);
        player.setVolume(100);

        test::MonitorRecorder rec("virtual");
        rec.waitLive();
        pause(300);
        auto measure = [&](int gapMs, auto&& before) {
            std::vector<double> v;
            for (int i = 0; i < Plays; ++i) {
                before();
                pause(gapMs);
                const std::size_t from = rec.size();
                const auto start = Clock::now();
                player.play(clip);
                if (double l = latency(rec, from, start); l >= 0)
                    v.push_back(l);
            }
            return v;
        };
        printStats("play -> virtual monitor, warm:", measure(150, [] {}));
        printStats("play -> virtual monitor, idle:", measure(idleAfterMs + 600, [] {}));
        clip = mp3;
        printStats("same, MP3 clip, warm:", measure(150, [] {}));
        clip = dir.file("clip.wav");
        printStats("first clip after switchDevice:", measure(50, [&] {
                       player.switchDevice(2);
                       pause(100);
                       player.switchDevice(3);
                   }));

        // A quiet clip sounds (below the onset level), then a loud one
        // replaces it; and a loud one that is stopped.
        const std::string quiet = dir.file("quiet.wav"), loud = dir.file("loud.wav");
        test::makeTone(quiet, {2.0, 440, 0.03});
        test::makeTone(loud, {2.0, 440, 0.5});
        {
            std::vector<double> v;
            for (int i = 0; i < Plays; ++i) {
                player.play(quiet);
                pause(300);
                const std::size_t from = rec.size();
                const auto start = Clock::now();
                player.play(loud);
                if (double l = latency(rec, from, start); l >= 0)
                    v.push_back(l);
                pause(100);
                player.stop();
                pause(200);
            }
            printStats("replacing clip -> virtual monitor:", v);
        }
        {
            std::vector<double> v;
            for (int i = 0; i < Plays; ++i) {
                player.play(loud);
                pause(300);
                const std::size_t from = rec.size();
                const auto start = Clock::now();
                player.stop();
                if (double l = silenceAfter(rec, from, start); l >= 0)
                    v.push_back(l);
            }
            printStats("stop -> last sound at virtual:", v);
        }

        // Without the recorder: it keeps the server busy on its own.
        rec.stop();
        pause(idleAfterMs + 500);
        const int server = serverPid(pulse);
        const double selfBefore = cpuSeconds(), serverBefore = processCpuSeconds(server);
        const auto start = Clock::now();
        pause(4000);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  idle CPU: Tarno %.2f %%, sound server %.2f %% \n",
                    100.0 * (cpuSeconds() - selfBefore) / wall, 100.0 * (processCpuSeconds(server) - serverBefore) / wall);
    }

    {
        const std::string longClip = dir.file("ten-minutes.mp3");
        test::makeTone(longClip, {600.0, 440, 0.5, 44100, 2});
        auto instances = platform::makeAudioInstances();
        storage::Settings settings(dir.file("Duro.ini"));
        BenchControls controls;
        audio::OutputPlayer player(*instances.clips, *instances.dual);
        player.initialise(controls, settings);
        player.setVolume(100);
        std::vector<double> v;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            player.play(longClip);
            v.push_back(ms(Clock::now() - start));
            pause(300);
        }
        player.stop();
        printStats("play() call, ten-minute MP3 (both outputs):", v);
    }
    return 0;
}
