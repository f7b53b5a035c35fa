// Capture devices are the PulseAudio/PipeWire sources that are not monitors
// of an output, recorded through a record stream on the library's threaded
// main loop.

#include "platform/CaptureService.h"
#include "platform/linux/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarno::platform {
namespace {

struct Source {
    std::uint32_t index = 0;
    std::string name;        // the server's name, to connect to
    std::string description; // what the user sees
};

class PulseCaptureService final : public CaptureService {
public:
    PulseCaptureService() : gather(CaptureBufferBytes) {}
    ~PulseCaptureService() override;

    int deviceCount() override;
    int deviceName(int number, std::string& name) override;
    int open(int number, BufferFilled filled) override;
    void close() override;
    bool isOpen() const override { return stream != nullptr; }
    void setDeviceLost(std::function<void(Loss)> lost) override;
    void setBufferBytes(std::size_t bytes) override { wanted = std::max<std::size_t>(4, bytes - bytes % 4); }
    void setRate(int framesPerSecond) override { rate = framesPerSecond > 0 ? framesPerSecond : CaptureRate; }
    std::string errorText(int code) const override;

private:
    bool startLoop();
    // All of these expect the main loop's lock to be held.
    bool connectLocked();
    std::vector<Source> sourcesLocked();
    void waitFor(pa_operation* op);
    void feedLocked(const void* data, std::size_t bytes);
    void lostLocked(Loss why);

    static void contextChanged(pa_context* c, void* self);
    static void streamChanged(pa_stream* s, void* self);
    static void readable(pa_stream* s, std::size_t bytes, void* self);
    static void moved(pa_stream* s, void* self);

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    BufferFilled callback;
    std::function<void(Loss)> onLost;
    bool recording = false; // the stream runs on the device it was opened on
    std::vector<std::uint8_t> gather;
    std::size_t filled = 0;
    std::size_t wanted = CaptureBufferBytes; // the next recording's buffers
    int rate = CaptureRate;                  // and its frames per second

};

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop;
};

PulseCaptureService::~PulseCaptureService()
{
    close();
    if (!loop)
        return;
    {
        LoopLock lock(loop);
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseCaptureService::contextChanged(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseCaptureService*>(self)->loop, 0);
}

void PulseCaptureService::setDeviceLost(std::function<void(Loss)> lost)
{
    if (!loop) {
        onLost = std::move(lost);
        return;
    }
    LoopLock lock(loop);
    onLost = std::move(lost);
}

void PulseCaptureService::streamChanged(pa_stream* s, void* self)
{
    auto* me = static_cast<PulseCaptureService*>(self);
    // The stream is connected without leave to move, so a device that goes
    // away ends it instead of handing it to the server's fallback.
    // The context has failed first when it is the server that went.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
        me->lostLocked(pa_context_get_state(pa_stream_get_context(s)) == PA_CONTEXT_READY ? Loss::Device : Loss::Server);
    pa_threaded_mainloop_signal(me->loop, 0);
}

void PulseCaptureService::moved(pa_stream* s, void* self)
{
    // Should a server move it all the same, what it records now is not what
    // the user chose, and may be our own virtual microphone.
    pa_operation_unref(pa_stream_cork(s, 1, nullptr, nullptr));
    static_cast<PulseCaptureService*>(self)->lostLocked(Loss::Device);
}

void PulseCaptureService::lostLocked(Loss why)
{
    if (!recording)
        return;
    recording = false;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    filled = 0;
    if (onLost)
        onLost(why);
}

bool PulseCaptureService::connectLocked()
{
    if (context) {
        auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            return true;
        // A server that went away (restarted, or the user's session changed)
        // is reached again by a fresh context.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    return pulse::connectContext(loop, context, contextChanged, this);
}

void PulseCaptureService::waitFor(pa_operation* op)
{
    if (!op)
        return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
}

std::vector<Source> PulseCaptureService::sourcesLocked()
{
    struct Query {
        pa_threaded_mainloop* loop;
        std::vector<Source> found;
    } query{loop, {}};
    auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* q = static_cast<Query*>(data);
        if (eol != 0 || !info) {
            pa_threaded_mainloop_signal(q->loop, 0);
            return;
        }
        if (info->monitor_of_sink != PA_INVALID_INDEX)
            return;
        q->found.push_back({info->index, info->name ? info->name : "",
                            info->description && *info->description ? info->description : (info->name ? info->name : "")});
    };
    waitFor(pa_context_get_source_info_list(context, onSource, &query));
    // Indices grow as devices appear, so this order keeps a device's number
    // while no device before it goes away.
    std::sort(query.found.begin(), query.found.end(), [](const Source& a, const Source& b) { return a.index < b.index; });
    return query.found;
}

bool PulseCaptureService::startLoop()
{
    if (loop)
        return true;
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return false;
    }
    return true;
}

int PulseCaptureService::deviceCount()
{
    if (!startLoop())
        return 0;
    LoopLock lock(loop);
    if (!connectLocked())
        return 0;
    return static_cast<int>(sourcesLocked().size());
}

int PulseCaptureService::deviceName(int number, std::string& name)
{
    name.clear();
    if (!startLoop())
        return CaptureNoServer;
    LoopLock lock(loop);
    if (!connectLocked())
        return CaptureNoServer;
    auto sources = sourcesLocked();
    if (number < 0 || number >= static_cast<int>(sources.size()))
        return CaptureBadDevice;
    name = sources[static_cast<std::size_t>(number)].description;
    return CaptureOk;
}

void PulseCaptureService::feedLocked(const void* data, std::size_t bytes)
{
    const auto* from = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        std::size_t take = std::min(bytes, gather.size() - filled);
        if (from) {
            std::memcpy(gather.data() + filled, from, take);
            from += take;
        } else {
            std::memset(gather.data() + filled, 0, take); // a hole in the recording stays silent
        }
        filled += take;
        bytes -= take;
        if (filled == gather.size()) {
            filled = 0;
            if (callback)
                callback(gather.data(), gather.size());
        }
    }
}

void PulseCaptureService::readable(pa_stream* s, std::size_t, void* self)
{
    auto* me = static_cast<PulseCaptureService*>(self);
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            return;
        me->feedLocked(data, bytes);
        pa_stream_drop(s);
    }
}

int PulseCaptureService::open(int number, BufferFilled filledCallback)
{
    if (stream)
        return CaptureAlreadyOpen;
    if (!startLoop())
        return CaptureNoServer;
    LoopLock lock(loop);
    if (!connectLocked())
        return CaptureNoServer;
    auto sources = sourcesLocked();
    if (number < 0 || number >= static_cast<int>(sources.size()))
        return CaptureBadDevice;

    pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), static_cast<std::uint8_t>(CaptureChannels)};
    stream = pa_stream_new(context, "Microphone passthrough", &spec, nullptr);
    if (!stream)
        return CaptureFailed;
    callback = std::move(filledCallback);
    filled = 0;
    gather.assign(wanted, 0);
    pa_stream_set_state_callback(stream, streamChanged, this);
    pa_stream_set_read_callback(stream, readable, this);
    pa_stream_set_moved_callback(stream, moved, this);
    // Small fragments keep the source running at low latency; the chunking
    // into whole buffers happens here, not in the server.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(std::min(pa_usec_to_bytes(20000, &spec), wanted));
    const auto& source = sources[static_cast<std::size_t>(number)];
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    bool ok = pa_stream_connect_record(stream, source.name.c_str(), &attr, flags) == 0;
    while (ok) {
        auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            recording = true;
            return CaptureOk;
        }
        if (!PA_STREAM_IS_GOOD(state))
            break;
        pa_threaded_mainloop_wait(loop);
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    callback = nullptr;
    return CaptureFailed;
}

void PulseCaptureService::close()
{
    if (!stream)
        return;
    BufferFilled last;
    std::vector<std::uint8_t> rest;
    {
        LoopLock lock(loop);
        recording = false;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
        rest.assign(gather.begin(), gather.begin() + static_cast<std::ptrdiff_t>(filled));
        filled = 0;
        last = std::move(callback);
        callback = nullptr;
    }
    // Like a stopped recording device: the partly filled buffer comes back
    // once, with the count of what it holds.
    if (last && !rest.empty())
        last(rest.data(), rest.size());
}

std::string PulseCaptureService::errorText(int code) const
{
    switch (code) {
    case CaptureOk:
        return "没有错误。";
    case CaptureBadDevice:
        return "指定的录音设备号超出范围：没有这个录音设备。";
    case CaptureAlreadyOpen:
        return "录音设备已经在使用中。";
    case CaptureNoServer:
        return "无法连接到声音服务（PulseAudio/PipeWire）。";
    case CaptureFailed:
        return "无法打开录音设备，它可能已被拔出或被禁用。";
    default:
        return "录音设备发生未知错误。";
    }
}

} // namespace

std::unique_ptr<CaptureService> createCaptureService()
{
    return std::make_unique<PulseCaptureService>();
}

} // namespace tarno::platform
