#pragma once
// Plays captured microphone chunks (in-memory WAV images) into the virtual
// device on an instance of its own, so clips and voice reach the virtual
// device side by side and neither player's stop or switch disturbs the other.
//
// The chunks are one signal cut into pieces, so they play end to end on the
// instance's queued stream, in the order they came: a chunk that cut off the
// one before would break the voice at every join. The queue is bounded: when
// more than MaxWaitingChunks wait (for short pieces: more than MaxWaitingMs
// of them), the oldest waiting one is dropped, so the delay never grows.
// Short pieces (the live passthrough) are also held near LiveSteadyUsec
// ahead of the output, whatever the microphone's clock and its unevenness
// do, so the voice stays as little behind as it can without breaking.
//
// initialise on the UI thread; playImage from the chunk worker; stop from
// the UI thread. One lock serialises playImage and stop.

#include "platform/AudioLibrary.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace tarno::audio {

class PassthroughPlayer {
public:
    static constexpr std::size_t MaxWaitingChunks = 2;
    // Short pieces (the live passthrough) come unevenly, a few at once: so
    // many of them may wait, up to this much sound, before the oldest goes.
    // The hold keeps far fewer waiting; this is for a capture that stalled
    // and then hands over all it recorded meanwhile.
    static constexpr int MaxWaitingMs = 60;
    // Silence before the first live piece, and the margin the queue is held
    // at: the server's own queue (10 ms) takes up the rest of the
    // unevenness, since a late piece still follows the one before there.
    static constexpr std::uint32_t LiveLeadUsec = 5000;
    static constexpr std::uint32_t LiveSteadyUsec = 1500;

    // `devices` lists the output devices (the clip instance does that for the
    // whole program); `instance` is this player's own.
    PassthroughPlayer(platform::AudioInstance& instance, platform::AudioInstance& devices);

    // Opens the last device whose name marks it as the virtual device, or
    // the silent device 0 when there is none.
    void initialise();
    // Queues this chunk behind the one playing. The bytes are copied; the
    // caller may reuse them at once. False when the virtual device it was
    // initialised on has gone: the instance stays there and plays nothing
    // rather than follow the server elsewhere (the speakers).
    bool playImage(const void* data, std::size_t length);
    bool playImage(std::string_view bytes) { return playImage(bytes.data(), bytes.size()); }
    // Silences at once and forgets the chunks waiting.
    void stop();
    // Applies from the next chunk on.
    void setVolume(int position);

    int device() const { return deviceNumber; }
    // What the virtual device plays at, for a feeder that records to match.
    int outputRate() { return instance.outputRate(); }
    bool isPlaying();

private:
    platform::AudioInstance& instance;
    platform::AudioInstance& devices;
    std::mutex lock;
    float volume = 0.0f;
    int deviceNumber = 0;
};

} // namespace tarno::audio
