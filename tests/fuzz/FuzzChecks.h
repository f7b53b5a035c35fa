#pragma once
// What the harnesses share: a check that ends the run with a message (so
// libFuzzer keeps the input and the replay test fails), and a strict UTF-8
// reader for comparing texts character by character.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace tarno::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::tarno::fuzz::fail(#condition, __FILE__, __LINE__))

// Code points of valid UTF-8 (shortest forms, no surrogates); nullopt else.
inline std::optional<std::vector<char32_t>> codePoints(std::string_view text)
{
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size())
            return std::nullopt;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (t & 0x3F);
        }
        static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
        if (c < Least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// `after` is `before` (valid UTF-8) sent through the local code page and
// back: every character must come back as itself, or as one "?" where the
// code page has no place for it.
inline bool survivesCodePage(std::string_view before, std::string_view after)
{
    auto a = codePoints(before);
    auto b = codePoints(after);
    if (!a || !b || a->size() != b->size())
        return false;
    for (size_t i = 0; i < a->size(); ++i)
        if ((*a)[i] != (*b)[i] && (*b)[i] != U'?')
            return false;
    return true;
}

} // namespace tarno::fuzz
