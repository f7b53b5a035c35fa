#include "platform/linux/PulsePlaybackStream.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarno::platform::pulse {
namespace {

constexpr std::size_t FrameBytes = 2 * sizeof(float);
// A server whose graph runs long periods (PipeWire may run 256 frames)
// needs this many of them queued, or a late refill on a busy machine is a
// drop-out.
constexpr std::uint32_t PeriodsQueued = 4;
// Silence counted for a queue that holds nothing at all.
constexpr std::size_t NothingQueued = std::size_t(1) << 40;
// How much of what was written is kept for a rewrite: more than any queue.
constexpr std::uint32_t KeptUsec = 250000;

} // namespace

PulsePlaybackStream::PulsePlaybackStream(const AudioInstanceOptions& options, audio::engine::AudioMixer& mixer)
    : options(options), mixer(mixer),
      bufferUsec(static_cast<std::uint32_t>(std::max(options.bufferMs, 1)) * 1000)
{
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    close();
}

void PulsePlaybackStream::close()
{
    if (!connection.usable())
        return;
    ConnectionLock hold(connection);
    drop();
    // Nothing is told any more: the listener may be going away.
    if (connection.context())
        pa_context_set_subscribe_callback(connection.context(), nullptr, nullptr);
    changed = nullptr;
}

std::vector<SinkEntry> PulsePlaybackStream::listSinks()
{
    if (!connection.usable())
        return {};
    std::vector<SinkEntry> sinks;
    std::string defaultName;
    {
        ConnectionLock hold(connection);
        if (connect())
            sinks = connection.listSinks(defaultName);
    }
    lastDefault = defaultName;
    return sinks;
}

const SinkEntry* PulsePlaybackStream::defaultSink(const std::vector<SinkEntry>& sinks) const
{
    for (auto& s : sinks)
        if (s.device.name == lastDefault)
            return &s;
    return sinks.empty() ? nullptr : &sinks.front();
}

bool PulsePlaybackStream::use(const SinkEntry& target, bool followDefault)
{
    ConnectionLock hold(connection);
    // A stream the server has killed (its sink was removed without a
    // fallback) cannot be moved; it is replaced.
    if (stream && pa_stream_get_state(stream) != PA_STREAM_READY)
        drop();
    // Nor can one that may not be moved.
    if (stream && options.stayOnDevice)
        drop();
    const bool ok = connect() && (stream ? move(target) : open(target, followDefault));
    if (ok && corked) {
        connection.waitFor(pa_stream_cork(stream, 0, PulseConnection::signalStream, &connection));
        corked = false;
    }
    if (ok)
        prime();
    return ok;
}

void PulsePlaybackStream::pause()
{
    if (!stream)
        return;
    ConnectionLock hold(connection);
    if (!corked)
        pa_operation_unref(pa_stream_cork(stream, 1, nullptr, nullptr));
    corked = true;
}

bool PulsePlaybackStream::reopen()
{
    ConnectionLock hold(connection);
    drop();
    if (!connect())
        return false;
    const SinkEntry wanted = lastTarget;
    const bool follow = lastFollowDefault;
    bool ok = open(wanted, follow, streamRate);
    // Played on the default until the device is back, then moved there; but
    // a stream that stays on its device waits for it silently instead.
    if (!ok && !follow && !options.stayOnDevice && open(wanted, true, streamRate)) {
        lastTarget = wanted;
        lastFollowDefault = false;
        ok = true;
    }
    if (ok)
        prime();
    return ok;
}

bool PulsePlaybackStream::misplaced()
{
    if (!stream)
        return false;
    ConnectionLock hold(connection);
    if (lastFollowDefault || pa_stream_get_state(stream) != PA_STREAM_READY)
        return false;
    const char* n = pa_stream_get_device_name(stream);
    return n && lastTarget.device.name != n;
}

bool PulsePlaybackStream::restoreDevice()
{
    if (!misplaced())
        return true;
    ConnectionLock hold(connection);
    const SinkEntry wanted = lastTarget;
    if (!move(wanted))
        return false;
    prime();
    return true;
}

void PulsePlaybackStream::flush()
{
    if (!stream)
        return;
    {
        ConnectionLock hold(connection);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            connection.waitFor(pa_stream_flush(stream, PulseConnection::signalStream, &connection));
        quietFrames = NothingQueued;
        forgetKept();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(renderedAheadUsec()));
}

void PulsePlaybackStream::kick(bool cut)
{
    if (!stream)
        return;
    ConnectionLock hold(connection);
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    if (corked) {
        pa_operation_unref(pa_stream_cork(stream, 0, nullptr, nullptr));
        corked = false;
    } else if (!cut && !queuedIsSilent()) {
        // Else the next refill carries the change, right behind what is queued.
        if (rewriteQueued())
            idleFrames = 0;
        return;
    }
    idleFrames = 0;
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
    writeMixed(pa_usec_to_bytes(bufferUsec, &format), PA_SEEK_RELATIVE_ON_READ);
}

bool PulsePlaybackStream::queuedIsSilent() const
{
    // What can be queued: our queue's length, and what the sink may
    // already have taken of it.
    const std::uint64_t usec = bufferUsec + renderedAheadUsec();
    return quietFrames >= usec * streamRate / 1000000;
}

bool PulsePlaybackStream::rewriteQueued()
{
    const std::size_t fade = mixer.fadeLength();
    if (keptFrames < fade)
        return false;
    connection.waitFor(pa_stream_update_timing_info(stream, PulseConnection::signalStream, &connection));
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return false;
    const pa_timing_info* t = pa_stream_get_timing_info(stream);
    if (!t || t->read_index_corrupt || t->write_index_corrupt || !t->playing)
        return false;
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
    // The sink may take more of the queue before the rewrite reaches the
    // server: as much as it renders ahead, and what it played since the
    // reply was sent.
    const pa_usec_t margin = renderedAheadUsec() + pa_timeval_age(&t->timestamp);
    const std::int64_t from = t->read_index + static_cast<std::int64_t>(pa_usec_to_bytes(margin, &format));
    if (from >= t->write_index)
        return false;
    const auto frames = static_cast<std::size_t>((t->write_index - from) / static_cast<std::int64_t>(FrameBytes));
    if (frames < fade || frames > keptFrames)
        return false;
    if (!mixer.restartAfter(fade))
        return false; // something plays on and cannot be gone back on
    rewrite.resize(frames * 2);
    const bool sound = mixer.render(rewrite.data(), frames);
    const std::size_t size = kept.size() / 2;
    const std::size_t first = (keptEnd + size - frames) % size;
    for (std::size_t i = 0; i < fade; ++i) {
        const float level = 1.0f - static_cast<float>(i + 1) / static_cast<float>(fade + 1);
        const float* k = kept.data() + ((first + i) % size) * 2;
        rewrite[i * 2] += k[0] * level;
        rewrite[i * 2 + 1] += k[1] * level;
    }
    const auto bytes = frames * FrameBytes;
    if (pa_stream_write(stream, rewrite.data(), bytes, nullptr, -static_cast<std::int64_t>(bytes), PA_SEEK_RELATIVE) < 0) {
        forgetKept();
        return false;
    }
    unkeep(frames);
    keep(rewrite.data(), frames);
    quietFrames = sound ? 0 : frames - fade;
    queueEndKnown = false;
    return true;
}

void PulsePlaybackStream::keep(const float* frames, std::size_t count)
{
    const std::size_t size = kept.size() / 2;
    if (size == 0)
        return;
    if (count > size) {
        frames += (count - size) * 2;
        count = size;
    }
    const std::size_t head = std::min(count, size - keptEnd);
    std::copy(frames, frames + head * 2, kept.begin() + static_cast<std::ptrdiff_t>(keptEnd * 2));
    std::copy(frames + head * 2, frames + count * 2, kept.begin());
    keptEnd = (keptEnd + count) % size;
    keptFrames = std::min(size, keptFrames + count);
}

void PulsePlaybackStream::unkeep(std::size_t count)
{
    const std::size_t size = kept.size() / 2;
    if (size == 0 || count > keptFrames) {
        keptFrames = 0;
        return;
    }
    keptEnd = (keptEnd + size - count) % size;
    keptFrames -= count;
}

bool PulsePlaybackStream::holdsQueueTail()
{
    if (!stream)
        return false;
    ConnectionLock hold(connection);
    return queueTailHeldLocked();
}

bool PulsePlaybackStream::continueQueue()
{
    if (!stream)
        return false;
    ConnectionLock hold(connection);
    if (!queueTailHeldLocked())
        return false;
    const auto back = static_cast<std::int64_t>(sinceQueueEnd);
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
    idleFrames = 0;
    writeMixed(std::max<std::size_t>(sinceQueueEnd, pa_usec_to_bytes(refillUsec(), &format)), PA_SEEK_RELATIVE, -back);
    return true;
}

std::string PulsePlaybackStream::deviceName()
{
    if (!stream)
        return {};
    ConnectionLock hold(connection);
    std::string name;
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        if (const char* n = pa_stream_get_device_name(stream))
            name = n;
    return name;
}

// --- below: the main loop lock is held ---

bool PulsePlaybackStream::connect()
{
    if (connection.ready())
        return true;
    drop(); // a stream on a context that went away is dead too
    if (!connection.connect())
        return false;
    subscribe();
    return true;
}

// A device the stream was meant for may come back after the server (a
// module loaded late): new sinks are news for whoever moves the stream.
void PulsePlaybackStream::subscribe()
{
    pa_context_set_subscribe_callback(
        connection.context(),
        [](pa_context*, pa_subscription_event_type_t t, std::uint32_t, void* self) {
            if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK
                && (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
                static_cast<PulsePlaybackStream*>(self)->notifyChange();
        },
        this);
    pa_operation_unref(pa_context_subscribe(connection.context(), PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
}

void PulsePlaybackStream::notifyChange()
{
    if (changed)
        changed();
}

void PulsePlaybackStream::drop()
{
    streamLost = true;
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

bool PulsePlaybackStream::move(const SinkEntry& target)
{
    struct Move {
        PulseConnection* connection;
        bool ok = false;
    } m{&connection};
    connection.waitFor(pa_context_move_sink_input_by_name(
        connection.context(), pa_stream_get_index(stream), target.device.name.c_str(),
        [](pa_context*, int success, void* user) {
            auto* m = static_cast<Move*>(user);
            m->ok = success != 0;
            m->connection->signal();
        },
        &m));
    if (m.ok) {
        lastTarget = target;
        lastFollowDefault = false;
    }
    return m.ok;
}

bool PulsePlaybackStream::open(const SinkEntry& target, bool followDefault, std::uint32_t keepRate)
{
    lastTarget = target;
    lastFollowDefault = followDefault;
    streamRate = keepRate ? keepRate : target.rate;
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
    stream = pa_stream_new(connection.context(), "Tarno", &format, nullptr);
    if (!stream)
        return false;
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* s, void* user) {
            auto* self = static_cast<PulsePlaybackStream*>(user);
            const auto state = pa_stream_get_state(s);
            self->streamLost = !PA_STREAM_IS_GOOD(state);
            self->connection.signal();
            // Only a stream that ran is news: one refused while opening is
            // the opener's to handle.
            if (state == PA_STREAM_READY)
                self->ranOnce = true;
            else if (self->streamLost && self->ranOnce) {
                self->ranOnce = false;
                self->notifyChange();
            }
        },
        this);
    streamLost = false;
    ranOnce = false;
    quietFrames = NothingQueued;
    kept.assign(static_cast<std::size_t>(pa_usec_to_bytes(KeptUsec, &format) / sizeof(float)), 0.0f);
    keptEnd = 0;
    forgetKept();
    pa_stream_set_write_callback(
        stream, [](pa_stream*, size_t n, void* self) { static_cast<PulsePlaybackStream*>(self)->refill(n); }, this);
    auto attr = attributes();
    idleFrames = 0;
    // No automatic timing updates: they ask the server every second and a
    // half for as long as the stream exists, which woke an idle Tarno five
    // times a second. The one reader of timing, prime(), asks for it itself.
    auto flags = static_cast<pa_stream_flags_t>(
        options.latency == AudioInstanceOptions::Latency::Early ? PA_STREAM_EARLY_REQUESTS : PA_STREAM_ADJUST_LATENCY);
    if (options.stayOnDevice && !followDefault) {
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        // Should a server move it all the same, it falls silent and counts
        // as lost; the next sound reopens it on its own device, if that is
        // still there.
        pa_stream_set_moved_callback(
            stream,
            [](pa_stream* s, void* user) {
                auto* self = static_cast<PulsePlaybackStream*>(user);
                pa_operation_unref(pa_stream_cork(s, 1, nullptr, nullptr));
                self->corked = true;
                self->streamLost = true;
            },
            this);
    }
    if (pa_stream_connect_playback(stream, followDefault ? nullptr : target.device.name.c_str(), &attr, flags,
                                   nullptr, nullptr)
        < 0) {
        drop();
        return false;
    }
    for (;;) {
        auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state)) {
            drop();
            return false;
        }
        pa_threaded_mainloop_wait(connection.loop());
    }
}

pa_buffer_attr PulsePlaybackStream::attributes() const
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

// The queue's length, from what the server reports once the stream runs:
// at least the asked length, and at least PeriodsQueued of the periods the
// sink really runs.
void PulsePlaybackStream::fitBuffer()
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
    connection.waitFor(pa_stream_set_buffer_attr(stream, &a, PulseConnection::signalStream, &connection));
}

// Writes silence and waits until the server has read from the stream, at
// most primeTimeoutMs.
void PulsePlaybackStream::prime()
{
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.primeTimeoutMs);
    std::int64_t startIndex = -1;
    idleFrames = 0;
    for (;;) {
        const std::size_t writable = pa_stream_writable_size(stream);
        if (writable != static_cast<std::size_t>(-1) && withinBuffer(writable) >= FrameBytes)
            writeMixed(withinBuffer(writable), PA_SEEK_RELATIVE);
        connection.waitFor(pa_stream_update_timing_info(stream, PulseConnection::signalStream, &connection));
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (t && !t->read_index_corrupt) {
            if (startIndex < 0)
                startIndex = t->read_index;
            else if (t->read_index > startIndex && t->playing)
                break;
        }
        if (std::chrono::steady_clock::now() >= deadline || streamLost)
            return;
        connection.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        connection.lock();
    }
    fitBuffer();
}

// What the server holds unplayed is what it asked for less than the whole
// queue; the queue's end lies `sinceQueueEnd` before the write position.
bool PulsePlaybackStream::queueTailHeldLocked()
{
    if (!queueEndKnown || pa_stream_get_state(stream) != PA_STREAM_READY || corked)
        return false;
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
    const std::size_t writable = pa_stream_writable_size(stream);
    if (!attr || writable == static_cast<std::size_t>(-1))
        return false;
    const std::size_t held = attr->tlength - std::min<std::size_t>(attr->tlength, writable);
    // A refill's worth of margin: the server may read that much before the
    // new sound is written.
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
    return sinceQueueEnd + pa_usec_to_bytes(refillUsec(), &format) < held;
}

// Mixes `bytes` into the server's buffer, at the write position (moved by
// `offset`) or, for a start, over whatever is queued from the read position
// on. Main loop thread, or callers holding its lock.
bool PulsePlaybackStream::writeMixed(std::size_t bytes, pa_seek_mode_t seek, std::int64_t offset)
{
    bool busy = false;
    // Rewritten from the read position or from the queue's end: whatever
    // came after that end is being replaced.
    if (seek == PA_SEEK_RELATIVE_ON_READ || offset < 0)
        queueEndKnown = false;
    if (seek == PA_SEEK_RELATIVE_ON_READ)
        forgetKept();
    else if (offset < 0)
        unkeep(static_cast<std::size_t>(-offset) / FrameBytes);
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
        const std::size_t frames = n / FrameBytes;
        const bool sound = mixer.render(static_cast<float*>(data), frames);
        quietFrames = sound ? 0 : quietFrames + frames;
        busy = busy || sound;
        const std::size_t queued = mixer.queueFramesOfLastRender();
        keep(static_cast<const float*>(data), frames);
        if (pa_stream_write(stream, data, n, nullptr, offset, seek) < 0) {
            forgetKept();
            break;
        }
        if (queued > 0 && queued < frames) {
            queueEndKnown = true;
            sinceQueueEnd = (frames - queued) * FrameBytes;
        } else if (queued > 0) {
            queueEndKnown = false; // the queue goes on, or ended on the last frame
            sinceQueueEnd = 0;
            if (!mixer.queueActive())
                queueEndKnown = true;
        } else {
            sinceQueueEnd += n;
        }
        bytes -= n;
        seek = PA_SEEK_RELATIVE;
        offset = 0;
    }
    return busy;
}

// A server may give a longer queue than asked for (pipewire-pulse keeps
// at least three of its periods); filled to the brim, that queue would be
// the stream's delay. It is kept at the asked length instead, but at no
// less than two of the server's requests (there, its period), or a period
// would find it short: the server asks again as it plays.
std::size_t PulsePlaybackStream::withinBuffer(std::size_t bytes) const
{
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
    const std::size_t writable = pa_stream_writable_size(stream);
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, streamRate, 2};
    if (!attr)
        return bytes;
    const std::size_t wanted = std::max<std::size_t>(pa_usec_to_bytes(bufferUsec, &format), 2 * attr->minreq);
    if (writable == static_cast<std::size_t>(-1) || attr->tlength <= wanted + FrameBytes)
        return bytes;
    const std::size_t held = attr->tlength - std::min<std::size_t>(attr->tlength, writable);
    const std::size_t room = held < wanted ? wanted - held : 0;
    return std::min(bytes, room - room % FrameBytes);
}

void PulsePlaybackStream::refill(std::size_t bytes)
{
    bytes = withinBuffer(bytes);
    if (bytes < FrameBytes)
        return;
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

// What a sink may have rendered from our stream before it plays it: the sink
// runs at the lowest latency its clients ask for, ours at most.
std::uint32_t PulsePlaybackStream::renderedAheadUsec() const
{
    const std::uint32_t sink = options.latency == AudioInstanceOptions::Latency::Early
        ? refillUsec()
        : (bufferUsec - std::min(bufferUsec, 2 * refillUsec())) / 2;
    return 2 * sink + 5000;
}

std::uint32_t PulsePlaybackStream::refillUsec() const
{
    return static_cast<std::uint32_t>(std::max(options.refillMs, 1)) * 1000;
}

} // namespace tarno::platform::pulse
