/*
 * Tests how the recommendation address is chosen: which texts count as blank, how a settings entry
 * weighs against the build's address, and whether a stored entry comes back through the same
 * choice. The first two tests run tables of cases; the last goes through a real settings file in a
 * temporary folder.
 */
#include "storage/Settings.h"
#include "support/TempDir.h"
#include "tarno/BuildSettings.h"
#include "web/RecommendAddress.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarno;

TEST(RecommendAddress, BlankMeansOnlyBlanksLeft)
{
    struct Case {
        const char* text;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {" \t\r\n", true},
        {"\xE3\x80\x80 \xE3\x80\x80", true}, // ideographic spaces
        {"https://a.example", false},
        {"  https://a.example  ", false},
        {"x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::isBlankAddress(c.text), c.blank) << '"' << c.text << '"';
}

TEST(RecommendAddress, SettingsEntryReplacesTheBuildAddress)
{
    struct Case {
        const char* name;
        std::optional<std::string> fromSettings;
        const char* fromBuild;
        const char* expected;
    };
    // A missing entry and an empty one differ: nullopt falls back to the build address, while an
    // empty or blank text gives an empty address even when the build has one.
    const Case cases[] = {
        {"no entry: build address", std::nullopt, "https://build.example/r", "https://build.example/r"},
        {"no entry, empty build", std::nullopt, "", ""},
        {"entry wins", std::string("https://user.example/r"), "https://build.example/r", "https://user.example/r"},
        {"empty entry switches it off", std::string(""), "https://build.example/r", ""},
        {"blank entry switches it off", std::string("  "), "https://build.example/r", ""},
        {"surrounding blanks dropped", std::string(" \xE3\x80\x80https://user.example/r \t"), "", "https://user.example/r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::resolveRecommendAddress(c.fromSettings, c.fromBuild), c.expected) << c.name;
}

TEST(RecommendAddress, ReadFromTheSettingsFile)
{
    test::TempDir dir;
    storage::Settings settings(dir.file("Duro.ini"));
    // Nothing is stored yet, so the expected value is worked out from the build's own constant and
    // the check holds for whichever address was built in.
    EXPECT_EQ(web::recommendAddress(settings), web::resolveRecommendAddress(std::nullopt, build::RecommendAddress));
    ASSERT_TRUE(settings.setText(storage::keys::RecommendAddress, "https://推荐.example/页"));
    EXPECT_EQ(web::recommendAddress(settings), "https://推荐.example/页");
}
