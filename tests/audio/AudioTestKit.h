#pragma once
// What the audio tests share: a private sound server (a case adds its sinks
// with PrivatePulse::loadNullSink), test clips, a stand-in for the main
// window's audio controls, and a listener per sink that tells whether sound
// arrived after a mark.

#include "audio/OutputControls.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarno::test {

inline constexpr const char* VirtualSink = "virtual";
inline constexpr const char* VirtualDescription = "Pellux In (Tarno Virtual Cable)";
inline constexpr const char* SpeakersSink = "speakers"; // the default

inline void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class FakeOutputControls : public audio::OutputControls {
public:
    void clearChannels() override { entries.clear(); }
    void addChannel(const std::string& text, int device) override { entries.emplace_back(text, device); }
    void selectChannel(int position) override
    {
        selected = position >= 0 && position < static_cast<int>(entries.size()) ? position : -1;
    }
    bool dualOutputTicked() const override { return ticked; }

    std::vector<std::pair<std::string, int>> entries;
    int selected = -1;
    bool ticked = true;
};

// One sink's monitor, recorded for as long as the listener lives.
class SinkListener {
public:
    explicit SinkListener(const std::string& sink) : recorder(sink) { live = recorder.waitLive(); }
    bool isLive() const { return live; }
    // From now on counts as "after".
    void mark() { from = recorder.size(); }
    // Waits until `ms` more milliseconds have been recorded after the mark.
    void waitAfterMark(int ms)
    {
        recorder.waitSamples(from + static_cast<std::size_t>(ms) * recorder.rate() / 1000, ms + 10000);
    }
    // Peak in [mark + fromMs, mark + toMs).
    float peak(int fromMs, int toMs)
    {
        auto s = recorder.samples();
        return peakLevel(s, from + ms(fromMs), from + ms(toMs));
    }
    bool sound(int fromMs, int toMs) { return peak(fromMs, toMs) >= 0.05f; }
    // The first loud sample at or after mark + fromMs, in ms after the mark.
    std::optional<double> onsetMs(int fromMs = 0, float threshold = 0.05f)
    {
        auto s = recorder.samples();
        auto first = findOnset(s, threshold, from + ms(fromMs));
        if (!first)
            return std::nullopt;
        return 1000.0 * static_cast<double>(*first - from) / recorder.rate();
    }
    // What was recorded in [mark + fromMs, mark + toMs).
    std::vector<float> recorded(double fromMs, double toMs)
    {
        auto s = recorder.samples();
        const auto at = [&](double v) { return std::min(s.size(), from + static_cast<std::size_t>(v * recorder.rate() / 1000)); };
        return std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(at(fromMs)), s.begin() + static_cast<std::ptrdiff_t>(at(toMs)));
    }
    int rate() const { return recorder.rate(); }
    // From the first to the last loud sample in [mark + fromMs, mark + toMs),
    // in ms (0 when silent), and the longest quiet run between them.
    struct Heard {
        double ms = 0;
        double longestGapMs = 0;
    };
    Heard heard(int fromMs, int toMs)
    {
        auto s = recorder.samples();
        const std::size_t end = std::min(s.size(), from + ms(toMs));
        Heard h;
        auto first = findOnset(s, 0.05f, from + ms(fromMs));
        if (!first || *first >= end)
            return h;
        std::size_t last = *first, quiet = 0, longest = 0;
        for (std::size_t i = *first; i < end; ++i) {
            if (std::fabs(s[i]) >= 0.05f) {
                longest = std::max(longest, quiet);
                quiet = 0;
                last = i;
            } else {
                ++quiet;
            }
        }
        h.ms = 1000.0 * static_cast<double>(last + 1 - *first) / recorder.rate();
        h.longestGapMs = 1000.0 * static_cast<double>(longest) / recorder.rate();
        return h;
    }

private:
    std::size_t ms(int v) const { return static_cast<std::size_t>(v) * recorder.rate() / 1000; }
    MonitorRecorder recorder;
    std::size_t from = 0;
    bool live = false;
};

} // namespace tarno::test
