// libpulse back-end of AudioInstance.
//
// Each instance keeps one playback stream, opened when it is bound and kept
// for the program's life: a newly opened stream on a null sink can wait up
// to two seconds before the server reads it, while a running one is read
// within milliseconds and can be moved to another sink in a few. So a
// stream is primed whenever it is opened, moved or reopened: silence is
// written and the call waits (bounded) until the server has read some, and
// the first clip then starts as fast as every later one. The instance's
// mixer feeds the stream; a clip starts by overwriting the queued silence
// from the server's read position, so it does not wait behind it, and the
// queue can be long enough to ride out a busy machine.
//
// Threads: callers (any thread, serialised by `control`), the libpulse main
// loop thread (stream callbacks), decoding workers (AudioClip), and for the
// silent device 0 the SilentOutput's.

#include "platform/AudioLibrary.h"
#include "platform/linux/PulseContext.h"
#include "platform/AudioMixer.h"
#include "platform/PcmQueue.h"
#include "platform/SilentOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarno::platform {
namespace {

constexpr std::size_t FrameBytes = 2 * sizeof(float);
constexpr int SilentDeviceRate = 44100;
// Silence before a queued stream that had run dry, beside what the stream
// keeps rendered ahead (the server reads that much of the queue before it
// plays it): capture hands its buffers over in 20 ms pieces, so the next
// image may come up to that much later than the last one's length.
constexpr std::uint32_t QueueJitterUsec = 25000;
// A server whose graph runs long periods (PipeWire may run 256 frames)
// needs this many of them queued, or a late refill on a busy machine is a
// drop-out.
constexpr std::uint32_t PeriodsQueued = 4;

std::atomic<std::uint32_t> nextInstanceTag{1};

struct SinkEntry {
    std::uint32_t index = 0;
    AudioDevice device;
    std::uint32_t rate = 48000;
};

class PulseAudioInstance final : public AudioInstance {
public:
    explicit PulseAudioInstance(const AudioInstanceOptions& options)
        : options(options), mixer(nextInstanceTag.fetch_add(1)),
          bufferUsec(static_cast<std::uint32_t>(std::max(options.bufferMs, 1)) * 1000)
    {
        mainloop = pa_threaded_mainloop_new();
        if (mainloop)
            pa_threaded_mainloop_start(mainloop);
    }

    ~PulseAudioInstance() override
    {
        nothing.stop();
        if (mainloop) {
            pa_threaded_mainloop_lock(mainloop);
            dropStream();
            dropContext();
            pa_threaded_mainloop_unlock(mainloop);
            pa_threaded_mainloop_stop(mainloop);
            pa_threaded_mainloop_free(mainloop);
        }
        mixer.removeAll();
    }

    std::vector<AudioDevice> devices() override
    {
        std::lock_guard guard(control);
        std::vector<AudioDevice> out;
        for (auto& s : listSinks())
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
        auto sinks = listSinks();
        std::optional<SinkEntry> target;
        if (device > 0 && device <= static_cast<int>(sinks.size()))
            target = sinks[device - 1];
        else if (device == -1)
            target = defaultSink(sinks);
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
        return mixer.add(decodeFile(path, rate));
    }

    StreamHandle createMemoryStream(const void* data, std::size_t length) override
    {
        const int rate = boundRate();
        if (rate == 0)
            return 0;
        return mixer.add(decodeMemory(data, length, rate));
    }

    // New sound is waiting: bring back a stream the server lost, then have
    // it (or the silent device) take the sound from the read position on.
    void wakeOutput()
    {
        std::lock_guard guard(control);
        if (!silent && bound && streamLost)
            reopen();
        if (silent)
            nothing.wake();
        else
            kick();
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
            kick();
    }

    void free(StreamHandle h) override
    {
        const bool wasActive = mixer.isActive(h);
        auto clip = mixer.remove(h); // dropped here, outside every lock
        if (!wasActive)
            return;
        std::lock_guard guard(control);
        if (!silent)
            kick();
    }

    void setVolume(StreamHandle h, float volume) override { mixer.setVolume(h, volume); }
    bool isActive(StreamHandle h) override
    {
        // Nothing is consumed from a dead stream, so nothing there plays.
        return mixer.isActive(h) && (silent || !streamLost);
    }

    bool queueImage(const void* data, std::size_t length, float volume, std::size_t maxWaiting) override
    {
        const int rate = boundRate();
        if (rate == 0)
            return false;
        std::uint32_t aheadUsec = 0;
        {
            std::lock_guard guard(control);
            aheadUsec = bufferUsec;
        }
        std::vector<float> block;
        bool wasDry = false;
        {
            std::lock_guard guard(feedLock);
            wasDry = !mixer.queueActive();
            if (wasDry)
                feed.reset(); // a new signal: nothing of the last one's tail
            if (!feed.convert(data, length, rate, std::clamp(volume, 0.0f, 1.0f), block))
                return false;
            const auto lead = static_cast<std::size_t>(rate) * (aheadUsec + QueueJitterUsec) / 1000000;
            mixer.queueBlock(std::move(block), lead, maxWaiting);
        }
        // A running queue is picked up by the next refill; only a dry one
        // needs the stream woken, and only then may what is queued at the
        // server (silence) be overwritten.
        if (!wasDry)
            return true;
        wakeOutput();
        return true;
    }

    void clearQueue() override
    {
        {
            std::lock_guard guard(feedLock);
            if (!mixer.queueActive())
                return;
            mixer.clearQueue();
            feed.reset();
        }
        std::lock_guard guard(control);
        if (!silent)
            kick();
    }

    bool isQueueActive() override { return mixer.queueActive() && (silent || !streamLost); }

    std::string currentDevice() override
    {
        std::lock_guard guard(control);
        if (!bound || silent || !stream || !mainloop)
            return {};
        pa_threaded_mainloop_lock(mainloop);
        std::string name;
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            if (const char* n = pa_stream_get_device_name(stream))
                name = n;
        pa_threaded_mainloop_unlock(mainloop);
        return name;
    }

private:
    // Caller holds `control`. No tail of a freed clip may follow the stream
    // to its next sink: what is queued is dropped, and since the server
    // hands what the old sink has already rendered ahead over to the new
    // one on a move, we wait until the old sink has played that out.
    void unbind()
    {
        bound = false;
        const bool wasPlaying = mixer.anyPlaying();
        mixer.removeAll();
        if (silent || !stream || !mainloop || !wasPlaying)
            return;
        pa_threaded_mainloop_lock(mainloop);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            waitFor(pa_stream_flush(
                stream, [](pa_stream*, int, void* self) { pa_threaded_mainloop_signal(static_cast<PulseAudioInstance*>(self)->mainloop, 0); },
                this));
        pa_threaded_mainloop_unlock(mainloop);
        std::this_thread::sleep_for(std::chrono::microseconds(renderedAheadUsec()));
    }

    // What a sink may have rendered from our stream before it plays it: the
    // sink runs at the lowest latency its clients ask for, ours at most.
    std::uint32_t renderedAheadUsec() const
    {
        const std::uint32_t sink = options.latency == AudioInstanceOptions::Latency::Early
            ? refillUsec()
            : (bufferUsec - std::min(bufferUsec, 2 * refillUsec())) / 2;
        return 2 * sink + 5000;
    }

    std::uint32_t refillUsec() const { return static_cast<std::uint32_t>(std::max(options.refillMs, 1)) * 1000; }

    // --- server connection (caller holds `control`) ---

    static void contextState(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseAudioInstance*>(self)->mainloop, 0);
    }

    bool connect()
    {
        if (!mainloop)
            return false;
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            return true;
        dropStream();
        dropContext();
        return pulse::connectContext(mainloop, context, contextState, this);
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void dropStream()
    {
        streamLost = true;
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void waitFor(pa_operation* op)
    {
        if (!op)
            return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(mainloop);
        pa_operation_unref(op);
    }

    struct SinkQuery {
        PulseAudioInstance* self;
        std::vector<SinkEntry> sinks;
        std::string defaultName;
    };

    std::vector<SinkEntry> listSinks()
    {
        if (!mainloop)
            return {};
        pa_threaded_mainloop_lock(mainloop);
        SinkQuery q{this, {}, {}};
        if (connect()) {
            waitFor(pa_context_get_sink_info_list(
                context,
                [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                    auto* q = static_cast<SinkQuery*>(user);
                    if (eol == 0 && info) {
                        SinkEntry e;
                        e.index = info->index;
                        e.device.name = info->name ? info->name : "";
                        e.device.displayName = info->description ? info->description : e.device.name;
                        e.rate = info->sample_spec.rate;
                        q->sinks.push_back(std::move(e));
                    }
                    pa_threaded_mainloop_signal(q->self->mainloop, 0);
                },
                &q));
            waitFor(pa_context_get_server_info(
                context,
                [](pa_context*, const pa_server_info* info, void* user) {
                    auto* q = static_cast<SinkQuery*>(user);
                    if (info && info->default_sink_name)
                        q->defaultName = info->default_sink_name;
                    pa_threaded_mainloop_signal(q->self->mainloop, 0);
                },
                &q));
        }
        pa_threaded_mainloop_unlock(mainloop);
        // The server numbers sinks in the order they appeared; keep that.
        std::sort(q.sinks.begin(), q.sinks.end(), [](auto& a, auto& b) { return a.index < b.index; });
        lastDefault = q.defaultName;
        return q.sinks;
    }

    std::optional<SinkEntry> defaultSink(const std::vector<SinkEntry>& sinks) const
    {
        for (auto& s : sinks)
            if (s.device.name == lastDefault)
                return s;
        if (!sinks.empty())
            return sinks.front();
        return std::nullopt;
    }

    // --- devices ---

    void useSilentDevice()
    {
        if (stream && mainloop) {
            pa_threaded_mainloop_lock(mainloop);
            if (!corked)
                pa_stream_cork(stream, 1, nullptr, nullptr);
            corked = true;
            pa_threaded_mainloop_unlock(mainloop);
        }
        silent = true;
        rate = stream ? streamRate : SilentDeviceRate;
        nothing.start(rate);
    }

    bool useSink(const SinkEntry& target, bool followDefault)
    {
        silent = false;
        nothing.stop();
        pa_threaded_mainloop_lock(mainloop);
        // A stream the server has killed (its sink was removed without a
        // fallback) cannot be moved; it is replaced.
        if (stream && pa_stream_get_state(stream) != PA_STREAM_READY)
            dropStream();
        bool ok = connect() && (stream ? moveStream(target) : openStream(target, followDefault));
        if (ok && corked) {
            waitFor(pa_stream_cork(stream, 0, signalDone, this));
            corked = false;
        }
        if (ok)
            prime();
        pa_threaded_mainloop_unlock(mainloop);
        rate = ok ? streamRate : 0;
        return ok;
    }

    bool moveStream(const SinkEntry& target)
    {
        struct Move {
            PulseAudioInstance* self;
            bool ok = false;
        } m{this};
        waitFor(pa_context_move_sink_input_by_name(
            context, pa_stream_get_index(stream), target.device.name.c_str(),
            [](pa_context*, int success, void* user) {
                auto* m = static_cast<Move*>(user);
                m->ok = success != 0;
                pa_threaded_mainloop_signal(m->self->mainloop, 0);
            },
            &m));
        if (m.ok) {
            lastTarget = target;
            lastFollowDefault = false;
        }
        return m.ok;
    }

    static void signalDone(pa_stream*, int, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseAudioInstance*>(self)->mainloop, 0);
    }

    pa_buffer_attr attributes() const
    {
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
        pa_buffer_attr a;
        a.maxlength = static_cast<std::uint32_t>(-1);
        a.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(bufferUsec, &format));
        a.prebuf = 0; // never wait for a full buffer: a clip may start at once
        a.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(refillUsec(), &format));
        a.fragsize = static_cast<std::uint32_t>(-1);
        return a;
    }

    // The queue's length, from what the server reports once the stream
    // runs: at least the asked length, and at least PeriodsQueued of the
    // periods the sink really runs. Caller holds the main loop lock.
    void fitBuffer()
    {
        pa_usec_t sinkLatency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &sinkLatency, &negative) != 0 || negative)
            return;
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (!t || t->sink_usec == 0)
            return;
        const auto wanted = static_cast<std::uint32_t>(
            std::min<pa_usec_t>(std::max<pa_usec_t>(options.bufferMs * 1000ull, PeriodsQueued * t->sink_usec), 200000));
        if (wanted <= bufferUsec + 1000)
            return;
        bufferUsec = wanted;
        pa_buffer_attr a = attributes();
        waitFor(pa_stream_set_buffer_attr(stream, &a, signalDone, this));
    }

    // Writes silence and waits until the server has read from the stream,
    // at most primeTimeoutMs. Caller holds the main loop lock.
    void prime()
    {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.primeTimeoutMs);
        std::int64_t startIndex = -1;
        idleFrames = 0;
        for (;;) {
            const std::size_t writable = pa_stream_writable_size(stream);
            if (writable != static_cast<std::size_t>(-1) && writable >= FrameBytes)
                writeMixed(writable, PA_SEEK_RELATIVE);
            waitFor(pa_stream_update_timing_info(stream, signalDone, this));
            const pa_timing_info* t = pa_stream_get_timing_info(stream);
            if (t && !t->read_index_corrupt) {
                if (startIndex < 0)
                    startIndex = t->read_index;
                else if (t->read_index > startIndex && t->playing)
                    break;
            }
            if (std::chrono::steady_clock::now() >= deadline || streamLost)
                return;
            pa_threaded_mainloop_unlock(mainloop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(mainloop);
        }
        fitBuffer();
    }

    // The server went away (a restart of the sound server) and may be back:
    // open the stream again where it was, in the format our clips are
    // already decoded to.
    void reopen()
    {
        pa_threaded_mainloop_lock(mainloop);
        dropStream();
        if (connect() && openStream(lastTarget, lastFollowDefault, streamRate))
            prime();
        pa_threaded_mainloop_unlock(mainloop);
    }

    bool openStream(const SinkEntry& target, bool followDefault, std::uint32_t keepRate = 0)
    {
        lastTarget = target;
        lastFollowDefault = followDefault;
        streamRate = keepRate ? keepRate : target.rate;
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
        stream = pa_stream_new(context, "Tarno", &format, nullptr);
        if (!stream)
            return false;
        pa_stream_set_state_callback(
            stream,
            [](pa_stream* s, void* user) {
                auto* self = static_cast<PulseAudioInstance*>(user);
                self->streamLost = !PA_STREAM_IS_GOOD(pa_stream_get_state(s));
                pa_threaded_mainloop_signal(self->mainloop, 0);
            },
            this);
        streamLost = false;
        pa_stream_set_write_callback(
            stream, [](pa_stream*, size_t n, void* self) { static_cast<PulseAudioInstance*>(self)->refill(n); }, this);
        auto attr = attributes();
        idleFrames = 0;
        // No automatic timing updates: they ask the server every second and a
        // half for as long as the stream exists, which woke an idle Tarno five
        // times a second. The one reader of timing, prime(), asks for it itself.
        const auto flags = static_cast<pa_stream_flags_t>(
            options.latency == AudioInstanceOptions::Latency::Early ? PA_STREAM_EARLY_REQUESTS
                                                                     : PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream, followDefault ? nullptr : target.device.name.c_str(), &attr, flags,
                                       nullptr, nullptr)
            < 0) {
            dropStream();
            return false;
        }
        for (;;) {
            auto state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state)) {
                dropStream();
                return false;
            }
            pa_threaded_mainloop_wait(mainloop);
        }
    }

    int boundRate()
    {
        std::lock_guard guard(control);
        return bound ? rate : 0;
    }

    // --- feeding the stream (main loop thread, or callers under its lock) ---

    // Mixes `bytes` into the server's buffer, at the write position or, for
    // a start, over whatever is queued from the read position on.
    bool writeMixed(std::size_t bytes, pa_seek_mode_t seek)
    {
        bool busy = false;
        std::int64_t offset = 0;
        while (bytes >= FrameBytes) {
            void* data = nullptr;
            std::size_t n = bytes;
            if (pa_stream_begin_write(stream, &data, &n) < 0 || !data)
                break;
            n -= n % FrameBytes;
            if (n == 0) {
                pa_stream_cancel_write(stream);
                break;
            }
            busy = mixer.render(static_cast<float*>(data), n / FrameBytes) || busy;
            if (pa_stream_write(stream, data, n, nullptr, offset, seek) < 0)
                break;
            bytes -= n;
            seek = PA_SEEK_RELATIVE;
        }
        return busy;
    }

    void refill(std::size_t bytes)
    {
        if (writeMixed(bytes, PA_SEEK_RELATIVE)) {
            idleFrames = 0;
            return;
        }
        idleFrames += bytes / FrameBytes;
        if (idleFrames < static_cast<std::size_t>(options.idleAfterMs) * streamRate / 1000)
            return;
        if (options.idle == IdlePolicy::Cork && !corked) {
            pa_operation_unref(pa_stream_cork(stream, 1, nullptr, nullptr));
            corked = true;
        }
    }

    // Caller holds `control`. Makes a change to the mix audible now rather
    // than after the silence already queued.
    void kick()
    {
        if (!stream || !mainloop)
            return;
        pa_threaded_mainloop_lock(mainloop);
        if (pa_stream_get_state(stream) == PA_STREAM_READY) {
            if (corked) {
                pa_operation_unref(pa_stream_cork(stream, 0, nullptr, nullptr));
                corked = false;
            }
            idleFrames = 0;
            pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
            writeMixed(pa_usec_to_bytes(bufferUsec, &format), PA_SEEK_RELATIVE_ON_READ);
        }
        pa_threaded_mainloop_unlock(mainloop);
    }

    AudioInstanceOptions options;
    AudioMixer mixer;
    std::uint32_t bufferUsec; // the queue's length; grows to what the server's periods need
    std::mutex control;
    bool bound = false;
    std::atomic<bool> silent{false};
    int rate = 0;

    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::atomic<bool> streamLost{false};
    SinkEntry lastTarget;
    bool lastFollowDefault = false;
    std::uint32_t streamRate = 48000;
    std::string lastDefault;
    // Main loop thread, or callers holding the main loop lock.
    bool corked = false;
    std::size_t idleFrames = 0;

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
    all.passthrough = makeAudioInstance(options);
    all.system = makeAudioInstance(options);
    return all;
}

} // namespace tarno::platform
