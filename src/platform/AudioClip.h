#pragma once
// A clip decoded to the output format (interleaved stereo at the instance's
// rate), filled by a decoding worker while the mixer already plays its start.
//
// Storage is a fixed table of fixed-size segments. The worker allocates a
// segment, fills it and only then publishes the new frame count, so the
// mixer (on the audio thread) reads published frames without locks and
// without ever seeing memory move or being the one to free it.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarno::platform {

class AudioClip {
public:
    static constexpr std::size_t SegmentFrames = 1 << 16;
    // About 97 minutes at 48 kHz; a longer file is cut off there.
    static constexpr std::size_t MaxSegments = 4096;

    AudioClip() = default;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Audio thread: frames published so far, and whether more will come.
    std::size_t frames() const { return published.load(std::memory_order_acquire); }
    bool complete() const { return done.load(std::memory_order_acquire); }
    // Copies up to `count` stereo frames from `first` on, as floats scaled by
    // `gain`, added to `out`. Returns the frames mixed (less at the
    // published end).
    std::size_t mixInto(float* out, std::size_t first, std::size_t count, float gain) const;

    // Worker side.
    bool append(const float* stereo, std::size_t count); // false when full
    void finish() { done.store(true, std::memory_order_release); }
    void cancel() { cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }

private:
    std::array<std::unique_ptr<std::int16_t[]>, MaxSegments> segments;
    std::size_t written = 0; // worker only
    std::atomic<std::size_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
};

// Opens audio (MP3, WAV and whatever else libsndfile reads) from a file or
// from a copy of memory bytes, checks that it decodes, and hands back a clip
// whose first part is already decoded; a worker thread decodes the rest.
// nullptr when the input is missing, empty or not audio.
std::shared_ptr<AudioClip> decodeFile(const std::string& path, int outRate);
std::shared_ptr<AudioClip> decodeMemory(const void* data, std::size_t length, int outRate);

} // namespace tarno::platform
