#pragma once
// Decoding a clip's bytes into interleaved stereo float at the output rate:
// the format is told from the content (AudioFormat), MPEG goes to
// libmpg123 and read to its real end, everything else to libsndfile; more
// than two channels are mixed down, NaN becomes silence and infinities
// clamp, and libsamplerate converts the rate.
//
// A decoder is used by one thread at a time. Nothing here needs a sound
// server.

#include "audio/engine/AudioSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarno::audio::engine {

enum class DecodeStatus {
    Ok,
    Missing,  // no such file, or not a regular file
    NotAudio, // content neither decoder understands
    Refused,  // audio whose header is out of range (rate, channels)
};

class ClipDecoder {
public:
    virtual ~ClipDecoder() = default;
    // Writes up to `maxFrames` stereo frames; 0 only at the end.
    virtual std::size_t read(float* stereo, std::size_t maxFrames) = 0;
    virtual int sourceRate() const = 0;
    virtual int sourceChannels() const = 0;
};

// nullptr when the source holds nothing we play; `why` says which case.
std::unique_ptr<ClipDecoder> openDecoder(const std::shared_ptr<const ByteSource>& source, int outRate,
                                         DecodeStatus* why = nullptr);

// Stereo gains of each channel when more than two are mixed down, by the
// channel's role: fronts as they are, centre and surrounds at -3 dB into
// both sides or their own side, LFE left out.
struct DownmixGains {
    float left = 0;
    float right = 0;
};
enum class ChannelRole { Left, Right, Centre, Lfe, LeftSurround, RightSurround, CentreSurround };
DownmixGains downmixGains(ChannelRole role);
// The roles of a WAV's channels when the file names none.
std::vector<ChannelRole> defaultChannelRoles(int channels);

// The in-memory entry point: the whole of `data` decoded at `outRate` (at
// most `maxFrames` frames), or a refusal. Allocates, so it is for short
// images, tests and fuzzing, never for the audio thread.
struct DecodedImage {
    DecodeStatus status = DecodeStatus::NotAudio;
    int sourceRate = 0;
    int sourceChannels = 0;
    std::vector<float> stereo; // interleaved L R
    std::size_t frames() const { return stereo.size() / 2; }
};
DecodedImage decodeImage(const void* data, std::size_t length, int outRate, std::size_t maxFrames = std::size_t(1) << 24);

} // namespace tarno::audio::engine
