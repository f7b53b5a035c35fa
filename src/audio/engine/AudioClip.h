#pragma once
// One stream's view of a clip being decoded: a bounded buffer of stereo
// float frames at the instance's rate, filled ahead by a decoding worker
// while the mixer plays from it. However long the clip, it holds at most
// CapacityFrames frames (about 0.7 s at 48 kHz).
//
// Two views may share one decode: when both outputs start the same file at
// the same rate, the second stream reads the first one's buffer, and the
// worker keeps frames until the slower of them has played them. A view
// that stops reading while another is about to run dry is left behind (its
// clip ends there), so one output's stalled server never holds back the
// other.
//
// Threads: mixInto and drained on the audio thread (lock-free: the worker
// publishes frames with a release store, a view publishes its position
// the same way); everything else on control threads.

#include "audio/engine/AudioDecoder.h"
#include "platform/PlaybackAdjustment.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tarno::audio::engine {

class ClipBuffer;

class AudioClip {
public:
    static constexpr std::size_t CapacityFrames = std::size_t(1) << 15;

    AudioClip(std::shared_ptr<ClipBuffer> buffer, int reader);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Audio thread: adds up to `count` frames, scaled by `gain`, to `out`
    // and moves on by as many; fewer when the decoder is behind or done.
    // A nonzero `gainStep` is added to the gain after every frame (a ramp).
    std::size_t mixInto(float* out, std::size_t count, float gain, float gainStep = 0.0f);
    // Every frame there will ever be has been mixed (or the view was left
    // behind by the others).
    bool drained() const;

    // Control threads.
    // Back to the first frame; false when it is no longer held (a long clip
    // that has played on), and then reopen() gives a fresh decode.
    bool rewind();
    std::shared_ptr<AudioClip> reopen() const;
    // Another view from the first frame on the same decode; nullptr when
    // the first frame is gone or the decode was given up.
    std::shared_ptr<AudioClip> share() const;
    // Frames this view has played.
    std::size_t position() const;

    // A clip filled by its owner instead of a decoder. append() takes what
    // fits (the rest is for a later call) and returns how much that was.
    static std::shared_ptr<AudioClip> makeFed();
    std::size_t append(const float* stereo, std::size_t count);
    void finish();

private:
    std::shared_ptr<ClipBuffer> buffer;
    int reader;
};

// Opens a file or a copy of memory bytes, decodes the first block here so
// that a start never waits, and leaves the rest to a worker. nullptr when
// the input is missing, empty, not audio or refused; `why` tells which.
// A file opened at the same rate less than a moment ago by another stream
// that has not played past its first frames is shared, not decoded twice.
// The adjustment is applied as the file decodes (see AdjustedDecoder).
std::shared_ptr<AudioClip> decodeFile(const std::string& path, int outRate, DecodeStatus* why = nullptr,
                                      const platform::PlaybackAdjustment& adjustment = {});
std::shared_ptr<AudioClip> decodeMemory(const void* data, std::size_t length, int outRate, DecodeStatus* why = nullptr);
// Whether a file would play: opens it and decodes one block. For telling
// the user why a clip did not start; any thread.
DecodeStatus checkFile(const std::string& path);

} // namespace tarno::audio::engine
