/*
 * Pins down the text format of the saved clip list and how saving and loading behave around it. A
 * line holds name, hotkey text, path and hotkey code, parted by pipes and ended by CR LF, in
 * GB18030. Table cases load handwritten bytes; the other tests format or save rows and compare the
 * result, and the last one kills a saving process to look at what is left on disk.
 */
#include "cliplist/ClipList.h"
#include "cliplist/ListFile.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarno;
using cliplist::ClipEntry;

namespace {

struct LoadCase {
    const char* name;
    std::string bytes;              // list file content; "<missing>" for no file
    std::vector<ClipEntry> rows;    // expected after load
};

// GB18030 bytes of "语音" and "测试" as another Windows program writes them.
const std::string Yuyin = "\xD3\xEF\xD2\xF4";
const std::string Ceshi = "\xB2\xE2\xCA\xD4";

// Row numbers count kept rows, so c becomes "1" after the two-field line b is dropped. Three
// fields are enough for a row; a missing or non-numeric code loads as 0. In TextEndsAtZeroByte the
// first two lines take 9 bytes each, hence 18, and the row after the zero byte is ignored.
std::vector<LoadCase> loadCases()
{
    return {
        {"RowWithoutHotkey", "a.mp3||/m/a.mp3|0\r\n", {{"0", "a.mp3", "", "/m/a.mp3", 0}}},
        {"ShortSecondLineSkipped", "a|F1|/a|112\r\nb|/b\r\nc|F2|/c|113\r\n",
         {{"0", "a", "F1", "/a", 112}, {"1", "c", "F2", "/c", 113}}},
        {"ThreeFieldsGiveNoHotkey", "a|F1|/a\r\n", {{"0", "a", "F1", "/a", 0}}},
        {"FifthFieldIgnored", "a|F1|/a|112|extra|more\r\n", {{"0", "a", "F1", "/a", 112}}},
        {"NonNumericCodeIsZero", "a|F1|/a|x12\r\n", {{"0", "a", "F1", "/a", 0}}},
        {"NoFinalLineEnd", "a||/a|0\r\nb||/b|0", {{"0", "a", "", "/a", 0}, {"1", "b", "", "/b", 0}}},
        {"EmptyLinesKeptButSkipped", "\r\n\r\na||/a|0\r\n", {{"0", "a", "", "/a", 0}}},
        {"TextEndsAtZeroByte", std::string("a||/a|0\r\nb||/b|0\r\n", 18) + std::string(1, '\0') + "c||/c|0\r\n",
         {{"0", "a", "", "/a", 0}, {"1", "b", "", "/b", 0}}},
        {"GbkFromAnotherProgram", Yuyin + ".mp3|CTRL+Q|C:\\DURO\\Music\\" + Ceshi + ".mp3|130113\r\n",
         {{"0", "语音.mp3", "CTRL+Q", "C:\\DURO\\Music\\测试.mp3", 130113}}},
        {"EmptyFile", "", {}},
        {"MissingFile", "<missing>", {}},
    };
}

class ListFileLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ListFileLoad, ReadsRows)
{
    test::TempDir dir;
    if (GetParam().bytes != "<missing>")
        dir.write("MuList.txt", GetParam().bytes);
    cliplist::ClipList list(dir.file("MuList.txt"));
    list.LoadClipList();
    EXPECT_EQ(list.rows(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListFileLoad, ::testing::ValuesIn(loadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The numbers 1, 5 and 7 are not part of the file, so the reloaded rows read 0, 1 and 2 while the
// rest is equal.
TEST(ListFile, RoundTripKeepsNamesPathsCodesAndOrderAndRenumbers)
{
    test::TempDir dir;
    std::vector<ClipEntry> rows = {
        {"1", "打 招呼.mp3", "CTRL+F1", dir.file("打 招呼.mp3"), 130112},
        {"5", "b b.wav", "", dir.file("b b.wav"), 0},
        {"7", "€uro.MP3", "ALT+Q", dir.file("€uro.MP3"), 132113},
    };
    cliplist::ClipList list(dir.file("MuList.txt"));
    list.replaceRows(rows);
    ASSERT_TRUE(list.SaveClipList());

    cliplist::ClipList again(dir.file("MuList.txt"));
    again.LoadClipList();
    rows[0].number = "0";
    rows[1].number = "1";
    rows[2].number = "2";
    EXPECT_EQ(again.rows(), rows);
}

TEST(ListFile, WritesLocalCodePageWithCrLfOnEveryLine)
{
    std::vector<ClipEntry> rows = {{"0", "语音.mp3", "F1", "/m/语音.mp3", 112}, {"1", "b.wav", "", "/m/b.wav", 0}};
    EXPECT_EQ(cliplist::formatListFile(rows), Yuyin + ".mp3|F1|/m/" + Yuyin + ".mp3|112\r\nb.wav||/m/b.wav|0\r\n");
    EXPECT_EQ(cliplist::formatListFile({}), "");
}

// Saving does not make the missing folder; it reports the failure through its return value.
TEST(ListFile, SaveIntoMissingFolderFailsQuietly)
{
    test::TempDir dir;
    cliplist::ClipList list(dir.file("gone/MuList.txt"));
    list.appendRow({"1", "a", "", "/a", 0});
    EXPECT_FALSE(list.SaveClipList());
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone")));
}

// A save killed at any moment must leave the old list or the new one. The
// child process saves in a loop and is killed at a spread of moments; after
// each kill the file must be exactly one of the two lists.
TEST(ListFile, InterruptedSaveLeavesOldOrNewList)
{
    test::TempDir dir;
    const std::string file = dir.file("MuList.txt");
    std::vector<ClipEntry> oldRows, newRows;
    // 2000 rows make the file large, so that a kill has a real chance to land inside a write.
    for (int i = 0; i < 2000; ++i) {
        oldRows.push_back({"0", "old" + std::to_string(i) + ".mp3", "", "/m/old.mp3", 0});
        newRows.push_back({"0", "new" + std::to_string(i) + ".mp3", "F1", "/m/new.mp3", 112});
    }
    const std::string oldBytes = cliplist::formatListFile(oldRows);
    const std::string newBytes = cliplist::formatListFile(newRows);

    for (int delayUs = 0; delayUs <= 20000; delayUs += 400) {
        // Each of the 51 rounds, from 0 to 20000 in steps of 400, starts again from the old list.
        ASSERT_TRUE(platform::writeFileAtomic(file, oldBytes));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not leave this loop, or it would go on running the test program as a
        // second copy. Being killed, it also runs no destructors, so its copy of dir does not
        // remove the shared folder.
        if (child == 0) {
            cliplist::ClipList list(file);
            list.replaceRows(newRows);
            for (;;)
                list.SaveClipList();
        }
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been reaped by now, so it cannot be writing while the file is read.
        const auto bytes = platform::readWholeFile(file);
        ASSERT_TRUE(bytes) << "list file gone after a kill at " << delayUs << " us";
        EXPECT_TRUE(*bytes == oldBytes || *bytes == newBytes) << "torn list after a kill at " << delayUs << " us";
    }
}

} // namespace
