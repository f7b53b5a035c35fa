#pragma once
// What the benchmarks that play clips and time them at a monitor share: a
// player's controls that tick the second output, and the time to a clip's
// first sound. Figures only; nothing here fails on speed.
#include "audio/OutputPlayer.h"
#include "support/MonitorRecorder.h"
#include "support/SoundFiles.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace tarno::bench {

using Clock = std::chrono::steady_clock;

class BenchControls : public audio::OutputControls {
public:
    void clearChannels() override {}
    void addChannel(const std::string&, int) override {}
    void selectChannel(int) override {}
    bool dualOutputTicked() const override { return true; }
};

inline void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The value at quantile q (0..1) of sorted figures.
inline double quantile(const std::vector<double>& sorted, double q)
{
    return sorted[static_cast<std::size_t>(q * (sorted.size() - 1) + 0.5)];
}

// Time from `start` (taken right before the action) to the arrival of the
// first sound after sample `from` at the recorder; negative when none came
// within 3 s.
inline double latency(test::MonitorRecorder& rec, std::size_t from, Clock::time_point start)
{
    const auto deadline = start + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        // From `from` on only: a long recording is not copied whole every
        // millisecond.
        auto samples = rec.samplesFrom(from);
        if (auto onset = test::findOnset(samples, 0.05f))
            if (auto t = rec.arrivalOf(from + *onset))
                return ms(*t - start);
        pause(1);
    }
    return -1;
}

} // namespace tarno::bench
