/*
 * Wraps a libebur128 state: the factory creates it and hands it to the meter, add() accumulates
 * frames in it, and both queries cover everything added so far.
 */
#include "platform/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace tarno::platform {
namespace {

class Ebur128Meter final : public LoudnessMeter {
public:
    explicit Ebur128Meter(ebur128_state* state) : state(state) {}
    ~Ebur128Meter() override { ebur128_destroy(&state); }
    Ebur128Meter(const Ebur128Meter&) = delete;
    Ebur128Meter& operator=(const Ebur128Meter&) = delete;

    void add(const float* stereo, std::size_t frames) override
    {
        if (frames > 0)
            ebur128_add_frames_float(state, stereo, frames);
    }

    std::optional<double> integrated() override
    {
        double lufs = 0;
        // For silence the library reports success with minus infinity, so the finite check is
        // needed as well.
        if (ebur128_loudness_global(state, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
            return std::nullopt;
        return lufs;
    }

    std::optional<double> truePeak() override
    {
        double peak = 0;
        for (unsigned c = 0; c < 2; ++c) {
            double p = 0;
            if (ebur128_true_peak(state, c, &p) == EBUR128_SUCCESS)
                peak = std::max(peak, p);
        }
        if (peak <= 0)
            return std::nullopt;
        // Linear amplitude to decibels: 0.5 gives about -6.02, and a peak above 1.0 a positive
        // value.
        return 20.0 * std::log10(peak);
    }

private:
    ebur128_state* state;
};

} // namespace

std::unique_ptr<LoudnessMeter> makeLoudnessMeter(int rate)
{
    if (rate < 1)
        return nullptr;
    // Each query depends on its mode flag here; without it the library call fails and the query
    // returns nullopt.
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!state)
        return nullptr;
    return std::make_unique<Ebur128Meter>(state);
}

} // namespace tarno::platform
