/*
 * Builds a small sound setup for tests: null sinks with microphones made from their monitors,
 * tones written as WAV files and played into a sink, and recordings of what a sink puts out.
 * Playing and recording run child programs on threads, which are joined before their results are
 * used or their owner goes. The recorded samples are then measured for the level of one tone and
 * for gaps and cuts in it. The real audio outputs are opened here too, and warmed up with silence
 * before a test uses them.
 */
#include "MicLab.h"

#include "mic/CaptureChunkImage.h"
#include "platform/ChildProcess.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tarno::test {
namespace {

// Low byte first, as WAV fields are stored: 0x1234 goes out as 34 and then 12.
void put16(std::string& s, std::uint16_t v) { s.push_back(char(v & 0xff)); s.push_back(char(v >> 8)); }
void put32(std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff)); }

// A property list as one module argument: the whole list in single quotes,
// the description inside it in double quotes, so spaces survive.
std::string description(const std::string& text)
{
    return "'device.description=\"" + text + "\"'";
}

} // namespace

MicLab::MicLab() = default;

MicLab::~MicLab()
{
    // A thread still joinable when it is destroyed would end the process.
    waitForSpeech();
}

bool MicLab::addVirtualDevice(const std::string& text)
{
    // The sink comes first because the microphone is made from its monitor; an empty text leaves
    // the sink without one.
    if (!addSink(VirtualSink, "Pellux In Tarno (test)"))
        return false;
    if (text.empty())
        return true;
    return server.pactl({"load-module", "module-remap-source", std::string("master=") + VirtualSink + ".monitor",
                         std::string("source_name=") + VirtualSink + "_mic",
                         "source_properties=" + description(text)})
               .exitCode == 0;
}

bool MicLab::addSink(const std::string& sink, const std::string& text)
{
    return server.pactl({"load-module", "module-null-sink", "sink_name=" + sink, "rate=48000",
                         "sink_properties=" + description(text)})
               .exitCode == 0;
}

bool MicLab::addMicrophone(const std::string& sink, const std::string& text)
{
    if (!addSink(sink, sink + " (sink)"))
        return false;
    return server.pactl({"load-module", "module-remap-source", "master=" + sink + ".monitor",
                         "source_name=" + sink + "_in", "source_properties=" + description(text)})
               .exitCode == 0;
}

// Compares whole words, so the argument must be a full one without spaces, such as sink_name=x.
// Only the first module that matches is unloaded.
bool MicLab::unloadModuleWith(const std::string& argument)
{
    // One module a line: its index, its name and its arguments, tab apart.
    std::istringstream lines(server.pactl({"list", "short", "modules"}).out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        bool found = false;
        while (words >> word)
            found = found || word == argument;
        if (found)
            return server.unloadModule(std::stoi(line));
    }
    return false;
}

std::string MicLab::toneFile(double hz, int ms)
{
    const int rate = 44100;
    // In 64 bits: a minute of tone overflows the product in 32.
    const int frames = int(std::int64_t(rate) * ms / 1000);
    const int fade = rate / 200;
    std::string wav = "RIFF";
    // The size after the first 8 bytes: one second has 44100 frames, 88200 bytes of samples, and
    // so 88236 here.
    put32(wav, 36 + frames * 2);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 1);
    put32(wav, rate);
    put32(wav, rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, frames * 2);
    for (int i = 0; i < frames; ++i) {
        double envelope = std::min({1.0, double(i) / fade, double(frames - i) / fade});
        put16(wav, std::uint16_t(std::int16_t(0.3 * 32767 * envelope * std::sin(2 * M_PI * hz * i / rate))));
    }
    std::string name = "tone" + std::to_string(int(hz)) + "_" + std::to_string(ms) + ".wav";
    files.write(name, wav);
    return files.file(name);
}

// Returns while the tone still plays; the thread has its own copies of the arguments because it
// outlives this call.
void MicLab::say(const std::string& sink, double hz, int ms)
{
    std::string file = toneFile(hz, ms);
    speakers.emplace_back([file, sink, ms] {
        platform::runProgram({"paplay", "--device=" + sink, file}, ms + 10000);
    });
}

void MicLab::waitForSpeech()
{
    for (auto& t : speakers)
        t.join();
    speakers.clear();
}

// The thread writes into this object, which has to stay in place until the join. The time runs
// from parec's start: of 2000 ms, about 1600 remain after the wait below.
MonitorRecording::MonitorRecording(const std::string& sink, int ms)
{
    recorder = std::thread([this, sink, ms] {
        raw = platform::runProgram({"parec", "--device=" + sink + ".monitor", "--raw", "--format=s16le",
                                    "--channels=2", "--rate=44100", "--latency-msec=5"},
                                   ms)
                  .out;
    });
    // parec needs a moment to connect; sound before that would be missed.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

MonitorRecording::~MonitorRecording()
{
    if (recorder.joinable())
        recorder.join();
}

const std::vector<std::int16_t>& MonitorRecording::samples()
{
    // Only the first call waits for the recording to end; later ones return the same samples, as a
    // second join would throw.
    if (!done) {
        recorder.join();
        // The mean of both channels: servers mix down alike no more (see
        // MonitorRecorder).
        std::vector<std::int16_t> stereo(raw.size() / 4 * 2);
        // Whole stereo frames of 4 bytes only: 10 bytes make 4 samples, and the last 2 bytes are
        // dropped.
        std::memcpy(stereo.data(), raw.data(), stereo.size() * 2);
        pcm.resize(stereo.size() / 2);
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = std::int16_t((int(stereo[2 * i]) + int(stereo[2 * i + 1])) / 2);
        done = true;
    }
    return pcm;
}

// Trims the quiet ends, sets one chunk aside at either end and walks the rest, counting runs of
// near silence as gaps and jumps in the waveform as cuts. A tone under three chunks, about 1.1 s,
// returns before anything is judged.
ToneBreaks countBreaks(const std::vector<std::int16_t>& s, double hz, int rate)
{
    ToneBreaks b;
    std::size_t first = 0;
    while (first < s.size() && std::abs(s[first]) < 2000)
        ++first;
    std::size_t last = s.size();
    while (last > first && std::abs(s[last - 1]) < 2000)
        --last;
    const std::size_t chunk = std::size_t(rate) * 372 / 1000;
    if (last < first + 3 * chunk)
        return b;
    // Kept before the chunk is skipped: break times count from where the tone arrived, so none is
    // earlier than about 0.372 s.
    const std::size_t arrival = first;
    first += chunk;
    last -= chunk;
    b.judged = true;
    b.seconds = double(last - first) / rate;

    const std::size_t quietRun = std::size_t(rate) / 200;
    const std::size_t apart = std::size_t(rate) / 100; // one break, not several
    // In a pure sine each sample equals c times the one before, minus the one before that, so the
    // remainder stays small until the wave jumps. The chunk skipped above also ensures that both
    // earlier samples exist.
    const double c = 2 * std::cos(2 * M_PI * hz / rate);
    std::size_t quiet = 0, lastEvent = 0;
    int peak = 0;
    for (std::size_t i = first; i < last; ++i) {
        peak = std::max(peak, std::abs(int(s[i])));
        if (std::abs(s[i]) < 300) {
            // A sine is below 300 for a moment at each zero crossing, so only 5 ms of quiet in a
            // row, 220 samples at 44100, makes a gap. The equality counts a longer silence once.
            if (++quiet == quietRun && i - lastEvent > apart) {
                ++b.gaps;
                lastEvent = i;
                b.at.push_back(double(i - arrival) / rate);
            }
            continue;
        }
        quiet = 0;
        double error = std::abs(s[i] - c * s[i - 1] + s[i - 2]);
        if (error > 2500 && i - lastEvent > apart) {
            ++b.cuts;
            lastEvent = i;
            b.at.push_back(double(i - arrival) / rate);
        }
    }
    b.level = peak / 32768.0;
    return b;
}

double toneLevel(const std::vector<std::int16_t>& samples, double hz, int rate)
{
    auto levels = toneLevels(samples, hz, rate);
    return levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
}

// Runs the Goertzel recurrence over windows that overlap by half: 3072 samples give two, starting
// at 0 and 1024. An incomplete window at the end is left out.
std::vector<double> toneLevels(const std::vector<std::int16_t>& samples, double hz, int rate)
{
    const std::size_t window = 2048;
    const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= samples.size(); start += window / 2) {
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < window; ++i) {
            // Hann window: keeps a loud tone next door from leaking in.
            double weight = 1 - std::cos(2 * M_PI * double(i) / (window - 1));
            double s0 = weight * samples[start + i] / 32768.0 + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        // Rounding can leave a tiny negative power, whose root would be NaN.
        levels.push_back(4 * std::sqrt(std::max(power, 0.0)) / window); // the Hann weights sum to window / 2
    }
    return levels;
}

// Drops the channel calls and reports dual output as not ticked, so the clip player can be
// initialised with no real controls.
struct RealOutputs::Controls : audio::OutputControls {
    void clearChannels() override {}
    void addChannel(const std::string&, int) override {}
    void selectChannel(int) override {}
    bool dualOutputTicked() const override { return false; }
};

RealOutputs::RealOutputs()
    : instances(platform::makeAudioInstances()), passthrough(*instances.passthrough, *instances.clips),
      systemSound(*instances.system), clips(*instances.clips, *instances.dual), controls(std::make_unique<Controls>()),
      settings(home.file("Duro.ini"))
{
    clips.initialise(*controls, settings);
    clips.setVolume(100);
    passthrough.initialise();
    // A stream the server has only just opened on a null sink may wait up to
    // two seconds before the sink first reads it; the program opens its
    // players long before the user speaks, so the tests wait that out too,
    // with a moment of silence each player has played to its end.
    const std::vector<std::uint8_t> zeros(4410); // 25 ms
    const std::string silence = mic::CaptureChunkImage::make(zeros.data(), zeros.size());
    passthrough.playImage(silence);
    systemSound.play(silence);
    // Waits up to 5 seconds for both players, then goes on even if one still plays.
    for (int i = 0; i < 500 && (passthrough.isPlaying() || systemSound.isPlaying()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

RealOutputs::~RealOutputs()
{
    clips.stop();
    passthrough.stop();
    systemSound.stop();
}

mic::MicOutputs RealOutputs::micOutputs()
{
    // These functions hold this object's address, so they must not be called once it is gone.
    return {[this](const std::string& image) { return passthrough.playImage(image); }, [this] { passthrough.stop(); },
            [this](const std::string& image) { systemSound.play(image); }, [this] { return passthrough.outputRate(); }};
}

void RealOutputs::playClip(const std::string& path)
{
    clips.play(path);
}

} // namespace tarno::test
