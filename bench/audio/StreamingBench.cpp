// The streaming audio engine under the figures that matter for clips:
//   play     time for OutputPlayer::play to return, per corpus file (both outputs)
//   memory   resident memory while a 20-minute MP3 plays on both outputs
//   latency  play -> first sound at the virtual sink's monitor, per server
//   dropouts gaps inside 100 clips recorded at 5 ms latency with both
//            cores busy (stress-ng --cpu 2), per server
// on a private PulseAudio 16 and a private PipeWire (256-frame periods).
// Arguments pick parts (default all); TARNO_BENCH_MEMORY_SECONDS sets how
// long the memory part plays (default 90). Figures only; nothing fails.
#include "PlayBench.h"
#include "SoundServers.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "platform/ChildProcess.h"
#include "support/MonitorRecorder.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarno;
using bench::Clock;
using bench::latency;
using bench::ms;
using bench::pause;

namespace {

// The sink name given to loadVirtualSink and to MonitorRecorder; both must use the same one, or
// the recorder would listen to a sink that was not loaded.
constexpr const char* Virtual = "virtual";

using Controls = bench::BenchControls;

// Takes the figures by value, so the sort below leaves the caller's order alone.
void printStats(const char* what, std::vector<double> v, const char* unit = "ms")
{
    // An empty list has to leave here: v.size() - 1 would wrap round, and front() and back() need
    // an element.
    if (v.empty()) {
        std::printf("  %-44s nothing measured\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    // Picks the element nearest to the quantile, without interpolating. With 25 figures the median
    // is index 12 (12.5 cut down) and p90 is index 22 (22.1 cut down); with two, the median is the
    // larger.
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1) + 0.5)]; };
    std::printf("  %-44s n=%zu median %.2f %s, p90 %.2f, min %.2f, max %.2f\n", what, v.size(), at(0.5), unit, at(0.9),
                v.front(), v.back());
}

bool make(const std::vector<std::string>& argv)
{
    return platform::runProgram(argv, 900000).exitCode == 0;
}

// The second field of statm counts resident pages, so 25600 pages of 4096 bytes give 100 MB. It
// covers this process alone, not the sound server; if the file can't be read the result is 0.
double rssMb()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Member order matters: player is built from what instances holds, so instances comes first, and
// since destruction runs backwards player is gone before it.
struct Player {
    explicit Player(const test::TempDir& dir, platform::AudioInstanceOptions options = {})
        : instances(platform::makeAudioInstances(options)), settings(dir.file("Duro.ini")),
          player(*instances.clips, *instances.dual)
    {
        player.initialise(controls, settings);
        // The volume is set explicitly because check() compares samples with a fixed level, so a
        // quieter player would change what counts as sound.
        player.setVolume(100);
    }
    platform::AudioInstances instances;
    storage::Settings settings;
    Controls controls;
    audio::OutputPlayer player;
};

// --- play ---

void benchPlay(const test::TempDir& dir)
{
    std::printf("play() call, both outputs, private PulseAudio (median of 7 per file):\n");
    // The source of every encoder command below, so it has to be written before they run.
    const std::string wav = dir.file("tone.wav");
    test::makeTone(wav, {10.0, 440, 0.5, 44100, 2});
    // An empty `make` means the file exists already, as tone.wav does. Otherwise the command's
    // output path must end in `name`, which is what gets played.
    struct File {
        std::string name;
        std::vector<std::string> make;
    };
    const std::vector<File> files{
        {"tone.wav", {}},
        {"cbr.mp3", {"lame", "--quiet", "-b", "128", wav, dir.file("cbr.mp3")}},
        {"vbr-no-xing.mp3", {"lame", "--quiet", "-V", "2", "-t", wav, dir.file("vbr-no-xing.mp3")}},
        {"layer2.mp3", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "mp2", "-f", "mp2", dir.file("layer2.mp3")}},
        {"surround51.wav",
         {"ffmpeg", "-v", "error", "-i", wav, "-af", "pan=5.1|FC=c0|FL=c0|FR=c1", "-c:a", "pcm_s24le",
          dir.file("surround51.wav")}},
        {"float96k.wav", {"sox", wav, "-e", "floating-point", "-r", "96000", dir.file("float96k.wav")}},
        {"gsm8k.wav", {"sox", wav, "-r", "8000", "-c", "1", "-e", "gsm-full-rate", dir.file("gsm8k.wav")}},
        {"adpcm.wav", {"sox", wav, "-e", "ima-adpcm", dir.file("adpcm.wav")}},
        {"flac.flac", {"sox", wav, dir.file("flac.flac")}},
        {"free-format.mp3", {"lame", "--quiet", "--freeformat", "-b", "320", wav, dir.file("free-format.mp3")}},
        {"mp3-in.wav", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "libmp3lame", "-f", "wav", dir.file("mp3-in.wav")}},
        {"cbr-no-tag.mp3", {"lame", "--quiet", "-t", "-b", "128", wav, dir.file("cbr-no-tag.mp3")}},
    };
    // A file that could not be made stays in the list and is still timed. The blocks below read
    // cbr.mp3 and cbr-no-tag.mp3 back, so this loop must come first.
    for (const File& f : files)
        if (!f.make.empty() && !make(f.make))
            std::printf("  (could not make %s)\n", f.name.c_str());
    // An MP3 behind a 1 MB ID3v2 tag (cover art) and 100 kB of junk.
    {
        std::ifstream in(dir.file("cbr.mp3"), std::ios::binary);
        std::string mp3((std::istreambuf_iterator<char>(in)), {});
        std::string tag = "ID3\x03";
        // Revision and flags, both zero. The explicit length is needed: as a plain C string the
        // literal would end at its first zero byte.
        tag += std::string("\0\0", 2);
        const unsigned body = 1 << 20;
        // ID3v2 stores its size as four bytes of seven bits each, highest first. 1 << 20 becomes
        // 00 40 00 00, because 1048576 >> 14 is 64 and the other three groups are zero.
        for (int shift : {21, 14, 7, 0})
            tag.push_back(static_cast<char>((body >> shift) & 0x7f));
        // The tag's size counts the zeros but not the junk, so skipping the tag lands on the 'j'
        // bytes and the first frame still has to be searched for.
        tag += std::string(body, '\0') + std::string(100000, 'j');
        std::ofstream(dir.file("big-tag.mp3"), std::ios::binary) << tag << mp3;
    }
    // Two good frames, then 20 MB in which no frame begins (zeros, text);
    // one frame alone; the data chunk of a WAV before its format chunk.
    {
        // This file was encoded with -t, which leaves out LAME's info frame, so the cuts below
        // start with ordinary audio frames at byte 0.
        std::ifstream in(dir.file("cbr-no-tag.mp3"), std::ios::binary);
        const std::string mp3((std::istreambuf_iterator<char>(in)), {});
        // A frame takes 144 * 128000 / 44100 = 417.96 bytes, so 417 or, padded, 418; the two
        // together are 835.
        const std::string twoFrames = mp3.substr(0, 2 * 417 + 1); // 128 kbit/s at 44.1 kHz, the second padded
        std::ofstream(dir.file("junk-zeros.mp3"), std::ios::binary) << twoFrames << std::string(20 << 20, '\0');
        std::ofstream(dir.file("junk-text.mp3"), std::ios::binary) << twoFrames << std::string(20 << 20, 'j');
        std::ofstream(dir.file("one-frame.mp3"), std::ios::binary) << mp3.substr(0, 417);
        std::ifstream tone(wav, std::ios::binary);
        const std::string t((std::istreambuf_iterator<char>(tone)), {});
        // Relies on a plain 44-byte header in tone.wav: 12 bytes of RIFF and WAVE, 24 of format
        // chunk, 8 of data header. substr(44) is thus the samples and substr(12, 24) the format
        // chunk. The data length is all ones, so by its own header that chunk runs on over the
        // format chunk behind it.
        std::ofstream(dir.file("data-first.wav"), std::ios::binary)
            << "RIFF" << std::string("\0\0\0\0", 4) << "WAVEdata" << std::string("\xff\xff\xff\xff", 4) << t.substr(44)
            << t.substr(12, 24);
    }
    // Declared before the Player, so the server is up when the streams open and outlives them at
    // the end of the function.
    auto server = bench::startPulseAudio();
    server->loadVirtualSink(Virtual, "Pellux In (Tarno Virtual Cable)");
    Player p(dir);
    double slowest = 0;
    std::string slowestName;
    std::vector<std::string> names;
    for (const File& f : files)
        names.push_back(f.name);
    for (const char* extra : {"big-tag.mp3", "junk-zeros.mp3", "junk-text.mp3", "one-frame.mp3", "data-first.wav"})
        names.push_back(extra);
    for (const std::string& name : names) {
        std::vector<double> v;
        bool playing = true;
        // Seven calls make v[3] the median once sorted. Nothing stops the player in between, so
        // with the ten-second files calls two to seven replace a clip that is still sounding.
        for (int i = 0; i < 7; ++i) {
            const auto start = Clock::now();
            p.player.play(dir.file(name));
            v.push_back(ms(Clock::now() - start));
            pause(120);
            // One miss in seven turns the answer to "no". one-frame.mp3 holds only about 26 ms of
            // sound, so it can be over before this is asked.
            playing = playing && p.player.isPlaying();
        }
        p.player.stop();
        std::sort(v.begin(), v.end());
        std::printf("  %-20s median %.2f ms, max %.2f ms, playing %s\n", name.c_str(), v[3], v.back(),
                    playing ? "yes" : "no");
        if (v[3] > slowest)
            slowest = v[3], slowestName = name;
    }
    std::printf("  slowest file: %s, median %.2f ms\n", slowestName.c_str(), slowest);
}

// --- memory ---

void benchMemory(const test::TempDir& dir)
{
    int seconds = 90;
    // Text that is no number reads as 0 and is raised to 5. There is no upper limit: beyond 1200
    // the MP3 ends before the loop does.
    if (const char* s = std::getenv("TARNO_BENCH_MEMORY_SECONDS"))
        seconds = std::max(5, std::atoi(s));
    std::printf("resident memory, a 20-minute MP3 on both outputs, %d s of it (private PulseAudio):\n", seconds);
    const std::string mp3 = dir.file("twenty-minutes.mp3");
    if (!make({"sox", "-n", "-r", "44100", "-c", "2", mp3, "synth", "1200", "sine", "440", "vol", "0.5"})) {
        std::printf("  could not make the MP3\n");
        return;
    }
    auto server = bench::startPulseAudio();
    server->loadVirtualSink(Virtual, "Pellux In (Tarno Virtual Cable)");
    Player p(dir);
    // Taken after the Player is built, so the growth printed leaves out the cost of setting it up.
    const double before = rssMb();
    p.player.play(mp3);
    double at1 = 0, peak = 0;
    for (int i = 1; i <= seconds; ++i) {
        pause(1000);
        const double now = rssMb();
        // The figure after one second separates the cost of starting from later growth: 30 MB
        // before, 34 at one second and a peak of 35 print as 5 MB and 1 MB.
        if (i == 1)
            at1 = now;
        peak = std::max(peak, now);
    }
    std::printf("  before play %.1f MB, after 1 s %.1f MB, peak %.1f MB, end %.1f MB; growth over the play %.1f MB "
                "(from 1 s on %.1f MB); still playing: %s\n",
                before, at1, peak, rssMb(), peak - before, peak - at1, p.player.isPlaying() ? "yes" : "no");
    p.player.stop();
}

// --- latency and drop-outs ---

struct ClipCheck {
    // Stays 0 when no onset was found, which benchServer takes as "not heard"; any onset gives at
    // least one sample's length.
    double heardMs = 0;
    double longestGapMs = 0;
    double gapAtMs = 0; // where it began, from the onset
};

// The tone's span and its longest quiet run, after `from`.
ClipCheck check(const std::vector<float>& s, std::size_t from, int rate)
{
    ClipCheck c;
    auto first = test::findOnset(s, 0.05f, from);
    if (!first)
        return c;
    std::size_t last = *first, quiet = 0, longest = 0, longestAt = 0;
    for (std::size_t i = *first; i < s.size(); ++i) {
        // A sine dips under this level at each zero crossing, for about 0.07 ms at 440 Hz and
        // amplitude 0.5. Short quiet runs are therefore normal, and callers need a limit well
        // above that.
        if (std::fabs(s[i]) >= 0.05f) {
            // A quiet run counts only once a loud sample ends it, so the silence after the clip is
            // no gap. With sound at 100, quiet from 101 to 148 and sound at 149, the run is 48
            // long and starts at 101. Of equal runs the first is kept.
            if (quiet > longest)
                longest = quiet, longestAt = i - quiet;
            quiet = 0;
            last = i;
        } else {
            ++quiet;
        }
    }
    c.heardMs = 1000.0 * double(last + 1 - *first) / rate;
    c.longestGapMs = 1000.0 * double(longest) / rate;
    c.gapAtMs = 1000.0 * double(longestAt - *first) / rate;
    return c;
}

void benchServer(bench::SoundServer& server, const test::TempDir& dir, platform::AudioInstanceOptions options,
                 const char* label, int clips)
{
    std::printf("%s, %s (buffer %d ms, %s):\n", server.name(), label, options.bufferMs,
                options.latency == platform::AudioInstanceOptions::Latency::Early ? "early requests" : "adjust latency");
    const std::string tone = dir.file("clip.wav");
    test::makeTone(tone, {0.3, 440, 0.5, 48000, 2});
    test::MonitorRecorder rec(Virtual);
    // Positions are taken from rec.size() from here on, so the recorder has to be delivering
    // before the first play.
    rec.waitLive();
    const auto initStart = Clock::now();
    Player p(dir, options);
    // Covers the whole Player constructor: making the instances, loading settings, initialise and
    // setVolume.
    const double initMs = ms(Clock::now() - initStart);
    {
        // The first clip right after the player opened its streams.
        const std::size_t from = rec.size();
        const auto start = Clock::now();
        p.player.play(tone);
        const double first = latency(rec, from, start);
        std::printf("  initialise %.1f ms; first clip after start: %.1f ms\n", initMs, first);
        // Lets the 0.3 s clip end, so its tail isn't taken for the onset of the next one.
        pause(500);
    }
    {
        std::vector<double> v;
        for (int i = 0; i < 25; ++i) {
            pause(150);
            const std::size_t from = rec.size();
            const auto start = Clock::now();
            p.player.play(tone);
            // A negative latency means no sound was found. Such a round is left out, so n in the
            // printed line can be below 25.
            if (double l = latency(rec, from, start); l >= 0)
                v.push_back(l);
            pause(350);
        }
        printStats("play -> virtual monitor, idle machine:", v);
    }
    // Drop-outs with both cores busy.
    bench::Child stress({"stress-ng", "--cpu", "2", "--timeout", "600s", "--quiet"});
    // Gives the load a second to build up. stress is declared after the player and recorder, so it
    // is killed before they are torn down.
    pause(1000);
    int dropped = 0, short_ = 0, missing = 0;
    std::vector<double> gaps, gapsAt, lat;
    for (int i = 0; i < clips; ++i) {
        const std::size_t from = rec.size();
        const auto start = Clock::now();
        p.player.play(tone);
        if (double l = latency(rec, from, start); l >= 0)
            lat.push_back(l);
        // Longer than the 300 ms clip, so the recording holds all of it before check() looks.
        pause(450);
        // samplesFrom(from) has already cut off what came earlier, hence the start index 0.
        const auto c = check(rec.samplesFrom(from), 0, rec.rate());
        if (c.heardMs == 0) {
            ++missing;
            continue;
        }
        // Far above the zero crossings of the tone, so only real interruptions count.
        if (c.longestGapMs >= 1.0) {
            ++dropped;
            gaps.push_back(c.longestGapMs);
            gapsAt.push_back(c.gapAtMs);
        }
        // The clip is 300 ms long; 5 ms are allowed for its quiet edges. A clip can be counted
        // both here and as dropped.
        if (c.heardMs < 295.0)
            ++short_;
    }
    std::printf("  under stress-ng --cpu 2: %d of %d clips with a gap >= 1 ms, %d shorter than 295 ms, %d not heard\n",
                dropped, clips, short_, missing);
    if (!gaps.empty())
        printStats("gap lengths:", gaps);
    if (!gapsAt.empty())
        printStats("where the gaps began (ms into the clip):", gapsAt);
    printStats("play -> virtual monitor, busy machine:", lat);
}

} // namespace

int main(int argc, char** argv)
{
    // Output to a pipe or file would otherwise be fully buffered; this way each line shows as soon
    // as it is measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::set<std::string> parts(argv + 1, argv + argc);
    // No arguments select everything; an unknown name matches nothing. "latency" and "dropouts"
    // each run benchServer whole, on both servers, while "pulse" and "pipewire" limit it to one.
    auto want = [&](const char* part) { return parts.empty() || parts.count(part) > 0; };
    test::TempDir dir;
    if (want("play"))
        benchPlay(dir);
    if (want("memory"))
        benchMemory(dir);
    const int clips = 100;
    platform::AudioInstanceOptions now;
    // The second set of options to compare; `now` keeps the defaults.
    platform::AudioInstanceOptions before;
    before.bufferMs = 10;
    before.latency = platform::AudioInstanceOptions::Latency::Adjust;
    before.refillMs = 2;
    if (want("pulse") || want("latency") || want("dropouts")) {
        for (auto [options, label] : {std::pair{now, "as built"}, std::pair{before, "10 ms target as before"}}) {
            // A fresh server for each set of options, ended with the iteration, so neither run
            // inherits the other's state.
            auto server = bench::startPulseAudio();
            server->loadVirtualSink(Virtual, "Pellux In (Tarno Virtual Cable)");
            benchServer(*server, dir, options, label, clips);
        }
    }
    if (want("pipewire") || want("latency") || want("dropouts")) {
        for (auto [options, label] : {std::pair{now, "as built"}, std::pair{before, "10 ms target as before"}}) {
            auto server = bench::startPipeWire(256);
            if (!server->ok()) {
                std::printf("PipeWire did not start; nothing measured there\n");
                // Leaves the loop, so the second set of options isn't tried either.
                break;
            }
            server->loadVirtualSink(Virtual, "Pellux In (Tarno Virtual Cable)");
            benchServer(*server, dir, options, label, clips);
        }
    }
    return 0;
}
