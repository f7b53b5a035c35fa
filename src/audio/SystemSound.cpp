#include "audio/SystemSound.h"

namespace tarno::audio {

bool SystemSound::play(const void* data, std::size_t length)
{
    std::lock_guard guard(lock);
    // Opened on first use, and again after a failure (no server at start).
    if (!opened)
        opened = instance.init(-1);
    instance.stop(sound);
    instance.free(sound);
    sound = instance.createMemoryStream(data, length);
    instance.setVolume(sound, 1.0f);
    return instance.play(sound);
}

void SystemSound::stop()
{
    std::lock_guard guard(lock);
    instance.stop(sound);
    instance.free(sound);
    sound = 0;
}

bool SystemSound::isPlaying()
{
    std::lock_guard guard(lock);
    return instance.isActive(sound);
}

} // namespace tarno::audio
