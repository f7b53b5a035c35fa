#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace tarno::platform;

TEST(TextCodec, RoundTripsEveryKindOfText)
{
    const char* cases[] = {
        "",
        "plain ascii | with bar",
        "停止 名 值 音频输入 输入设备名称",
        "€ and 0x80",                   // Windows' GBK single byte
        "😀 emoji, 𠀀 ext-B, 한국어, ß", // outside GBK: only GB18030 four-byte forms
        "mixed € 中文 € end",
    };
    for (const char* utf8 : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(decodeLocal(encodeLocal(utf8)), utf8);
    }
}

TEST(TextCodec, MatchesWindowsGbkBytes)
{
    EXPECT_EQ(encodeLocal("[停止]"), "\x5b\xcd\xa3\xd6\xb9\x5d");
    EXPECT_EQ(encodeLocal("€"), "\x80");
    EXPECT_EQ(decodeLocal("\x80"), "€");
    // 0x80 as a trail byte is part of a character, not a euro sign.
    EXPECT_EQ(decodeLocal(encodeLocal("亐")), "亐");
    // GB18030's own two-byte euro reads too.
    EXPECT_EQ(decodeLocal("\xa2\xe3"), "€");
}

TEST(TextCodec, BrokenInputNeverFails)
{
    // A lone lead byte at the end, a 0xFF, a cut four-byte sequence.
    for (std::string bad : {std::string("abc\xcd"), std::string("\xff x"), std::string("\x81\x30"), std::string("\x81\x30\x81")}) {
        std::string text = decodeLocal(bad);
        EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
    }
    EXPECT_EQ(encodeLocal("ok \xC3 ok"), "ok ? ok"); // invalid UTF-8
}

TEST(TextCodec, CharactersTheConverterRefusesBecomeOneMarkEach)
{
    // Private-use code points that GBK once held; the C library's GB18030
    // converter now refuses them. Each is one character, so one "?".
    const char32_t refused[] = {0xE78D, 0xE78E, 0xE78F, 0xE790, 0xE791, 0xE792, 0xE793, 0xE794,
                                0xE795, 0xE796, 0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B,
                                0xE82C, 0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864};
    for (char32_t c : refused) {
        const std::string utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                  static_cast<char>(0x80 | (c & 0x3F))};
        EXPECT_EQ(encodeLocal("a" + utf8 + "中" + utf8 + utf8), "a?" + encodeLocal("中") + "??") << std::hex << static_cast<unsigned>(c);
    }
    // Broken UTF-8 stays one mark per byte that belongs to no character.
    EXPECT_EQ(encodeLocal("\xE4\xB8 x \xFF\xFE"), "?? x ??");
}
