#include "audio/engine/AudioMixer.h"

#include <algorithm>

namespace tarno::audio::engine {

namespace {
constexpr std::uint32_t CounterBits = 24;
constexpr std::uint32_t CounterMask = (1u << CounterBits) - 1;
} // namespace

AudioMixer::AudioMixer(std::uint32_t instanceTag) : tag((instanceTag & 0xff) << CounterBits) {}

AudioMixer::Voice* AudioMixer::find(StreamHandle h)
{
    if (h == 0)
        return nullptr;
    for (Voice& v : voices)
        if (v.handle == h)
            return &v;
    return nullptr;
}

const AudioMixer::Voice* AudioMixer::find(StreamHandle h) const
{
    return const_cast<AudioMixer*>(this)->find(h);
}

bool AudioMixer::active(const Voice& v)
{
    // A voice that has caught up with its decoder is still playing.
    return v.playing && !v.clip->drained();
}

StreamHandle AudioMixer::add(std::shared_ptr<AudioClip> clip)
{
    if (!clip)
        return 0;
    std::lock_guard guard(lock);
    for (Voice& v : voices) {
        if (v.handle != 0)
            continue;
        counter = (counter + 1) & CounterMask;
        if (counter == 0)
            counter = 1;
        v.handle = tag | counter;
        v.clip = std::move(clip);
        v.volume = 1.0f;
        v.playing = false;
        return v.handle;
    }
    return 0; // no room: dropping the clip ends its decoder
}

bool AudioMixer::play(StreamHandle h)
{
    std::shared_ptr<AudioClip> played;
    {
        std::lock_guard guard(lock);
        Voice* v = find(h);
        if (!v)
            return false;
        if (v->clip->rewind()) {
            v->playing = true;
            return true;
        }
        played = v->clip;
    }
    // A long clip has played past what its buffer still holds: its start
    // is decoded afresh, outside the lock.
    std::shared_ptr<AudioClip> fresh = played->reopen();
    std::lock_guard guard(lock);
    Voice* v = find(h);
    if (!v || v->clip != played || !fresh)
        return false;
    std::swap(v->clip, fresh); // the old one is dropped by `fresh`, after the lock
    v->playing = true;
    return true;
}

void AudioMixer::stop(StreamHandle h)
{
    std::lock_guard guard(lock);
    if (Voice* v = find(h))
        v->playing = false;
}

std::shared_ptr<AudioClip> AudioMixer::remove(StreamHandle h)
{
    std::lock_guard guard(lock);
    Voice* v = find(h);
    if (!v)
        return nullptr;
    v->handle = 0;
    v->playing = false;
    return std::move(v->clip);
}

void AudioMixer::removeAll()
{
    std::array<std::shared_ptr<AudioClip>, MaxStreams> dropped;
    {
        std::lock_guard guard(lock);
        queue.clear();
        for (int i = 0; i < MaxStreams; ++i) {
            Voice& v = voices[i];
            dropped[i] = std::move(v.clip);
            v.handle = 0;
            v.playing = false;
        }
    }
}

void AudioMixer::setVolume(StreamHandle h, float volume)
{
    std::lock_guard guard(lock);
    if (Voice* v = find(h))
        v->volume = std::clamp(volume, 0.0f, 1.0f);
}

bool AudioMixer::isActive(StreamHandle h) const
{
    std::lock_guard guard(lock);
    const Voice* v = find(h);
    return v && active(*v);
}

bool AudioMixer::anyPlaying() const
{
    std::lock_guard guard(lock);
    return queue.active()
        || std::any_of(voices.begin(), voices.end(), [](const Voice& v) { return v.handle && active(v); });
}

void AudioMixer::queueBlock(std::vector<float>&& block, std::size_t leadFrames, std::size_t maxWaiting)
{
    std::lock_guard guard(lock);
    queue.push(std::move(block), leadFrames, maxWaiting);
}

void AudioMixer::clearQueue()
{
    std::lock_guard guard(lock);
    queue.clear();
}

bool AudioMixer::queueActive() const
{
    std::lock_guard guard(lock);
    return queue.active();
}

bool AudioMixer::render(float* out, std::size_t frames)
{
    std::fill(out, out + frames * 2, 0.0f);
    bool busy = false;
    std::lock_guard guard(lock);
    for (Voice& v : voices) {
        if (!v.handle || !v.playing)
            continue;
        const std::size_t mixed = v.clip->mixInto(out, frames, v.volume);
        if (mixed < frames && v.clip->drained())
            v.playing = false;
        busy = busy || mixed > 0 || v.playing;
    }
    lastQueueFrames = queue.mixInto(out, frames);
    if (lastQueueFrames > 0)
        busy = true;
    return busy;
}

} // namespace tarno::audio::engine
