// libpulse back-end of AudioInstance: the instance's device choice, its
// clips and its queued stream, mixed by the engine's mixer and played through
// one server stream (PulsePlaybackStream) for the program's life, or into
// nothing on the silent device 0.
//
// Threads: callers (any thread, serialised by `control`), the libpulse main
// loop thread (the stream's callbacks), decoding workers (AudioClip), for
// the silent device 0 the SilentOutput's, and the instance's watcher, which
// brings the stream back after the server went away and sleeps otherwise.

#include "audio/engine/AudioMixer.h"
#include "audio/engine/PcmQueue.h"
#include "audio/engine/SilentOutput.h"
#include "platform/AudioLibrary.h"
#include "platform/linux/PulsePlaybackStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarno::platform {
namespace {

using audio::engine::AudioMixer;
using audio::engine::PcmFeed;
using audio::engine::SilentOutput;
using pulse::PulsePlaybackStream;
using pulse::SinkEntry;

constexpr int SilentDeviceRate = 44100;
// How soon a server that went away is looked for again, at first and at
// most: a restart takes a second or two, and the first press after it
// should find the stream back; a server that stays away costs a failed
// connect a second.
constexpr auto FirstRetry = std::chrono::milliseconds(200);
constexpr auto LongestRetry = std::chrono::milliseconds(1000);

std::atomic<std::uint32_t> nextInstanceTag{1};

class PulseAudioInstance final : public AudioInstance {
public:
    explicit PulseAudioInstance(const AudioInstanceOptions& options)
        : mixer(nextInstanceTag.fetch_add(1)), output(options, mixer)
    {
        // Main loop thread, its lock held: what played on a lost stream has
        // ended (nothing of it may sound when the stream is back, and a
        // queue that can no longer drain must not look busy), and the
        // watcher is woken.
        output.onChange([this] {
            if (output.lost())
                mixer.haltAll();
            wakeWatcher();
        });
        watcher = std::thread([this] { watch(); });
    }

    ~PulseAudioInstance() override
    {
        {
            std::lock_guard guard(watchLock);
            quitting = true;
        }
        watchSignal.notify_all();
        watcher.join();
        nothing.stop();
        output.close();
        mixer.removeAll();
    }

    void onServerChange(std::function<void(ServerChange)> listener) override
    {
        std::lock_guard guard(listenerLock);
        serverListener = std::move(listener);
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

    StreamHandle createFileStream(const std::string& path, const PlaybackAdjustment& adjustment) override
    {
        const int rate = boundRate();
        if (rate == 0)
            return 0;
        return mixer.add(audio::engine::decodeFile(path, rate, nullptr, adjustment));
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

    bool queueImage(const void* data, std::size_t length, float volume, const QueueShape& shape) override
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
            // A new signal is held afresh, at the rate of now.
            if ((wasDry && !tailHeld) || shape.steadyUsec != steadyUsec) {
                steadyUsec = shape.steadyUsec;
                mixer.holdQueueSteady(static_cast<std::size_t>(rate) * steadyUsec / 1000000);
            }
            const auto lead = tailHeld ? 0 : static_cast<std::size_t>(rate) * (aheadUsec + shape.leadUsec) / 1000000;
            mixer.queueBlock(std::move(block), lead, shape.maxWaiting);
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
        // The microphone goes quiet at once, also what the server has queued,
        // and also when our queue has run dry: the server may still hold the
        // end of the last block, which a stop silences too.
        std::lock_guard guard(control);
        if (!silent && (wasActive || output.holdsQueueTail()))
            output.kick(true);
    }

    bool isQueueActive() override { return mixer.queueActive() && (silent || !output.lost()); }

    int outputRate() override { return boundRate(); }

    std::string currentDevice() override
    {
        std::lock_guard guard(control);
        if (!bound || silent || output.lost())
            return {};
        return output.deviceName();
    }

private:
    void wakeWatcher()
    {
        {
            std::lock_guard guard(watchLock);
            watchPending = true;
        }
        watchSignal.notify_all();
    }

    // The watcher: woken by a lost stream or a new sink, it reopens the
    // stream (looking again now and then while the server stays away) and
    // moves it back to its device once that is there again.
    void watch()
    {
        auto retry = FirstRetry;
        bool retrying = false;
        std::unique_lock lk(watchLock);
        while (!quitting) {
            if (!watchPending) {
                if (retrying)
                    watchSignal.wait_for(lk, retry, [this] { return quitting || watchPending; });
                else
                    watchSignal.wait(lk, [this] { return quitting || watchPending; });
                if (quitting)
                    break;
                if (!watchPending && !retrying)
                    continue;
            }
            watchPending = false;
            lk.unlock();
            const Revival r = revive();
            if (r.lost)
                tell(ServerChange::Lost);
            if (r.back)
                tell(ServerChange::Back);
            lk.lock();
            if (r.again) {
                retry = retrying ? std::min(LongestRetry, retry * 2) : FirstRetry;
                retrying = true;
            } else {
                retrying = false;
            }
        }
    }

    struct Revival {
        bool lost = false;  // first seen lost now
        bool back = false;  // plays again
        bool again = false; // look again later
    };

    Revival revive()
    {
        Revival r;
        std::lock_guard guard(control);
        // Bound to a sink, the instance had a stream there (a reopen that
        // failed leaves none).
        if (!bound || silent)
            return r;
        if (output.lost()) {
            outage = true;
            if (!output.reopen()) {
                r.again = true;
                if (!lostTold)
                    r.lost = lostTold = true;
                return r;
            }
        }
        // Back, whether reopened here or by a call that had sound to play.
        if (outage) {
            r.lost = !lostTold;
            r.back = true;
            outage = lostTold = false;
        }
        // A misplaced stream waits for its device's sink to appear (the
        // change wakes us), so nothing polls while it is missing.
        output.restoreDevice();
        return r;
    }

    void tell(ServerChange change)
    {
        std::lock_guard guard(listenerLock);
        if (serverListener)
            serverListener(change);
    }

    // New sound is waiting: bring back a stream the server lost, then have
    // it (or the silent device) take the sound from the read position on.
    void wakeOutput()
    {
        std::lock_guard guard(control);
        if (!silent && bound && output.lost()) {
            outage = true;
            // The watcher tells the listener, or keeps looking.
            output.reopen();
            wakeWatcher();
        }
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
        mixer.setRate(rate);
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
        if (ok)
            mixer.setRate(rate);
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
    std::uint32_t steadyUsec = 0; // the queue's hold, under feedLock

    // Under `control`: the stream was found lost and has not been told back
    // yet; the loss has been told.
    bool outage = false;
    bool lostTold = false;
    std::mutex listenerLock;
    std::function<void(ServerChange)> serverListener;
    std::mutex watchLock;
    std::condition_variable watchSignal;
    bool watchPending = false;
    bool quitting = false;
    std::thread watcher; // last: it uses everything above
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
