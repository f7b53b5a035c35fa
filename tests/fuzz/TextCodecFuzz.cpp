// The local code page both ways: any bytes decode to valid UTF-8 that goes
// out and comes back unchanged; any valid UTF-8 comes back character by
// character (one "?" where the code page has no place for one).

#include "FuzzChecks.h"
#include "platform/TextCodec.h"

using namespace tarno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string text = platform::decodeLocal(input);
    FUZZ_CHECK(fuzz::codePoints(text));
    FUZZ_CHECK(platform::decodeLocal(platform::encodeLocal(text)) == text);

    const std::string back = platform::decodeLocal(platform::encodeLocal(input));
    FUZZ_CHECK(fuzz::codePoints(back));
    if (fuzz::codePoints(input))
        FUZZ_CHECK(fuzz::survivesCodePage(input, back));
    return 0;
}
