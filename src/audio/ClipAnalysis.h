#pragma once
// What a clip sounds like, measured once so that every clip can be played
// at one loudness and start with its sound: its integrated loudness, its
// true peak, and where its sound begins and ends.
//
// Any thread; the measuring decodes the whole file with a decoder of its
// own, so it never shares work with a playing clip.

#include "platform/PlaybackAdjustment.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tarno::audio {

// Sound is where a sample of either channel reaches this level.
inline constexpr double SoundThresholdDbfs = -50.0;

struct ClipMeasure {
    std::optional<double> loudness; // LUFS; nullopt: too short or quiet to have one
    std::optional<double> truePeak; // dBTP; nullopt: digital silence
    int rate = 0;                   // the file's own rate, which the frames below count
    std::uint64_t frames = 0;
    std::uint64_t firstSound = 0; // first frame with sound
    std::uint64_t soundEnd = 0;   // one past the last frame with sound; 0: no sound at all

    bool operator==(const ClipMeasure&) const = default;
};

// nullopt when the file cannot be decoded, or when `stop` turned true
// before the end (checked between blocks, so a long clip does not hold up
// a program that quits).
std::optional<ClipMeasure> measureClip(const std::string& path, const std::atomic<bool>* stop = nullptr);

struct LoudnessChoice {
    bool normalise = true;
    double targetLufs = -18.0;
    bool skipSilence = true;
};

inline constexpr double TruePeakCeiling = -1.0;      // dBTP
inline constexpr double AttackLeadSeconds = 0.005;   // kept before the first sound
inline constexpr double MinTargetLufs = -30.0, MaxTargetLufs = -10.0;
inline constexpr int MinClipGainDb = -12, MaxClipGainDb = 12;

// How to play a clip: `measure` (nullopt: not measured yet, which plays as
// it is) by `choice`, then the clip's own gain on top.
platform::PlaybackAdjustment adjustmentFor(const std::optional<ClipMeasure>& measure, int clipGainDb,
                                           const LoudnessChoice& choice);

// The row's tool tip: duration, measured loudness and the clip's own gain,
// e.g. "时长 2.5 秒\n响度 -20.3 LUFS，峰值 -3.1 dBTP\n增益 +2 dB".
std::string clipSummary(const std::optional<ClipMeasure>& measure, int clipGainDb);

} // namespace tarno::audio
