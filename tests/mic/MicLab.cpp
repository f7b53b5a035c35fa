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

namespace tarno::test {
namespace {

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
    waitForSpeech();
}

bool MicLab::addVirtualDevice(const std::string& text)
{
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

std::string MicLab::toneFile(double hz, int ms)
{
    const int rate = 44100;
    // In 64 bits: a minute of tone overflows the product in 32.
    const int frames = int(std::int64_t(rate) * ms / 1000);
    const int fade = rate / 200;
    std::string wav = "RIFF";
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

MonitorRecording::MonitorRecording(const std::string& sink, int ms)
{
    recorder = std::thread([this, sink, ms] {
        raw = platform::runProgram({"parec", "--device=" + sink + ".monitor", "--raw", "--format=s16le",
                                    "--channels=1", "--rate=44100", "--latency-msec=5"},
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
    if (!done) {
        recorder.join();
        pcm.resize(raw.size() / 2);
        std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
        done = true;
    }
    return pcm;
}

double toneLevel(const std::vector<std::int16_t>& samples, double hz, int rate)
{
    auto levels = toneLevels(samples, hz, rate);
    return levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
}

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
        levels.push_back(4 * std::sqrt(std::max(power, 0.0)) / window); // the Hann weights sum to window / 2
    }
    return levels;
}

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
    const std::string silence = audio::CaptureChunkImage::make(zeros.data(), zeros.size());
    passthrough.playImage(silence);
    systemSound.play(silence);
    for (int i = 0; i < 500 && (passthrough.isPlaying() || systemSound.isPlaying()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

RealOutputs::~RealOutputs()
{
    clips.stop();
    passthrough.stop();
    systemSound.stop();
}

audio::MicOutputs RealOutputs::micOutputs()
{
    return {[this](const std::string& image) { passthrough.playImage(image); }, [this] { passthrough.stop(); },
            [this](const std::string& image) { systemSound.play(image); }};
}

void RealOutputs::playClip(const std::string& path)
{
    clips.play(path);
}

struct ImagePlayer::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool ready = false;
    std::atomic<int> played{0};
};

namespace {

void signalLoop(void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

} // namespace

ImagePlayer::ImagePlayer(const std::string& sink) : d(std::make_unique<State>())
{
    d->loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(d->loop);
    pa_threaded_mainloop_lock(d->loop);
    d->context = pa_context_new(pa_threaded_mainloop_get_api(d->loop), "image player (test)");
    pa_context_set_state_callback(d->context, [](pa_context*, void* l) { signalLoop(l); }, d->loop);
    pa_context_connect(d->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(d->context) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(d->context)))
        pa_threaded_mainloop_wait(d->loop);
    if (pa_context_get_state(d->context) == PA_CONTEXT_READY) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        d->stream = pa_stream_new(d->context, "chunks", &spec, nullptr);
        pa_stream_set_state_callback(d->stream, [](pa_stream*, void* l) { signalLoop(l); }, d->loop);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(40000, &spec));
        attr.prebuf = 0; // never wait for data: a chunk plays the moment it is written
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        pa_stream_connect_playback(d->stream, sink.c_str(), &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
        while (pa_stream_get_state(d->stream) != PA_STREAM_READY && PA_STREAM_IS_GOOD(pa_stream_get_state(d->stream)))
            pa_threaded_mainloop_wait(d->loop);
        d->ready = pa_stream_get_state(d->stream) == PA_STREAM_READY;
    }
    pa_threaded_mainloop_unlock(d->loop);
}

ImagePlayer::~ImagePlayer()
{
    pa_threaded_mainloop_lock(d->loop);
    if (d->stream) {
        pa_stream_set_state_callback(d->stream, nullptr, nullptr);
        pa_stream_disconnect(d->stream);
        pa_stream_unref(d->stream);
    }
    pa_context_set_state_callback(d->context, nullptr, nullptr);
    pa_context_disconnect(d->context);
    pa_context_unref(d->context);
    pa_threaded_mainloop_unlock(d->loop);
    pa_threaded_mainloop_stop(d->loop);
    pa_threaded_mainloop_free(d->loop);
}

bool ImagePlayer::ok() const
{
    return d->ready;
}

void ImagePlayer::playImage(const std::string& image)
{
    // Goes by the format chunk's size and the data size, never past the
    // image's end: short chunks say 65536 too.
    auto at32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(image[at + i]);
        return v;
    };
    if (image.size() < 28 || image.compare(0, 4, "RIFF") != 0 || image.compare(8, 4, "WAVE") != 0)
        return;
    std::size_t formatBytes = at32(16);
    std::size_t dataAt = 20 + formatBytes + 8;
    if (dataAt > image.size())
        return;
    std::size_t bytes = std::min<std::size_t>(at32(dataAt - 4), image.size() - dataAt) & ~std::size_t(3);
    pa_threaded_mainloop_lock(d->loop);
    if (d->ready && bytes > 0)
        pa_stream_write(d->stream, image.data() + dataAt, bytes, nullptr, 0, PA_SEEK_RELATIVE);
    pa_threaded_mainloop_unlock(d->loop);
    ++d->played;
}

void ImagePlayer::stop()
{
    pa_threaded_mainloop_lock(d->loop);
    if (d->ready) {
        if (auto* op = pa_stream_flush(d->stream, nullptr, nullptr))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(d->loop);
}

int ImagePlayer::imagesPlayed() const
{
    return d->played.load();
}

} // namespace tarno::test
