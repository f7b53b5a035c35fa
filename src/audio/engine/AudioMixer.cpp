#include "audio/engine/AudioMixer.h"

#include <algorithm>

namespace tarno::audio::engine {

namespace {
constexpr std::uint32_t CounterBits = 24;
constexpr std::uint32_t CounterMask = (1u << CounterBits) - 1;
} // namespace

AudioMixer::AudioMixer(std::uint32_t instanceTag) : tag((instanceTag & 0xff) << CounterBits) {}

void AudioMixer::setRate(int rate)
{
    std::lock_guard guard(lock);
    outputRate = static_cast<std::size_t>(std::max(rate, 1));
    fadeFrames = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(rate, 0)) * FadeMs / 1000, 1, MaxFadeFrames);
}

// The frames the voice would play next, ramped from its level down to
// nothing; the voice itself stops. A short copy under the lock, so a freed
// clip can be dropped at once and render never holds on to one.
void AudioMixer::fadeOut(Voice& v)
{
    if (!v.playing)
        return;
    v.playing = false;
    if (v.delay > 0) { // never heard: nothing to fade
        v.delay = 0;
        return;
    }
    // Mixed over what is left of an earlier fade of this slot.
    std::size_t keep = v.tailEnd - v.tailAt;
    std::copy(v.tail.begin() + static_cast<std::ptrdiff_t>(v.tailAt * 2),
              v.tail.begin() + static_cast<std::ptrdiff_t>(v.tailEnd * 2), v.tail.begin());
    std::fill(v.tail.begin() + static_cast<std::ptrdiff_t>(keep * 2), v.tail.end(), 0.0f);
    const float step = v.volume / static_cast<float>(fadeFrames + 1);
    const std::size_t got = v.clip->mixInto(v.tail.data(), fadeFrames, v.volume - step, -step);
    v.tailAt = 0;
    v.tailEnd = std::max(keep, got);
}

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
        // A slot whose stream was freed keeps no clip (remove() handed it
        // back), only perhaps the rest of its fade, which plays on.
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
            v->heard = false;
            v->delay = fadesLeft();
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
    v->heard = false;
    v->delay = fadesLeft();
    return true;
}

std::size_t AudioMixer::fadesLeft() const
{
    std::size_t left = 0;
    for (const Voice& v : voices)
        left = std::max(left, v.tailEnd - v.tailAt);
    return left;
}

bool AudioMixer::restartAfter(std::size_t holdFrames)
{
    std::lock_guard guard(lock);
    if (queue.active())
        return false;
    for (const Voice& v : voices)
        if (v.handle && v.playing && v.heard)
            return false;
    for (Voice& v : voices) {
        v.tailAt = v.tailEnd = 0;
        if (v.handle && v.playing)
            v.delay = holdFrames;
    }
    return true;
}

std::size_t AudioMixer::fadeLength() const
{
    std::lock_guard guard(lock);
    return fadeFrames;
}

void AudioMixer::stop(StreamHandle h)
{
    std::lock_guard guard(lock);
    if (Voice* v = find(h))
        fadeOut(*v);
}

std::shared_ptr<AudioClip> AudioMixer::remove(StreamHandle h)
{
    std::lock_guard guard(lock);
    Voice* v = find(h);
    if (!v)
        return nullptr;
    fadeOut(*v);
    v->handle = 0;
    return std::move(v->clip);
}

void AudioMixer::haltAll()
{
    std::lock_guard guard(lock);
    queue.clear();
    for (Voice& v : voices) {
        v.playing = false;
        v.tailAt = v.tailEnd = 0;
    }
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
            v.tailAt = v.tailEnd = 0;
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
    return queue.active() || std::any_of(voices.begin(), voices.end(), [](const Voice& v) {
               return (v.handle && active(v)) || v.tailAt < v.tailEnd;
           });
}

void AudioMixer::queueBlock(std::vector<float>&& block, std::size_t leadFrames, std::size_t maxWaiting)
{
    std::lock_guard guard(lock);
    queue.push(std::move(block), leadFrames, maxWaiting);
}

void AudioMixer::holdQueueSteady(std::size_t frames)
{
    std::lock_guard guard(lock);
    queue.holdSteady(frames, outputRate);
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
        if (v.tailAt < v.tailEnd) {
            const std::size_t n = std::min(frames, v.tailEnd - v.tailAt);
            const float* in = v.tail.data() + v.tailAt * 2;
            for (std::size_t i = 0; i < n * 2; ++i)
                out[i] += in[i];
            v.tailAt += n;
            busy = true;
        }
        if (!v.handle || !v.playing)
            continue;
        const std::size_t wait = std::min(frames, v.delay);
        v.delay -= wait;
        if (wait == frames) {
            busy = true;
            continue;
        }
        v.heard = true;
        const std::size_t mixed = v.clip->mixInto(out + wait * 2, frames - wait, v.volume);
        if (mixed < frames - wait && v.clip->drained())
            v.playing = false;
        busy = busy || mixed > 0 || v.playing;
    }
    lastQueueFrames = queue.mixInto(out, frames);
    if (lastQueueFrames > 0)
        busy = true;
    return busy;
}

} // namespace tarno::audio::engine
