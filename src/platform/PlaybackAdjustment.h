#pragma once
// How one clip is to be played, worked out before it starts: a gain, and
// the stretch of the file that holds its sound. The audio engine applies it
// while decoding, so both outputs play the same thing and the volume
// sliders still act on top of it.

#include <cstdint>

namespace tarno::platform {

struct PlaybackAdjustment {
    double gainDb = 0.0;
    // Frames of the file at its own sample rate: where playing begins, and
    // where it ends (0: at the file's end).
    std::uint64_t startFrame = 0;
    std::uint64_t endFrame = 0;

    bool isNeutral() const { return gainDb == 0.0 && startFrame == 0 && endFrame == 0; }
    bool operator==(const PlaybackAdjustment&) const = default;
};

} // namespace tarno::platform
