#include "cliplist/ClipList.h"
#include "cliplist/ClipSearch.h"
#include "platform/Pinyin.h"

#include <gtest/gtest.h>

using namespace tarno;
using cliplist::ClipEntry;

namespace {

struct Case {
    const char* name;
    const char* typed;
    bool found;
};

// Readings of polyphonic characters are the Unicode library's: 重庆 reads
// "chong qing", 重要 "zhong yao", 长城 "zhang cheng".
TEST(ClipSearchTest, FindsNamesByTheirCharactersAndTheirPinyin)
{
    const Case cases[] = {
        // whole pinyin, initials, a start of the last syllable, case and blanks
        {"你好.mp3", "nihao", true},
        {"你好.mp3", "nh", true},
        {"你好.mp3", "NH", true},
        {"你好.mp3", "ni hao", true},
        {"你好.mp3", "nih", true},
        {"你好.mp3", "nhao", true},
        {"你好.mp3", "hao.mp3", true},
        {"你好.mp3", "nihaoa", false},
        {"你好.mp3", "ih", false}, // inside a syllable is no start of one
        {"中国.wav", "zhg", true},
        {"中国.wav", "zg", true},
        // names mixing Latin letters, digits and Chinese characters
        {"开场2.mp3", "kc2", true},
        {"开场2.mp3", "kaichang2", true},
        {"开场2.mp3", "开c2", true},
        {"开场2.mp3", "场2", true},
        {"开场2.mp3", "kc3", false},
        {"LOL开场白.mp3", "lol开", true},
        {"LOL开场白.mp3", "LOL开", true},
        {"LOL开场白.mp3", "lolkcb", true},
        {"LOL开场白.mp3", "lol场", false}, // not one after the other
        {"2号.mp3", "2h", true},
        {"Hello World.mp3", "helloworld", true},
        {"Hello World.mp3", "WORLD", true},
        {"Ｌｏｌ.mp3", "lol", true},
        {"Ｌｏｌ.mp3", "ＬＯＬ", true},
        // a Chinese character typed finds itself, not others read alike
        {"开场.mp3", "开", true},
        {"凯旋.mp3", "开", false},
        {"凯旋.mp3", "kai", true},
        // polyphonic characters as the rules read them in their phrase
        {"重庆火锅.wav", "cq", true},
        {"重庆火锅.wav", "chongqing", true},
        {"重庆火锅.wav", "zq", false},
        {"重要通知.wav", "zy", true},
        {"重要通知.wav", "cy", false},
        {"长城.mp3", "zc", true},
        {"长城.mp3", "cc", false},
        // ü by "u" and by "v"
        {"女生.mp3", "nvs", true},
        {"女生.mp3", "nus", true},
        // nothing typed, or only blanks: every name
        {"你好.mp3", "", true},
        {"你好.mp3", "  　", true},
        {"", "a", false},
    };
    auto pinyin = platform::makePinyin();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.typed);
        EXPECT_EQ(cliplist::searchKeyHas(cliplist::searchKeyOf(c.name, *pinyin),
                                         cliplist::searchTextOf(c.typed, *pinyin)),
                  c.found);
    }
}

// Counts the names read, around the real reader.
struct CountingPinyin : platform::Pinyin {
    std::unique_ptr<platform::Pinyin> real = platform::makePinyin();
    int reads = 0;
    std::vector<platform::CharacterReading> read(std::string_view utf8) override
    {
        ++reads;
        return real->read(utf8);
    }
};

class ClipSearchListTest : public ::testing::Test {
protected:
    cliplist::ClipList list{"/nonexistent/MuList.txt"};
    CountingPinyin pinyin;
    cliplist::ClipSearch search{list, pinyin};

    void SetUp() override
    {
        for (const char* name : {"你好.mp3", "开场2.mp3", "拟好.wav", "再见.mp3"})
            list.appendRow({std::to_string(list.rowCount()), name, "", std::string("/m/") + name, 0});
    }
    std::vector<int> shown()
    {
        std::vector<int> rows;
        for (int r = 0; r < list.rowCount(); ++r)
            if (search.shows(r))
                rows.push_back(r);
        return rows;
    }
};

TEST_F(ClipSearchListTest, FollowsTheRowsAsTheyChange)
{
    search.setQuery("nh");
    EXPECT_TRUE(search.narrows());
    EXPECT_EQ(shown(), (std::vector<int>{0, 2}));

    list.appendRow({"5", "南海.mp3", "", "/m/南海.mp3", 0});
    list.appendRow({"6", "北京.mp3", "", "/m/北京.mp3", 0});
    EXPECT_EQ(shown(), (std::vector<int>{0, 2, 4}));

    list.deleteRow(0);
    EXPECT_EQ(shown(), (std::vector<int>{1, 3}));

    list.setSelection(1);
    list.moveUp(); // 拟好 goes first
    EXPECT_EQ(shown(), (std::vector<int>{0, 3}));

    list.replaceRows({{"0", "再见.mp3", "", "/m/a", 0}, {"1", "你好呀.mp3", "", "/m/b", 0}});
    EXPECT_EQ(shown(), (std::vector<int>{1}));
    EXPECT_FALSE(search.shows(2));
    EXPECT_FALSE(search.shows(-1));

    search.setQuery(" ");
    EXPECT_FALSE(search.narrows());
    EXPECT_EQ(shown(), (std::vector<int>{0, 1}));
}

TEST_F(ClipSearchListTest, ReadsEachNameOnceAcrossQueriesAndMoves)
{
    while (search.prepare(3) > 0) {
    }
    const int afterPreparing = pinyin.reads;
    EXPECT_EQ(afterPreparing, 4);
    for (const char* typed : {"n", "ni", "nih", "nihao", "k", "kc2"}) {
        search.setQuery(typed);
        shown();
    }
    list.setSelection(3);
    list.moveUp();
    list.moveUp();
    list.deleteRow(0);
    search.setQuery("zj");
    EXPECT_EQ(shown(), (std::vector<int>{0}));
    // One read for each typed text, none for the names again.
    EXPECT_EQ(pinyin.reads, afterPreparing + 7);
}

} // namespace
