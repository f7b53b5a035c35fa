/*
 * Wraps a decoder so that a caller sees only the chosen stretch of a clip, already scaled. The
 * constructor turns the adjustment's file frames into output frames once; after that read counts
 * everything on that one scale, first using up the lead-in, then stopping at the end.
 * adjustDecoder puts the wrapper on only when there is something to change.
 */
#include "audio/engine/AdjustedDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tarno::audio::engine {
namespace {

constexpr std::size_t SkipBlockFrames = 4096;

class AdjustedDecoder final : public ClipDecoder {
public:
    // 10^(dB/20) turns decibels into a factor: -20 dB gives 0.1, +6 dB about 2.
    AdjustedDecoder(std::unique_ptr<ClipDecoder> inner, const platform::PlaybackAdjustment& a, int outRate)
        : inner(std::move(inner)), gain(static_cast<float>(std::pow(10.0, a.gainDb / 20.0)))
    {
        // `this->inner` is needed: the plain name is the parameter, which is null after the move.
        const int rate = this->inner->sourceRate();
        skip = toOutputFrame(a.startFrame, rate, outRate);
        // An endFrame of 0 means the clip's own end, so the limit becomes one that is not reached.
        end = a.endFrame == 0 ? std::numeric_limits<std::uint64_t>::max() : toOutputFrame(a.endFrame, rate, outRate);
    }

    std::size_t read(float* stereo, std::size_t maxFrames) override
    {
        // The lead-in is decoded and dropped rather than sought past: a seek
        // in an MPEG stream lands on a frame boundary, not on the sample.
        while (skip > 0) {
            scratch.resize(SkipBlockFrames * 2);
            const std::size_t n = inner->read(scratch.data(), static_cast<std::size_t>(std::min<std::uint64_t>(skip, SkipBlockFrames)));
            // The clip is shorter than its lead-in, so there is nothing to play.
            if (n == 0)
                return 0;
            // `skip` outlives the call, so only the first reads pay for the lead-in. A short read
            // just means another round.
            skip -= n;
            delivered += n;
        }
        if (delivered >= end)
            return 0;
        // The test above keeps this subtraction from wrapping; an end at or before the start has
        // already returned 0 there.
        maxFrames = static_cast<std::size_t>(std::min<std::uint64_t>(maxFrames, end - delivered));
        const std::size_t n = inner->read(stereo, maxFrames);
        delivered += n;
        // A boost can push samples past full scale, hence the clamp; a gain of exactly 1 leaves
        // them untouched.
        if (gain != 1.0f)
            for (std::size_t i = 0; i < n * 2; ++i)
                stereo[i] = std::clamp(stereo[i] * gain, -1.0f, 1.0f);
        return n;
    }

    int sourceRate() const override { return inner->sourceRate(); }
    int sourceChannels() const override { return inner->sourceChannels(); }

private:
    std::unique_ptr<ClipDecoder> inner;
    float gain;
    std::uint64_t skip = 0;
    std::uint64_t end = 0;
    std::uint64_t delivered = 0; // output frames read from `inner`, skipped ones included
    std::vector<float> scratch;
};

} // namespace

std::uint64_t toOutputFrame(std::uint64_t fileFrame, int sourceRate, int outRate)
{
    if (sourceRate <= 0 || sourceRate == outRate)
        return fileFrame;
    // Frame 22050 of a 44100 Hz file becomes frame 24000 at 48000 Hz.
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(fileFrame) * outRate / sourceRate));
}

std::unique_ptr<ClipDecoder> adjustDecoder(std::unique_ptr<ClipDecoder> decoder,
                                           const platform::PlaybackAdjustment& adjustment, int outRate)
{
    if (!decoder || adjustment.isNeutral())
        return decoder;
    return std::make_unique<AdjustedDecoder>(std::move(decoder), adjustment, outRate);
}

} // namespace tarno::audio::engine
