#include "audio/ClipAnalysis.h"

#include "audio/engine/AudioDecoder.h"
#include "platform/Loudness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarno::audio {

std::optional<ClipMeasure> measureClip(const std::string& path, const std::atomic<bool>* stop)
{
    using namespace engine;
    auto source = openFileSource(path);
    if (!source)
        return std::nullopt;
    // Opened once to learn the file's rate, then at that rate, so nothing is
    // resampled and the frames found are the file's own.
    auto probe = openDecoder(source, 48000);
    if (!probe)
        return std::nullopt;
    const int rate = probe->sourceRate();
    probe.reset();
    auto decoder = openDecoder(source, rate);
    auto meter = platform::makeLoudnessMeter(rate);
    if (!decoder || !meter)
        return std::nullopt;

    const float threshold = static_cast<float>(std::pow(10.0, SoundThresholdDbfs / 20.0));
    constexpr std::size_t Block = 8192;
    std::vector<float> block(Block * 2);
    ClipMeasure m;
    m.rate = rate;
    bool heard = false;
    // Loudness is measured over 400 ms blocks, so a shorter clip has none;
    // such a clip is kept here to be measured as if it repeated.
    const auto shortClip = static_cast<std::uint64_t>(rate) * 4 / 10;
    std::vector<float> start;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        const std::size_t n = decoder->read(block.data(), Block);
        if (n == 0)
            break;
        meter->add(block.data(), n);
        if (m.frames < shortClip)
            start.insert(start.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * 2));
        for (std::size_t i = 0; i < n; ++i) {
            if (std::abs(block[i * 2]) < threshold && std::abs(block[i * 2 + 1]) < threshold)
                continue;
            if (!heard) {
                m.firstSound = m.frames + i;
                heard = true;
            }
            m.soundEnd = m.frames + i + 1;
        }
        m.frames += n;
    }
    if (m.frames == 0)
        return std::nullopt;
    m.loudness = meter->integrated();
    m.truePeak = meter->truePeak();
    if (!m.loudness && heard && m.frames < shortClip) {
        auto repeated = platform::makeLoudnessMeter(rate);
        for (std::uint64_t fed = 0; repeated && fed < 2 * shortClip; fed += m.frames)
            repeated->add(start.data(), static_cast<std::size_t>(m.frames));
        if (repeated)
            m.loudness = repeated->integrated();
    }
    return m;
}

platform::PlaybackAdjustment adjustmentFor(const std::optional<ClipMeasure>& measure, int clipGainDb,
                                           const LoudnessChoice& choice)
{
    platform::PlaybackAdjustment a;
    a.gainDb = std::clamp(clipGainDb, MinClipGainDb, MaxClipGainDb);
    if (!measure)
        return a;
    if (choice.normalise && measure->loudness) {
        const double target = std::clamp(choice.targetLufs, MinTargetLufs, MaxTargetLufs);
        double gain = target - *measure->loudness;
        // A quiet clip with sharp peaks gets only as much as its peaks allow:
        // past the ceiling a converter or a voice-chat codec clips.
        if (measure->truePeak)
            gain = std::min(gain, TruePeakCeiling - *measure->truePeak);
        a.gainDb += gain;
    }
    if (choice.skipSilence && measure->soundEnd > 0) {
        const auto lead = static_cast<std::uint64_t>(std::llround(AttackLeadSeconds * measure->rate));
        a.startFrame = measure->firstSound > lead ? measure->firstSound - lead : 0;
        if (measure->soundEnd < measure->frames)
            a.endFrame = measure->soundEnd;
    }
    return a;
}

std::string clipSummary(const std::optional<ClipMeasure>& measure, int clipGainDb)
{
    const auto fixed = [](double v) {
        // Whole tenths by hand: the C library's formatting follows the
        // user's locale, which may write a decimal comma.
        const long tenths = std::lround(v * 10);
        const long whole = std::labs(tenths) / 10;
        return std::string(tenths < 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(std::labs(tenths) % 10);
    };
    std::string text;
    if (!measure) {
        text = "响度：尚未测量";
    } else {
        text = "时长 " + fixed(measure->rate > 0 ? double(measure->frames) / measure->rate : 0.0) + " 秒\n";
        text += measure->loudness ? "响度 " + fixed(*measure->loudness) + " LUFS" : std::string("响度 无（太短或太轻）");
        if (measure->truePeak)
            text += "，峰值 " + fixed(*measure->truePeak) + " dBTP";
    }
    text += "\n增益 " + (clipGainDb > 0 ? "+" + std::to_string(clipGainDb) : std::to_string(clipGainDb)) + " dB";
    return text;
}

} // namespace tarno::audio
