#pragma once
// The in-memory WAV image of one captured microphone chunk, as handed to the
// passthrough player and to the system sound.
//
// Layout (little-endian): a fixed 42-byte head, then the data size, always
// 65536 even for a shorter chunk, then the recorded bytes. The RIFF size at
// offset 4 is the constant 2101286 and the word at offset 36 is 18 with no
// extension behind it; images of the Windows build look exactly like this,
// so readers go by the sizes at offsets 16 and 42 and by the image's length.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarno::mic {

class CaptureChunkImage {
public:
    static constexpr std::size_t HeaderBytes = 46;
    static constexpr std::uint32_t DeclaredDataBytes = 65536;

    // Header + the first `bytes` bytes of `recorded`, recorded at `rate`
    // frames per second (the chunked capture's 44100, or the live one's).
    static std::string make(const std::uint8_t* recorded, std::size_t bytes, int rate = 44100);
};

} // namespace tarno::mic
