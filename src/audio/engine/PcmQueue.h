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
    static constexpr std::size_t Slots = 8;

    // Appends `block` (interleaved stereo; taken over). A queue that had run
    // dry first plays `leadFrames` of silence, so a feeder a little late
    // with its next block does not leave a hole. When more than `maxWaiting`
    // blocks then wait behind the one playing, the oldest waiting one is
    // dropped, so the delay cannot grow.
    void push(std::vector<float>&& block, std::size_t leadFrames, std::size_t maxWaiting);
    // Forgets everything, the block playing included.
    void clear();
    // True while something is queued (the lead included).
    bool active() const { return count > 0; }
    std::size_t waiting() const { return count > 0 ? count - 1 : 0; }

    // Adds up to `frames` stereo frames at `out`; returns how many frames of
    // the request the queue covered (lead and sound).
    std::size_t mixInto(float* out, std::size_t frames);

private:
    std::array<std::vector<float>, Slots> blocks;
    std::size_t head = 0;     // the block playing
    std::size_t count = 0;    // blocks playing or waiting
    std::size_t position = 0; // frames of the head block played
    std::size_t lead = 0;     // silent frames still to go before the head
};

} // namespace tarno::audio::engine
