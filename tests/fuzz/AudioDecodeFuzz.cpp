// In-memory audio decode: whatever the bytes, decoding ends without a fault.
// Kept to one call so it follows the decoder wherever it moves.

#include "platform/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A long clip goes on decoding in a worker; it is not needed here.
    if (auto clip = tarno::platform::decodeMemory(data, size, 48000))
        clip->cancel();
    return 0;
}
