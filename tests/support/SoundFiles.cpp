/*
 * Makes sine tones for audio tests, as a file through sox or as a WAV image built in memory, and
 * measures recordings: where sound starts, how loud a range is and how much of it is one
 * frequency. The level functions take a half-open range and cut its end to the recording's length,
 * so an end past the last sample is allowed.
 */
#include "support/SoundFiles.h"

#include "platform/ChildProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarno::test {

bool makeTone(const std::string& path, const Tone& t)
{
    auto r = platform::runProgram({"sox", "-n", "-r", std::to_string(t.rate), "-c", std::to_string(t.channels), "-b",
                                   "16", path, "synth", std::to_string(t.seconds), "sine",
                                   std::to_string(t.frequency), "vol", std::to_string(t.amplitude)},
                                  600000);
    return r.exitCode == 0;
}

namespace {
// Appends the low bytes of v, least significant first, as WAV stores them: put(s, 16, 2) adds 10
// 00 in hex.
void put(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
} // namespace

std::string toneWavImage(const Tone& t)
{
    const auto frames = static_cast<std::uint32_t>(t.seconds * t.rate);
    const std::uint32_t dataBytes = frames * t.channels * 2;
    std::string s = "RIFF";
    // The header is 44 bytes and the RIFF size leaves out the first 8, hence 36 plus the data.
    put(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    put(s, 16, 4);
    // Format 1 is PCM. The later fields follow from the tone: 48000 Hz stereo gives 192000 bytes
    // per second and 4 bytes per frame.
    put(s, 1, 2);
    put(s, t.channels, 2);
    put(s, t.rate, 4);
    put(s, t.rate * t.channels * 2, 4);
    put(s, t.channels * 2, 2);
    put(s, 16, 2);
    s += "data";
    put(s, dataBytes, 4);
    const double step = 2.0 * M_PI * t.frequency / t.rate;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(std::sin(step * i) * t.amplitude * 32767.0));
        for (int c = 0; c < t.channels; ++c)
            put(s, static_cast<std::uint16_t>(v), 2);
    }
    return s;
}

std::optional<std::size_t> findOnset(const std::vector<float>& samples, float threshold, std::size_t from)
{
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) >= threshold)
            return i;
    return std::nullopt;
}

float peakLevel(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    to = std::min(to, samples.size());
    float peak = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

float rmsLevel(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    to = std::min(to, samples.size());
    // An empty range has no mean, and with from past the end the unsigned difference below would
    // wrap.
    if (from >= to)
        return 0.0f;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return static_cast<float>(std::sqrt(sum / double(to - from)));
}

bool hasSound(const std::vector<float>& samples, float threshold, std::size_t from, std::size_t to)
{
    return peakLevel(samples, from, to) >= threshold;
}

double toneShare(std::span<const std::int16_t> samples, double hz, int rate)
{
    // Goertzel: the power of one frequency bin without a whole transform.
    const double coeff = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0, energy = 0;
    for (std::int16_t x : samples) {
        const double s = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += double(x) * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude A over N samples has power near (A * N / 2) squared and energy near A *
    // A * N / 2, so the quotient is about 1 for a pure tone at hz and near 0 for a distant one.
    // Silence has no energy to divide by and gives 0.
    return energy > 0 ? power / (energy * samples.size() / 2) : 0;
}

} // namespace tarno::test
