// The loudness cache both ways. Whatever a file holds, what is read from it
// is written and read back the same; entries made from the input (any bytes
// in a name, any numbers) come back from the text they are written as.

#include "FuzzChecks.h"
#include "audio/LoudnessCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace tarno;

namespace {

// Reads fixed-size values off the front of the input.
struct Reader {
    std::string_view rest;
    template <typename T> T take()
    {
        T v{};
        const std::size_t n = std::min(sizeof v, rest.size());
        std::memcpy(&v, rest.data(), n);
        rest.remove_prefix(n);
        return v;
    }
    std::string name()
    {
        // The length is taken before the rest is measured: as two arguments
        // of one call they could be evaluated the other way round.
        const std::size_t wanted = take<std::uint8_t>() % 24;
        const std::size_t n = std::min(wanted, rest.size());
        std::string s(rest.substr(0, n));
        rest.remove_prefix(n);
        return s;
    }
};

std::optional<double> finite(double v, bool present)
{
    if (!present || !std::isfinite(v))
        return std::nullopt;
    return std::clamp(v, -300.0, 300.0);
}

audio::LoudnessEntries entriesFrom(std::string_view input)
{
    Reader r{input};
    audio::LoudnessEntries entries;
    while (!r.rest.empty() && entries.size() < 32) {
        std::string name = r.name();
        audio::CachedClip c;
        c.stamp.size = r.take<std::uint64_t>();
        c.stamp.modified = r.take<std::int64_t>();
        c.gainDb = static_cast<int>(r.take<std::uint8_t>() % 25) - 12;
        if (r.take<std::uint8_t>() & 1) {
            audio::ClipMeasure m;
            m.rate = 1 + static_cast<int>(r.take<std::uint32_t>() % 1000000);
            m.frames = r.take<std::uint64_t>() >> 1;
            m.soundEnd = m.frames == 0 ? 0 : r.take<std::uint64_t>() % (m.frames + 1);
            m.firstSound = m.soundEnd == 0 ? 0 : r.take<std::uint64_t>() % m.soundEnd;
            const auto bits = r.take<std::uint8_t>();
            m.loudness = finite(r.take<double>(), bits & 1);
            m.truePeak = finite(r.take<double>(), bits & 2);
            c.measure = m;
        }
        if (!name.empty())
            entries[std::move(name)] = c;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (const auto read = audio::parseLoudnessCache(input)) {
        const std::string written = audio::formatLoudnessCache(*read);
        FUZZ_CHECK(audio::parseLoudnessCache(written) == read);
        FUZZ_CHECK(audio::formatLoudnessCache(*audio::parseLoudnessCache(written)) == written);
    }

    const audio::LoudnessEntries made = entriesFrom(input);
    const std::string text = audio::formatLoudnessCache(made);
    FUZZ_CHECK(std::all_of(text.begin(), text.end(), [](char c) {
        return c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f);
    }));
    FUZZ_CHECK(audio::parseLoudnessCache(text) == made);
    return 0;
}
