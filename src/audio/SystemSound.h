#pragma once
// A short sound (an in-memory WAV image) played once on the system's default
// output without waiting for it: the toast chime, the microphone wizard's
// replay. A new sound replaces the one still playing. Any thread.

#include "platform/AudioLibrary.h"

#include <cstddef>
#include <mutex>
#include <string_view>

namespace tarno::audio {

class SystemSound {
public:
    explicit SystemSound(platform::AudioInstance& instance) : instance(instance) {}

    // The bytes are copied; false when they are not a sound we can play.
    bool play(const void* data, std::size_t length);
    bool play(std::string_view bytes) { return play(bytes.data(), bytes.size()); }
    void stop();
    bool isPlaying();

private:
    platform::AudioInstance& instance;
    std::mutex lock;
    bool opened = false;
    platform::StreamHandle sound = 0;
};

} // namespace tarno::audio
