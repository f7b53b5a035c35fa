// A captured microphone chunk of any length, wrapped as the passthrough
// player's image and read back by the engine's in-memory reader: it is
// audio, and about as long as the chunk (at most the declared size).

#include "FuzzChecks.h"
#include "mic/CaptureChunkImage.h"
#include "audio/engine/AudioDecoder.h"

#include <algorithm>

using namespace tarno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int OutRate = 48000;
    constexpr std::size_t FrameBytes = 4; // 16-bit stereo
    constexpr std::size_t ChunkRate = 44100;

    const std::string image = mic::CaptureChunkImage::make(data, size);
    FUZZ_CHECK(image.size() == mic::CaptureChunkImage::HeaderBytes + size);
    const auto clip = audio::engine::decodeImage(image.data(), image.size(), OutRate);

    const std::size_t inFrames = std::min<std::size_t>(size, mic::CaptureChunkImage::DeclaredDataBytes) / FrameBytes;
    if (inFrames == 0) {
        FUZZ_CHECK(clip.frames() == 0);
        return 0;
    }
    FUZZ_CHECK(clip.status == audio::engine::DecodeStatus::Ok);
    const std::size_t expected = inFrames * OutRate / ChunkRate;
    // The resampler's filter may keep or add a few frames at the ends.
    FUZZ_CHECK(clip.frames() + 64 >= expected && clip.frames() <= expected + 64);
    return 0;
}
