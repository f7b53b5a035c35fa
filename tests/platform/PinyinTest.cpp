#include "platform/Pinyin.h"

#include <gtest/gtest.h>

using namespace tarno;
using Latin = std::vector<std::string>;

namespace {

struct Reading {
    const char* text;
    std::vector<Latin> latin; // one per character
};

// The readings come from the Unicode library's rules; these are the ones a
// clip list leans on: a phrase decides a polyphonic character, ü has its "v".
TEST(PinyinTest, ReadsEachCharacterOfAText)
{
    const Reading cases[] = {
        {"你好", {{"ni"}, {"hao"}}},
        {"重庆", {{"chong"}, {"qing"}}},
        {"重要", {{"zhong"}, {"yao"}}},
        {"重", {{"zhong"}}},
        {"去重庆玩", {{"qu"}, {"chong"}, {"qing"}, {"wan"}}},
        {"长城", {{"zhang"}, {"cheng"}}},
        {"女", {{"nu", "nv"}}},
        {"绿", {{"lu", "lv"}}},
        {"LOL开场2", {{"l"}, {"o"}, {"l"}, {"kai"}, {"chang"}, {"2"}}},
        {"Ａ①É", {{"a"}, {"1"}, {"e"}}},
        {"ß", {{"ss"}}},
        {"a.b", {{"a"}, {}, {"b"}}},
        {"你 好", {{"ni"}, {}, {"hao"}}},
        {"〇", {{"ling"}}},
        {"", {}},
    };
    auto pinyin = platform::makePinyin();
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = pinyin->read(c.text);
        std::vector<Latin> latin;
        for (const auto& r : read)
            latin.push_back(r.latin);
        EXPECT_EQ(latin, c.latin);
    }
}

TEST(PinyinTest, TellsChineseCharactersAndBrokenBytes)
{
    auto pinyin = platform::makePinyin();
    const auto read = pinyin->read("开a\xFF" "场");
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].character, U'开');
    EXPECT_TRUE(read[0].han);
    EXPECT_FALSE(read[1].han);
    EXPECT_EQ(read[2].character, U'\uFFFD');
    EXPECT_TRUE(read[2].latin.empty());
    EXPECT_EQ(read[3].character, U'场');
    EXPECT_EQ(read[3].latin, Latin{"chang"});
    // The same run read again comes from what was read before, alike.
    EXPECT_EQ(pinyin->read("开a\xFF" "场")[3].latin, Latin{"chang"});
}

} // namespace
