// A captured microphone chunk of any length, wrapped as the passthrough
// player's image and read back by the engine's in-memory reader: it is
// audio, about as long as the chunk (at most the declared size), and every
// frame it publishes can be mixed.

#include "FuzzChecks.h"
#include "mic/CaptureChunkImage.h"
#include "platform/AudioClip.h"

#include <algorithm>
#include <vector>

using namespace tarno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int OutRate = 48000;
    constexpr std::size_t FrameBytes = 4; // 16-bit stereo
    constexpr std::size_t ChunkRate = 44100;

    const std::string image = audio::CaptureChunkImage::make(data, size);
    FUZZ_CHECK(image.size() == audio::CaptureChunkImage::HeaderBytes + size);
    const auto clip = platform::decodeMemory(image.data(), image.size(), OutRate);

    const std::size_t inFrames = std::min<std::size_t>(size, audio::CaptureChunkImage::DeclaredDataBytes) / FrameBytes;
    if (inFrames == 0) {
        FUZZ_CHECK(!clip);
        return 0;
    }
    FUZZ_CHECK(clip);
    FUZZ_CHECK(clip->complete());
    const std::size_t expected = inFrames * OutRate / ChunkRate;
    // The resampler's filter may keep or add a few frames at the ends.
    FUZZ_CHECK(clip->frames() + 64 >= expected && clip->frames() <= expected + 64);
    std::vector<float> out(clip->frames() * 2);
    FUZZ_CHECK(clip->mixInto(out.data(), 0, clip->frames(), 1.0f) == clip->frames());
    return 0;
}
