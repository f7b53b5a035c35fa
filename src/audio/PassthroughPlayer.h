#pragma once
// Plays captured microphone chunks (in-memory WAV images) into the virtual
// device on an instance of its own, so clips and voice reach the virtual
// device side by side and neither player's stop or switch disturbs the other.
//
// initialise on the UI thread; playImage from the chunk worker; stop from
// the UI thread. One lock serialises playImage and stop, so a chunk stream
// is never freed twice or leaked when the two meet.

#include "platform/AudioLibrary.h"

#include <cstddef>
#include <mutex>
#include <string_view>

namespace tarno::audio {

class PassthroughPlayer {
public:
    // `devices` lists the output devices (the clip instance does that for the
    // whole program); `instance` is this player's own.
    PassthroughPlayer(platform::AudioInstance& instance, platform::AudioInstance& devices);

    // Opens the last device whose name marks it as the virtual device, or
    // the silent device 0 when there is none.
    void initialise();
    // Cuts off the chunk still playing and plays this one. The bytes are
    // copied; the caller may reuse them at once.
    void playImage(const void* data, std::size_t length);
    void playImage(std::string_view bytes) { playImage(bytes.data(), bytes.size()); }
    void stop();
    void setVolume(int position);

    int device() const { return deviceNumber; }
    bool isPlaying();

private:
    platform::AudioInstance& instance;
    platform::AudioInstance& devices;
    std::mutex lock;
    platform::StreamHandle stream = 0;
    float volume = 0.0f;
    int deviceNumber = 0;
};

} // namespace tarno::audio
