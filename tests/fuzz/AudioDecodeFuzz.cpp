// In-memory audio decode: whatever the bytes, decoding ends without a fault,
// and what comes out is whole stereo frames with no NaN in them.
// Kept to one call so it follows the decoder wherever it moves.

#include "FuzzChecks.h"
#include "audio/engine/AudioDecoder.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A bound on the frames keeps a header that claims hours from eating memory.
    const auto image = tarno::audio::engine::decodeImage(data, size, 48000, std::size_t(1) << 20);
    FUZZ_CHECK(image.stereo.size() % 2 == 0);
    for (float sample : image.stereo)
        FUZZ_CHECK(!std::isnan(sample));
    return 0;
}
