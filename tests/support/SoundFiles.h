#pragma once
// Test sounds made with sox, and simple measurements of recorded sound.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarno::test {

struct Tone {
    double seconds = 1.0;
    double frequency = 440.0;
    double amplitude = 0.5; // peak, 0..1
    int rate = 44100;
    int channels = 2;
};

// Writes a sine tone; the format follows the extension (.wav, .mp3, ...).
bool makeTone(const std::string& path, const Tone& tone = {});
// The bytes of a 16-bit PCM WAV image of a tone, built in memory.
std::string toneWavImage(const Tone& tone = {});

// Index of the first sample whose magnitude reaches `threshold`.
std::optional<std::size_t> findOnset(const std::vector<float>& samples, float threshold = 0.05f, std::size_t from = 0);
// Largest magnitude in [from, to).
float peakLevel(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = std::size_t(-1));
// Root mean square in [from, to).
float rmsLevel(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = std::size_t(-1));
// Whether any sample of [from, to) reaches `threshold`.
bool hasSound(const std::vector<float>& samples, float threshold = 0.05f, std::size_t from = 0,
              std::size_t to = std::size_t(-1));
// The share of the samples' energy at one frequency: 1 for a pure tone of
// it, near 0 for silence, noise or another tone.
double toneShare(std::span<const std::int16_t> samples, double hz, int rate = 48000);

} // namespace tarno::test
