#pragma once
// The streams of one audio instance, mixed into one stereo float signal.
//
// Control calls (any thread) and render (the audio thread) meet under one
// short lock: control calls do constant work under it, render mixes at most
// one server request. Clips are created, and their last reference dropped,
// only by control calls and outside the lock, so render never allocates,
// frees or decodes.

#include "audio/engine/AudioClip.h"
#include "audio/engine/PcmQueue.h"
#include "platform/AudioLibrary.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tarno::audio::engine {

using platform::StreamHandle;

class AudioMixer {
public:
    static constexpr int MaxStreams = 32;

    // `instanceTag` goes into the top bits of every handle, so handles of
    // two instances never coincide.
    // How long a stopped or freed stream takes to fade out: a step from
    // full level to silence is a click for whoever listens.
    static constexpr int FadeMs = 5;
    static constexpr std::size_t MaxFadeFrames = 1024; // FadeMs at 192 kHz

    explicit AudioMixer(std::uint32_t instanceTag);
    // The rate render() runs at, which sets how many frames a fade takes.
    void setRate(int rate);

    // 0 when every slot is taken or the clip is null.
    StreamHandle add(std::shared_ptr<AudioClip> clip);
    // From the first frame, at full level (no fade-in), once the fade of a
    // stream stopped just before has ended, so the two never add up; a long
    // clip whose start has left its buffer is opened afresh (this decodes,
    // outside the lock).
    bool play(StreamHandle h);
    // Fades the stream out over FadeMs; it no longer counts as active.
    void stop(StreamHandle h);
    // Fades it out as stop() does, and hands back the clip so that the
    // caller drops it outside the lock.
    std::shared_ptr<AudioClip> remove(StreamHandle h);
    // Silences everything at once (a device switch, a lost server).
    void removeAll();
    // Ends every stream and the queue where they are, without a fade: the
    // server went away with what was queued. The streams stay, inactive.
    void haltAll();
    void setVolume(StreamHandle h, float volume);
    bool isActive(StreamHandle h) const;
    bool anyPlaying() const;

    // For a caller that rewrites what it already rendered from an earlier
    // point and fades the kept output there itself over `holdFrames`: the
    // fades now playing are dropped (they continue the later point), and
    // every stream not yet heard starts `holdFrames` from the next render,
    // at its first sample. Refused (nothing changes) while a stream or the
    // queue is heard, since it could not go back to that point.
    bool restartAfter(std::size_t holdFrames);
    // Frames a fade takes at the current rate.
    std::size_t fadeLength() const;

    // The instance's one queued stream (see PcmQueue), mixed after the
    // streams above. Control calls.
    void queueBlock(std::vector<float>&& block, std::size_t leadFrames, std::size_t maxWaiting);
    // See PcmQueue::holdSteady; the window is a second at the current rate.
    void holdQueueSteady(std::size_t frames);
    void clearQueue();
    bool queueActive() const;

    // Audio thread: overwrites `frames` stereo frames at `out`.
    // Returns true while any stream plays (idle otherwise).
    bool render(float* out, std::size_t frames);
    // Of the frames the last render gave, how many the queue covered (its
    // lead included), from the first on: where in the stream its sound
    // ended. Audio thread, after render.
    std::size_t queueFramesOfLastRender() const { return lastQueueFrames; }

private:
    struct Voice {
        StreamHandle handle = 0;
        std::shared_ptr<AudioClip> clip;
        float volume = 1.0f;
        bool playing = false;
        // The fade-out of the last stop, taken from the clip at the call and
        // already ramped; played from `tailAt` to `tailEnd`, also after the
        // slot's stream has been freed.
        std::array<float, MaxFadeFrames * 2> tail{};
        std::size_t tailAt = 0;
        std::size_t tailEnd = 0;
        std::size_t delay = 0; // frames of silence before the voice starts
        bool heard = false;    // rendered since its last play()
    };
    // Caller holds the lock: frames until every fade now playing has ended.
    std::size_t fadesLeft() const;
    Voice* find(StreamHandle h);
    const Voice* find(StreamHandle h) const;
    static bool active(const Voice& v);
    // Caller holds the lock.
    void fadeOut(Voice& v);

    mutable std::mutex lock;
    std::array<Voice, MaxStreams> voices;
    PcmQueue queue;
    std::size_t lastQueueFrames = 0;
    std::uint32_t tag;
    std::uint32_t counter = 0;
    std::size_t fadeFrames = 48000 * FadeMs / 1000;
    std::size_t outputRate = 48000;
};

} // namespace tarno::audio::engine
