#pragma once
// Loudness of a signal as listeners perceive it (EBU R 128 / ITU-R BS.1770):
// the integrated loudness of the whole signal and its true peak, the peak
// between samples that a converter reconstructs.
//
// A meter is used by one thread at a time; it may be any thread.

#include <cstddef>
#include <memory>
#include <optional>

namespace tarno::platform {

class LoudnessMeter {
public:
    virtual ~LoudnessMeter() = default;
    // Interleaved stereo frames at the meter's rate.
    virtual void add(const float* stereo, std::size_t frames) = 0;
    // LUFS; nullopt for a signal too short or too quiet to have one (all
    // of it below the absolute gate of -70 LUFS).
    virtual std::optional<double> integrated() = 0;
    // dBTP over both channels; nullopt for digital silence.
    virtual std::optional<double> truePeak() = 0;
};

// nullptr when no meter can be made for this rate.
std::unique_ptr<LoudnessMeter> makeLoudnessMeter(int rate);

} // namespace tarno::platform
