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
