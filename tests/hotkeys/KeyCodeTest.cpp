/*
 * Pins down the key code table, the display names and the joining of a modifier with a key, all as
 * pure functions without a window or a device. The numbers matter beyond the running program,
 * because hotkeys are kept as these codes and texts in clip rows and settings. Changing a code or
 * a name would therefore break what is already stored.
 */
#include "hotkeys/KeyCode.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarno::hotkeys;

TEST(KeyCode, TableHoldsTheHundredKeysFrom8To175)
{
    EXPECT_EQ(allKeyCodes.front(), 8);
    EXPECT_EQ(allKeyCodes.back(), 175);
    EXPECT_TRUE(std::is_sorted(allKeyCodes.begin(), allKeyCodes.end()));
    // Finding no equal neighbours in a sorted table means there are no duplicates.
    EXPECT_EQ(std::adjacent_find(allKeyCodes.begin(), allKeyCodes.end()), allKeyCodes.end());
    // Covers both ends and gaps in between. 65 and 90 are capital A and Z in ASCII; letters are in
    // the table by their lower-case codes, such as 97 for A.
    for (int notAKey : {0, 7, 10, 33, 58, 65, 90, 123, 127, 176, 255})
        EXPECT_FALSE(std::binary_search(allKeyCodes.begin(), allKeyCodes.end(), notAKey)) << notAKey;
}

TEST(KeyCode, EveryNameOfTheTable)
{
    const std::pair<KeyCode, const char*> table[] = {
        {138, "F1键"}, {139, "F2键"}, {140, "F3键"}, {141, "F4键"}, {142, "F5键"}, {143, "F6键"},
        {144, "F7键"}, {145, "F8键"}, {146, "F9键"}, {147, "F10键"}, {148, "F11键"}, {149, "F12键"},
        {49, "1键"}, {50, "2键"}, {51, "3键"}, {52, "4键"}, {53, "5键"}, {54, "6键"}, {55, "7键"},
        {56, "8键"}, {57, "9键"}, {48, "0键"}, {45, "-键"}, {61, "=键"}, {96, "~键"},
        {113, "Q键"}, {119, "W键"}, {101, "E键"}, {114, "R键"}, {116, "T键"}, {121, "Y键"},
        {117, "U键"}, {105, "I键"}, {111, "O键"}, {112, "P键"}, {91, "[键"}, {93, "]键"},
        {97, "A键"}, {115, "S键"}, {100, "D键"}, {102, "F键"}, {103, "G键"}, {104, "H键"},
        {106, "J键"}, {107, "K键"}, {108, "L键"}, {59, ";键"}, {39, "'键"},
        {122, "Z键"}, {120, "X键"}, {99, "C键"}, {118, "V键"}, {98, "B键"}, {110, "N键"}, {109, "M键"},
        {44, "<键"}, {46, ">键"}, {47, "/键"},
        {150, "INSER键"}, {151, "DELETE键"}, {152, "HOME键"}, {153, "END键"}, {154, "PAGEUP键"},
        {155, "PAGEDOWN键"}, {156, "小键盘 /"}, {157, "小键盘 *"}, {158, "小键盘 -"}, {159, "小键盘 +"},
        {161, "小键盘 点"}, {162, "小键盘 0"}, {163, "小键盘 1"}, {164, "小键盘 2"}, {165, "小键盘 3"},
        {166, "小键盘 4"}, {167, "小键盘 5"}, {168, "小键盘 6"}, {169, "小键盘 7"}, {170, "小键盘 8"},
        {171, "小键盘 9"},
    };
    for (const auto& [code, name] : table)
        EXPECT_EQ(keyName(code), name) << code;

    // Every other key of the table is nameless.
    int named = 0;
    for (KeyCode code : allKeyCodes)
        named += keyName(code).empty() ? 0 : 1;
    // Equal counts rule out a named key that the list above lacks.
    EXPECT_EQ(named, int(std::size(table)));
}

TEST(KeyCode, KeysWithoutName)
{
    // Control keys, backslash, all six modifiers, arrows, numpad Enter, locks,
    // Print Screen, and numbers that are no key at all.
    for (KeyCode code : {8, 9, 13, 27, 32, 92, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 160, 172, 173,
                         174, 175, 0, 65, 176, -1})
        EXPECT_EQ(keyName(code), "") << code;
}

// The modifier moves left by as many digits as the key has: 130 and 8 give 1308, 128 and 49 give
// 12849, 130 and 113 give 130113. A fixed factor of 1000 would fail the shorter ones.
TEST(KeyCode, MakeHotkeyCodeJoinsTheDigits)
{
    struct Case {
        KeyCode modifier, code;
        HotkeyCode expected;
    } cases[] = {
        {130, 113, 130113}, {128, 49, 12849}, {132, 171, 132171}, {132, 138, 132138}, {130, 8, 1308},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeHotkeyCode(c.modifier, c.code), c.expected) << c.modifier << "," << c.code;
}
