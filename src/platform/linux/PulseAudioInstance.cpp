// libpulse back-end of AudioInstance: the instance's device choice, its
// clips and its queued stream, mixed by the engine's mixer and played through
// one server stream (PulsePlaybackStream) for the program's life, or into
// nothing on the silent device 0.
//
// Threads: callers (any thread, serialised by `control`), the libpulse main
// loop thread (the stream's callbacks), decoding workers (AudioClip), and for
// the silent device 0 the SilentOutput's.

#include "audio/engine/AudioMixer.h"
#include "audio/engine/PcmQueue.h"
#include "audio/engine/SilentOutput.h"
#include "platform/AudioLibrary.h"
#include "platform/linux/PulsePlaybackStream.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace tarno::platform {
namespace {

using audio::engine::AudioMixer;
using audio::engine::PcmFeed;
using audio::engine::SilentOutput;
using pulse::PulsePlaybackStream;
using pulse::SinkEntry;

constexpr int SilentDeviceRate = 44100;
// Silence before a queued stream that had run dry, beside what the stream
// keeps rendered ahead (the server reads that much of the queue before it
// plays it): capture hands its buffers over in 20 ms pieces, so the next
// image may come up to that much later than the last one's length.
constexpr std::uint32_t QueueJitterUsec = 25000;

std::atomic<std::uint32_t> nextInstanceTag{1};

class PulseAudioInstance final : public AudioInstance {
public:
    explicit PulseAudioInstance(const AudioInstanceOptions& options)
        : mixer(nextInstanceTag.fetch_add(1)), output(options, mixer)
    {
    }

    ~PulseAudioInstance() override
    {
        nothing.stop();
        output.close();
        mixer.removeAll();
    }

    std::vector<AudioDevice> devices() override
    {
        std::lock_guard guard(control);
        std::vector<AudioDevice> out;
        for (auto& s : output.listSinks())
            out.push_back(s.device);
        return out;
    }

    bool init(int device) override
    {
        std::lock_guard guard(control);
        unbind();
        if (device == 0) {
            useSilentDevice();
            return bound = true;
        }
        auto sinks = output.listSinks();
        const SinkEntry* target = nullptr;
        if (device > 0 && device <= static_cast<int>(sinks.size()))
            target = &sinks[device - 1];
        else if (device == -1)
            target = output.defaultSink(sinks);
        if (!target)
            return false;
        // A first stream opened on "the default" keeps following the default
        // when the user changes it; a moved stream stays where it was put.
        return bound = useSink(*target, device == -1);
    }

    void release() override
    {
        std::lock_guard guard(control);
        unbind();
    }

    StreamHandle createFileStream(const std::string& path) override
    {
        const int rate = boundRate();
        if (rate == 0)
            return 0;
        return mixer.add(audio::engine::decodeFile(path, rate));
    }

    StreamHandle createMemoryStream(const void* data, std::size_t length) override
    {
        const int rate = boundRate();
        if (rate == 0)
            return 0;
        return mixer.add(audio::engine::decodeMemory(data, length, rate));
    }

    bool play(StreamHandle h) override
    {
        if (!mixer.play(h))
            return false;
        wakeOutput();
        return true;
    }

    void stop(StreamHandle h) override
    {
        if (!mixer.isActive(h))
            return;
        mixer.stop(h);
        std::lock_guard guard(control);
        if (!silent)
            output.kick();
    }

    void free(StreamHandle h) override
    {
        const bool wasActive = mixer.isActive(h);
        auto clip = mixer.remove(h); // dropped here, outside every lock
        if (!wasActive)
            return;
        std::lock_guard guard(control);
        if (!silent)
            output.kick();
    }

    void setVolume(StreamHandle h, float volume) override { mixer.setVolume(h, volume); }
    bool isActive(StreamHandle h) override
    {
        // Nothing is consumed from a dead stream, so nothing there plays.
        return mixer.isActive(h) && (silent || !output.lost());
    }

    bool queueImage(const void* data, std::size_t length, float volume, std::size_t maxWaiting) override
    {
        const int rate = boundRate();
        if (rate == 0)
            return false;
        std::uint32_t aheadUsec = 0;
        {
            std::lock_guard guard(control);
            aheadUsec = output.queueUsec();
        }
        std::vector<float> block;
        bool wasDry = false;
        bool tailHeld = false;
        {
            std::lock_guard guard(feedLock);
            wasDry = !mixer.queueActive();
            // Our queue may have run dry while the server still holds the
            // end of its last block: then this block is late, not a new
            // signal, and follows that end instead of overwriting it.
            if (wasDry && !silent) {
                std::lock_guard hold(control);
                tailHeld = output.holdsQueueTail();
            }
            if (wasDry && !tailHeld)
                feed.reset(); // a new signal: nothing of the last one's tail
            if (!feed.convert(data, length, rate, std::clamp(volume, 0.0f, 1.0f), block))
                return false;
            const auto lead = tailHeld ? 0 : static_cast<std::size_t>(rate) * (aheadUsec + QueueJitterUsec) / 1000000;
            mixer.queueBlock(std::move(block), lead, maxWaiting);
        }
        // A running queue is picked up by the next refill; only a dry one
        // needs the stream woken, and only then may what is queued at the
        // server after the queue's end (silence) be overwritten.
        if (!wasDry)
            return true;
        if (tailHeld) {
            std::lock_guard guard(control);
            if (output.continueQueue())
                return true;
        }
        wakeOutput();
        return true;
    }

    void clearQueue() override
    {
        bool wasActive = false;
        {
            std::lock_guard guard(feedLock);
            wasActive = mixer.queueActive();
            mixer.clearQueue();
            feed.reset();
        }
        // Also when our queue has run dry: the server may still hold the
        // end of the last block, which a stop silences too.
        std::lock_guard guard(control);
        if (!silent && (wasActive || output.holdsQueueTail()))
            output.kick();
    }

    bool isQueueActive() override { return mixer.queueActive() && (silent || !output.lost()); }

    std::string currentDevice() override
    {
        std::lock_guard guard(control);
        if (!bound || silent || output.lost())
            return {};
        return output.deviceName();
    }

private:
    // New sound is waiting: bring back a stream the server lost, then have
    // it (or the silent device) take the sound from the read position on.
    void wakeOutput()
    {
        std::lock_guard guard(control);
        if (!silent && bound && output.lost())
            output.reopen();
        if (silent)
            nothing.wake();
        else
            output.kick();
    }

    // Caller holds `control`. No tail of a freed clip may follow the stream
    // to its next sink: what is queued is dropped, and the old sink has
    // played out what it had rendered ahead (see flush()).
    void unbind()
    {
        bound = false;
        const bool wasPlaying = mixer.anyPlaying();
        mixer.removeAll();
        if (!silent && wasPlaying)
            output.flush();
    }

    // Caller holds `control`.
    void useSilentDevice()
    {
        output.pause();
        silent = true;
        rate = output.exists() ? static_cast<int>(output.rate()) : SilentDeviceRate;
        nothing.start(rate);
    }

    // Caller holds `control`.
    bool useSink(const SinkEntry& target, bool followDefault)
    {
        silent = false;
        nothing.stop();
        if (!output.usable())
            return false;
        const bool ok = output.use(target, followDefault);
        rate = ok ? static_cast<int>(output.rate()) : 0;
        return ok;
    }

    int boundRate()
    {
        std::lock_guard guard(control);
        return bound ? rate : 0;
    }

    AudioMixer mixer; // outlives the stream that renders from it
    PulsePlaybackStream output;
    std::mutex control;
    bool bound = false;
    std::atomic<bool> silent{false};
    int rate = 0;

    SilentOutput nothing{mixer};
    std::mutex feedLock; // the queued stream's feed, taken before `control`
    PcmFeed feed;
};

} // namespace

std::unique_ptr<AudioInstance> makeAudioInstance(const AudioInstanceOptions& options)
{
    return std::make_unique<PulseAudioInstance>(options);
}

AudioInstances makeAudioInstances(const AudioInstanceOptions& options)
{
    AudioInstances all;
    all.clips = makeAudioInstance(options);
    all.dual = makeAudioInstance(options);
    // The microphone must never reach the speakers: the passthrough's
    // stream stays on the virtual device or falls silent.
    AudioInstanceOptions pinned = options;
    pinned.stayOnDevice = true;
    // The live passthrough's delay is mostly what this stream keeps queued.
    pinned.bufferMs = 10;
    all.passthrough = makeAudioInstance(pinned);
    all.system = makeAudioInstance(options);
    return all;
}

} // namespace tarno::platform
