#pragma once
// One continuous sound fed while it plays: blocks of PCM appended one after
// the other (the microphone passthrough's chunks), each starting on the
// frame after the one before ends, so a signal cut into blocks plays without
// a gap or a cut at the joins.
//
// PcmFeed turns the images into blocks; PcmQueue holds them for the mixer.
// The queue has no lock of its own: its owner calls push, clear and mixInto
// under one lock (the mixer's). mixInto never allocates or frees: a finished
// block keeps its storage until a later push reuses the slot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

namespace tarno::audio::engine {

// Turns 16-bit PCM WAV images (1 or 2 channels, any rate) into interleaved
// stereo float blocks at the output rate. The resampler runs across images
// as over one signal: started afresh for each image, it would leave a seam
// at every join.
class PcmFeed {
public:
    PcmFeed() = default;
    ~PcmFeed();
    PcmFeed(const PcmFeed&) = delete;
    PcmFeed& operator=(const PcmFeed&) = delete;

    // false (and `block` empty) when the image is no such WAV or holds no
    // sound. The data size the image states is trusted only as far as the
    // image goes.
    bool convert(const void* data, std::size_t length, int outRate, float gain, std::vector<float>& block);
    // The next image begins a new signal.
    void reset();

private:
    SRC_STATE_tag* resampler = nullptr;
    int inRate = 0;
    int toRate = 0;
};

class PcmQueue {
public:
    // Blocks kept at most: the one playing and those waiting.
    static constexpr std::size_t Slots = 32;
    // While the queue is held steady, one frame in this many is left out
    // or played twice: about 2 % faster or slower, which speech and a tone
    // carry without a click, and 10 ms of surplus are gone in half a second.
    static constexpr std::size_t AdjustEvery = 50;

    // Appends `block` (interleaved stereo; taken over). A queue that had run
    // dry first plays `leadFrames` of silence, so a feeder a little late
    // with its next block does not leave a hole. When more than `maxWaiting`
    // blocks then wait behind the one playing, the oldest waiting one is
    // dropped, so the delay cannot grow.
    void push(std::vector<float>&& block, std::size_t leadFrames, std::size_t maxWaiting);
    // Forgets everything, the block playing included.
    void clear();
    // A feeder that hands over small pieces as it records (the live
    // microphone) runs on another clock than the output and comes unevenly.
    // With `frames` > 0, the least the queue held after each mix over the
    // last `window` frames mixed is kept between `frames` and twice that: a surplus
    // goes from the lead at once and else a frame at a time, a shortfall
    // (the queue nearly ran dry) is made up by frames played twice. So the
    // delay stays as short as the feeder's unevenness allows, for hours. 0
    // turns it off (big chunks, whose queue empties by design).
    void holdSteady(std::size_t frames, std::size_t window);
    // Frames queued: the lead left, the head's rest and every waiting block.
    std::size_t depth() const;
    // True while something is queued (the lead included).
    bool active() const { return count > 0; }
    std::size_t waiting() const { return count > 0 ? count - 1 : 0; }

    // Adds up to `frames` stereo frames at `out`; returns how many frames of
    // the request the queue covered (lead and sound).
    std::size_t mixInto(float* out, std::size_t frames);

private:
    // Frame `index` frames on from the read position, or nullptr.
    const float* frameAt(std::size_t index) const;
    void advance(std::size_t frames);
    void judgeWindow();

    std::array<std::vector<float>, Slots> blocks;
    std::size_t head = 0;     // the block playing
    std::size_t count = 0;    // blocks playing or waiting
    std::size_t position = 0; // frames of the head block played
    std::size_t lead = 0;     // silent frames still to go before the head

    std::size_t steady = 0;           // depth wanted after a mix; 0: not held
    std::size_t window = 0;           // frames mixed between two judgements
    std::size_t mixedInWindow = 0;
    std::size_t leastInWindow = SIZE_MAX;
    bool dryInWindow = false;
    std::size_t toSkip = 0;           // surplus still to leave out
    std::size_t toRepeat = 0;         // shortfall still to make up
    std::size_t sinceAdjust = 0;      // frames since the last frame left out or repeated
};

} // namespace tarno::audio::engine
