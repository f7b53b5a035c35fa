#pragma once
// The texts of our files (INI files, the clip list, the storage notice) are in
// the code page Tarno on Windows uses: GBK. We read and write GB18030, its
// superset, so every Unicode character survives; the one place where Windows'
// GBK differs, the single byte 0x80, is read and written as € as Windows does.
//
// Both directions never fail: a byte sequence that is not valid becomes U+FFFD
// on decoding; on encoding, invalid UTF-8 becomes one '?' per byte and a
// character the code page cannot hold one '?'.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarno::platform {

std::string encodeLocal(std::string_view utf8);
std::string decodeLocal(std::string_view local);

// Length of the well-formed UTF-8 character `text` starts with (no overlong
// forms, surrogates or code points past U+10FFFF); 0 when it starts none.
inline size_t utf8CharacterLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    return length;
}

} // namespace tarno::platform
