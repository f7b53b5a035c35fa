#pragma once
// Sound output for the players: independent audio instances, each bound to one
// output device and owning the clip streams it creates.
//
// Devices are numbered 1..n in a stable order (the order the sound server
// lists them); 0 is a silent placeholder that accepts streams and plays them
// into nothing; -1 is the system's default output.
//
// Stream handles are nonzero and mean something only to the instance that
// made them; 0, a freed handle or another instance's handle is ignored by
// every call. Nothing here throws or reports an error beyond a 0 handle or a
// false result, which callers are free to ignore.
//
// An instance may be called from any thread; calls are serialised inside it.
// Each call returns quickly: decoding of a long file continues in a worker
// after the stream has been handed out.

#include "platform/PlaybackAdjustment.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarno::platform {

using StreamHandle = std::uint32_t;

// What an instance tells about the sound server under it.
enum class ServerChange {
    Lost, // the server went away (a restart, a crash): nothing plays, what played has ended
    Back, // the instance plays again, on a server that came back
};

struct AudioDevice {
    std::string name;        // the server's own name (stable key)
    std::string displayName; // what the user sees
};

// How an instance's queued stream takes its images.
struct QueueShape {
    // When more images than this wait behind the one playing, the oldest
    // waiting one is dropped, so the delay cannot grow without bound.
    std::size_t maxWaiting = 2;
    // Silence before a stream that had run dry, beside what the server
    // keeps queued: it absorbs a feeder a little late with its next image.
    std::uint32_t leadUsec = 25000;
    // For small images handed over as they are recorded: the queue is held
    // near this much sound between refills, whatever the two clocks and the
    // feeder's unevenness do (see PcmQueue::holdSteady). 0: not held.
    std::uint32_t steadyUsec = 0;
};

class AudioInstance {
public:
    virtual ~AudioInstance() = default;

    // Output devices 1..n, as element n-1. Asks the server each time.
    virtual std::vector<AudioDevice> devices() = 0;

    // Binds the instance to a device (see above). A failed init leaves the
    // instance unbound: streams cannot be created until the next init.
    // Initialising a bound instance frees its streams first.
    virtual bool init(int device) = 0;
    // Frees every stream of the instance and unbinds it.
    virtual void release() = 0;

    // 0 when the file is missing, empty or not decodable audio. The
    // adjustment's gain comes before the stream's volume.
    virtual StreamHandle createFileStream(const std::string& path, const PlaybackAdjustment& adjustment = {}) = 0;
    // The bytes of a WAV (or other decodable) image; they are copied, so the
    // caller may drop them at once.
    virtual StreamHandle createMemoryStream(const void* data, std::size_t length) = 0;

    // Plays the stream from its start (also when it is playing already).
    virtual bool play(StreamHandle stream) = 0;
    virtual void stop(StreamHandle stream) = 0;
    virtual void free(StreamHandle stream) = 0;
    // 0..1, applied at once and kept for the stream's life.
    virtual void setVolume(StreamHandle stream, float volume) = 0;
    // True while the stream plays (also while its end is still decoding).
    virtual bool isActive(StreamHandle stream) = 0;

    // One continuous stream per instance, fed while it plays (the
    // microphone passthrough): the sound of each image (16-bit PCM WAV)
    // follows the one before on the frame, without a gap or a cut, queued
    // as `shape` says. `volume` 0..1 applies to this image. False when the
    // image is not such a WAV or the instance is unbound.
    virtual bool queueImage(const void* data, std::size_t length, float volume, const QueueShape& shape) = 0;
    // Silences the queued stream at once and forgets what waits.
    virtual void clearQueue() = 0;
    // True while the queued stream has sound to play.
    virtual bool isQueueActive() = 0;
    // The server's name of the device the instance plays on now (it follows
    // the default when bound to -1); empty when unbound, on device 0 or
    // when the stream is lost.
    virtual std::string currentDevice() = 0;
    // The frames per second the instance plays at; 0 when unbound.
    virtual int outputRate() = 0;

    // A bound instance outlives its sound server: when the server goes away
    // it ends what played and, once the server is back, opens its stream
    // again on its device (found by the server's name; until that device is
    // back, on the default one). `listener` is told both, on a thread of the
    // instance's own, and must not call the instance back from there. Set
    // it once, before the instance is in use; an empty one stops the news.
    virtual void onServerChange(std::function<void(ServerChange)> listener) {}
};

// What the user sees of each output device, in the instance's order; empty
// when no sound server answers. The one list every caller asks, so a device
// is named alike in the channel choice and in the self-check.
inline std::vector<std::string> outputDeviceNames(AudioInstance& instance)
{
    std::vector<std::string> names;
    for (const AudioDevice& d : instance.devices())
        names.push_back(d.displayName);
    return names;
}

// How an instance spends its idle time. Keeping the server stream fed with
// silence wakes both processes every few milliseconds; pausing it while
// nothing plays costs a clip about a millisecond more at its start (see the
// latency benchmark for the figures).
enum class IdlePolicy {
    KeepRunning, // always fed
    Cork,        // paused by the server after a while of silence
};

struct AudioInstanceOptions {
    IdlePolicy idle = IdlePolicy::Cork;
    int idleAfterMs = 2000; // silence before the stream is paused
    // What the server stream keeps queued ahead of playback, at least; a
    // server that runs longer periods gets more (see the back-end). A clip
    // starts at the read position whatever is queued, so margin here does
    // not delay it.
    int bufferMs = 40;
    // How the server is asked for latency: Early asks the sink only for the
    // refill period and keeps `bufferMs` in our queue; Adjust lets the
    // server split `bufferMs` between the sink and the queue (the sink then
    // renders further ahead, which a clip start has to wait for on a sink
    // that cannot rewind).
    enum class Latency { Early, Adjust } latency = Latency::Early;
    int refillMs = 2;
    // How long an opened, moved or reopened stream may take to be read for
    // the first time before the call that opened it gives up waiting.
    int primeTimeoutMs = 2500;
    // The stream stays on the device it was bound to: the server may not
    // move it, and when the device goes the instance plays nothing (and
    // `currentDevice` is empty) instead of following the server's fallback.
    bool stayOnDevice = false;
};

// A new, unbound instance of this platform's back-end.
std::unique_ptr<AudioInstance> makeAudioInstance(const AudioInstanceOptions& options = {});

// The instances the program runs on, made once at start and kept until
// exit: the clip player's two outputs, the passthrough's, and one for short
// system sounds, so a chime never cuts a clip or a chunk.
struct AudioInstances {
    std::unique_ptr<AudioInstance> clips;       // the clip player's output, also lists devices
    std::unique_ptr<AudioInstance> dual;        // the clip player's second output, default device
    std::unique_ptr<AudioInstance> passthrough; // the microphone passthrough
    std::unique_ptr<AudioInstance> system;      // one-shot system sounds on the default device
};
AudioInstances makeAudioInstances(const AudioInstanceOptions& options = {});

} // namespace tarno::platform
