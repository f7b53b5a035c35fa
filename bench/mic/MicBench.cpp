// How the microphone passthrough sounds in the virtual device: the delay
// from the microphone to the virtual sink's monitor (what the virtual
// microphone carries), median and 95th percentile, and how often a
// continuous tone breaks (a gap of silence, or a piece cut off or started
// early), for the live path, the server's own module-loopback and the
// chunked path, in one run. Pieces go through the program's own passthrough
// player on the real sound back-end. The aims for the live path: a median of
// at most 40 ms and a p95 of at most 60 ms, within 1.2 times the loopback's
// median; no break at idle, at most one a minute under load (run it beside
// `stress-ng --cpu 2`).
//
// Runs inside a test session (a sound server of its own; TARNO_SOUND_SERVER
// picks PulseAudio or PipeWire). Prints figures and never fails on them.

#include "MicLab.h"
#include "mic/MicPassthrough.h"
#include "platform/CaptureService.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

using namespace tarno;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rate = 44100;

// Records several monitors at once and keeps, for every sample, when it
// reached us, so sounds in different recordings can be compared in time.
class TimedRecorder {
public:
    struct Track {
        TimedRecorder* owner = nullptr;
        pa_stream* stream = nullptr;
        std::vector<std::int16_t> samples;
        std::vector<std::pair<std::size_t, Clock::time_point>> arrivals; // samples so far, when
    };

    explicit TimedRecorder(const std::vector<std::string>& monitors) : tracks(monitors.size())
    {
        loop = pa_threaded_mainloop_new();
        pa_threaded_mainloop_start(loop);
        pa_threaded_mainloop_lock(loop);
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "bench recorder");
        pa_context_set_state_callback(context, [](pa_context*, void* l) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0); }, loop);
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && pa_context_get_state(context) != PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(loop);
        // Stereo, made mono here as the mean of both channels: servers mix
        // down differently (PipeWire keeps the power, 3 dB more).
        pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 2};
        pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                            static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &spec))};
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            Track& t = tracks[i];
            t.owner = this;
            t.stream = pa_stream_new(context, "monitor", &spec, nullptr);
            pa_stream_set_read_callback(t.stream, readable, &t);
            pa_stream_connect_record(t.stream, monitors[i].c_str(), &attr, PA_STREAM_ADJUST_LATENCY);
        }
        pa_threaded_mainloop_unlock(loop);
    }

    ~TimedRecorder()
    {
        pa_threaded_mainloop_lock(loop);
        for (auto& t : tracks) {
            pa_stream_set_read_callback(t.stream, nullptr, nullptr);
            pa_stream_disconnect(t.stream);
            pa_stream_unref(t.stream);
        }
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    void stop()
    {
        pa_threaded_mainloop_lock(loop);
        for (auto& t : tracks)
            pa_stream_set_read_callback(t.stream, nullptr, nullptr);
        pa_threaded_mainloop_unlock(loop);
    }

    const Track& track(std::size_t i) const { return tracks[i]; }

    // When sample `index` of a track reached us.
    static Clock::time_point when(const Track& t, std::size_t index)
    {
        auto it = std::upper_bound(t.arrivals.begin(), t.arrivals.end(), index,
                                   [](std::size_t i, const auto& a) { return i < a.first; });
        if (it == t.arrivals.end())
            return t.arrivals.empty() ? Clock::time_point{} : t.arrivals.back().second;
        auto behind = std::chrono::microseconds((it->first - index) * 1000000 / Rate);
        return it->second - behind;
    }

private:
    static void readable(pa_stream* s, std::size_t, void* data)
    {
        auto* t = static_cast<Track*>(data);
        while (pa_stream_readable_size(s) > 0) {
            const void* bytes = nullptr;
            std::size_t n = 0;
            if (pa_stream_peek(s, &bytes, &n) < 0 || n == 0)
                return;
            const auto* from = static_cast<const std::int16_t*>(bytes);
            for (std::size_t i = 0; i < n / 4; ++i)
                t->samples.push_back(from ? std::int16_t((int(from[2 * i]) + int(from[2 * i + 1])) / 2) : 0);
            t->arrivals.emplace_back(t->samples.size(), Clock::now());
            pa_stream_drop(s);
        }
    }

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::vector<Track> tracks;
};

// Sample positions where a click starts (loud after at least 200 ms quiet).
std::vector<std::size_t> onsets(const std::vector<std::int16_t>& s)
{
    std::vector<std::size_t> found;
    std::size_t quietSince = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > 3000) {
            if (i - quietSince > Rate / 5)
                found.push_back(i);
            quietSince = i;
        }
    }
    return found;
}

std::string clicksFile(test::TempDir& dir, int seconds, std::vector<double>& at)
{
    std::vector<std::int16_t> pcm(std::size_t(Rate) * seconds, 0);
    double t = 0.5;
    // Apart by more than the chunked path's delay, and not in step with its
    // chunks, so each click heard is matched with the one said.
    while (t + 0.1 < seconds) {
        at.push_back(t);
        std::size_t start = std::size_t(t * Rate);
        for (std::size_t i = 0; i < Rate / 200; ++i) // 5 ms of 2 kHz
            pcm[start + i] = std::int16_t(16000 * std::sin(2 * M_PI * 2000.0 * double(i) / Rate));
        t += 0.7 + 0.05 * double(at.size() % 5);
    }
    std::string wav = "RIFF";
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(char((v >> (8 * i)) & 0xff)); };
    auto put16 = [&](std::uint16_t v) { wav.push_back(char(v & 0xff)); wav.push_back(char(v >> 8)); };
    put32(36 + std::uint32_t(pcm.size() * 2));
    wav += "WAVEfmt ";
    put32(16); put16(1); put16(1); put32(Rate); put32(Rate * 2); put16(2); put16(16);
    wav += "data";
    put32(std::uint32_t(pcm.size() * 2));
    wav.append(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    dir.write("clicks.wav", wav);
    return dir.file("clicks.wav");
}

// CPU time this process has used, its recorder included: measured beside
// the loopback (which runs in the server) it is the recorder's share, and
// the rest beside the passthrough is the passthrough's.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Figures {
    double median = -1, p95 = -1, breaksPerMinute = -1;
};

void measureDelay(Figures& f, int seconds)
{
    test::TempDir dir;
    std::vector<double> at;
    std::string file = clicksFile(dir, seconds, at);
    TimedRecorder recorder({"mic.monitor", std::string(test::VirtualSink) + ".monitor"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    platform::runProgram({"paplay", "--device=mic", file}, (seconds + 30) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    recorder.stop();

    const auto& said = recorder.track(0);
    const auto& heard = recorder.track(1);
    auto saidAt = onsets(said.samples);
    auto heardAt = onsets(heard.samples);
    std::vector<double> delays;
    for (std::size_t h : heardAt) {
        auto tHeard = TimedRecorder::when(heard, h);
        // The click said last before this one was heard.
        double best = -1;
        for (std::size_t s : saidAt) {
            double d = std::chrono::duration<double, std::milli>(tHeard - TimedRecorder::when(said, s)).count();
            if (d >= 0)
                best = d;
        }
        if (best >= 0)
            delays.push_back(best);
    }
    std::printf("  clicks said: %zu, heard in the virtual device: %zu\n", saidAt.size(), heardAt.size());
    if (delays.empty()) {
        std::printf("  delay microphone -> virtual device: no click arrived\n");
        return;
    }
    std::sort(delays.begin(), delays.end());
    f.median = delays[delays.size() / 2];
    f.p95 = delays[std::min(delays.size() - 1, delays.size() * 95 / 100)];
    std::printf("  delay microphone -> virtual device: median %.1f ms, p95 %.1f ms (min %.1f, max %.1f, %zu clicks)\n",
                f.median, f.p95, delays.front(), delays.back(), delays.size());
}

void measureBreaks(Figures& f, test::MicLab& lab, int seconds)
{
    const double hz = 441;
    TimedRecorder recorder({std::string(test::VirtualSink) + ".monitor"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    lab.say("mic", hz, seconds * 1000);
    lab.waitForSpeech();
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("  this process's CPU while the tone played: %.1f %% of one core\n",
                100.0 * (cpuSeconds() - cpuBefore) / wall);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    recorder.stop();
    const auto b = test::countBreaks(recorder.track(0).samples, hz, Rate);
    if (!b.judged) {
        std::printf("  continuous tone: too little arrived to judge\n");
        return;
    }
    f.breaksPerMinute = b.breaks() / (b.seconds / 60);
    std::printf("  continuous tone over %.1f s: %d gaps, %d cut-offs = %.1f breaks per minute; level %.2f (said at "
                "0.30)\n",
                b.seconds, b.gaps, b.cuts, f.breaksPerMinute, b.level);
    if (!b.at.empty()) {
        std::printf("  breaks at (s after the tone arrived):");
        for (std::size_t i = 0; i < b.at.size() && i < 40; ++i)
            std::printf(" %.3f", b.at[i]);
        std::printf("%s\n", b.at.size() > 40 ? " ..." : "");
    }
}

Figures runPassthrough(test::MicLab& lab, mic::PassthroughMode mode, int seconds)
{
    auto service = platform::createCaptureService();
    test::RealOutputs real;
    mic::MicOutputs outputs = real.micOutputs();
    std::atomic<int> played{0};
    outputs.playChunk = [&played, play = outputs.playChunk](const std::string& image) {
        ++played;
        return play(image);
    };
    mic::MicPassthrough mic(*service, std::move(outputs));
    mic.setErrorReporter([](const std::string& text) { std::printf("capture error: %s\n", text.c_str()); });
    mic.setMode(mode);
    mic.startCapture(mic.findInputDevice());
    Figures f;
    measureDelay(f, seconds);
    measureBreaks(f, lab, seconds);
    mic.stopCapture();
    std::printf("  pieces played: %d\n", played.load());
    return f;
}

// The sound server's own loopback from the microphone to the virtual
// device, measured the same way, as the yardstick.
Figures runLoopback(test::MicLab& lab, int seconds)
{
    auto r = lab.pulse().pactl({"load-module", "module-loopback", "source=mic_in",
                                std::string("sink=") + test::VirtualSink, "latency_msec=20"});
    Figures f;
    if (r.exitCode != 0) {
        std::printf("  module-loopback did not load: %s\n", r.err.c_str());
        return f;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    measureDelay(f, seconds);
    measureBreaks(f, lab, seconds);
    lab.pulse().unloadModule(std::atoi(r.out.c_str()));
    return f;
}

void run(test::MicLab& lab, int seconds)
{
    std::printf("live passthrough (pieces of 2.5 ms, recorded at the virtual device's rate):\n");
    const Figures live = runPassthrough(lab, mic::PassthroughMode::Live, seconds);
    std::printf("module-loopback latency_msec=20:\n");
    const Figures loop = runLoopback(lab, seconds);
    // TARNO_MIC_BENCH_CHUNKED=0 leaves the chunked path out, for quicker
    // runs while the live one is tuned.
    const char* chunked = std::getenv("TARNO_MIC_BENCH_CHUNKED");
    if (!chunked || std::string(chunked) != "0") {
        std::printf("chunked passthrough (chunks of %zu bytes, %.1f ms):\n", platform::CaptureBufferBytes,
                    1000.0 * double(platform::CaptureBufferBytes) / 176400);
        runPassthrough(lab, mic::PassthroughMode::Chunked, seconds);
    }
    if (live.median > 0 && loop.median > 0)
        std::printf("live median / loopback median: %.2f\n", live.median / loop.median);
}

} // namespace

int main()
{
    test::MicLab lab;
    if (!lab.ok() || !lab.addVirtualDevice("") || !lab.addMicrophone("mic", "Microphone (bench)")) {
        std::printf("mic bench: no private sound server\n");
        return 1;
    }
    const char* server = std::getenv("TARNO_SOUND_SERVER");
    std::printf("sound server: %s\n", server && *server ? server : "pulseaudio");
    // TARNO_MIC_BENCH_SECONDS: how long each path is measured (60).
    const char* given = std::getenv("TARNO_MIC_BENCH_SECONDS");
    const int seconds = given && std::atoi(given) > 5 ? std::atoi(given) : 60;
    std::printf("%d s of clicks and %d s of tone per path\n", seconds, seconds);
    run(lab, seconds);
    return 0;
}
