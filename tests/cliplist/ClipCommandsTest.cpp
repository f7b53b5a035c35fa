/*
 * Runs moving, deleting, clearing and playing clips against real files in a temporary folder, with
 * a recording player and recording toasts in place of sound and pop-ups. The fixture binds the
 * list to the layout's list file and hands list, player, toasts and layout to the commands, so
 * they share one state. SetUp puts three clips on disk, in the list and in the saved file; a test
 * then selects a row, runs a command and compares rows, selection, recorded calls and the disk.
 */
#include "Fakes.h"
#include "cliplist/ClipCommands.h"
#include "cliplist/ClipImporter.h"
#include "cliplist/ClipList.h"
#include "cliplist/ListFile.h"
#include "platform/FileSystem.h"
#include "storage/StorageLayout.h"
#include "support/TempDir.h"
#include "tarno/BuildSettings.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace tarno;
using cliplist::ClipEntry;
namespace fs = std::filesystem;

namespace {

// A documents folder with a music folder holding the clips a.mp3, b.mp3 and
// c.wav, listed in that order.
class ClipCommandsTest : public ::testing::Test {
protected:
    // Declaration order matters: layout takes its paths from dir, list its file from layout, and
    // commands the four objects above it, so each must be constructed before the next uses it.
    test::TempDir dir;
    storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
    cliplist::ClipList list{layout.listFile()};
    test::RecordingPlayer player;
    test::RecordingToasts toasts;
    cliplist::ClipCommands commands{list, player, toasts, layout};

    void SetUp() override
    {
        for (const char* name : {"a.mp3", "b.mp3", "c.wav"}) {
            dir.write(std::string("Documents/DURO/Music/") + name, name);
            list.appendRow({std::to_string(list.rowCount()), name, "", layout.musicFolder() + name, 0});
        }
        ASSERT_TRUE(list.SaveClipList());
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& r : list.rows())
            out.push_back(r.name);
        return out;
    }
    std::string savedFile() const { return platform::readWholeFile(layout.listFile()).value_or("<none>"); }

    // Builds the toast expected when a command fails; only the body differs between deleting and
    // clearing. The comparison covers all ten fields, so a change to the duration 3 or to a flag
    // breaks these tests too.
    test::Toast failure(const char* body) const
    {
        return {"Tarno", body, std::string("Tarno ") + build::SiteAddress, 3, "", 0, 3, 1, 0, 0};
    }
};

// Row numbers belong to the position, not to the clip: after b.mp3 moves up to row 0, that row
// still reads "0". The selection goes with the moved clip.
TEST_F(ClipCommandsTest, MovesExchangeClipsButKeepNumbersAndAlwaysSave)
{
    list.setSelection(1);
    list.moveUp();
    EXPECT_EQ(names(), (std::vector<std::string>{"b.mp3", "a.mp3", "c.wav"}));
    EXPECT_EQ(list.cell(0, cliplist::Column::Number), "0");
    EXPECT_EQ(list.selection(), 0);

    // At the edges nothing moves, but the list is still written out.
    fs::remove(layout.listFile());
    list.moveUp();
    EXPECT_EQ(names(), (std::vector<std::string>{"b.mp3", "a.mp3", "c.wav"}));
    EXPECT_TRUE(fs::exists(layout.listFile()));

    list.setSelection(2);
    fs::remove(layout.listFile());
    list.moveDown();
    EXPECT_EQ(list.selection(), 2);
    EXPECT_TRUE(fs::exists(layout.listFile()));

    // Now a.mp3 is in row 1, so this move gives b, c, a and selection 2.
    list.setSelection(1);
    list.moveDown();
    EXPECT_EQ(names(), (std::vector<std::string>{"b.mp3", "c.wav", "a.mp3"}));
    EXPECT_EQ(list.selection(), 2);
    EXPECT_EQ(savedFile(), cliplist::formatListFile(list.rows()));
}

TEST_F(ClipCommandsTest, DeleteRemovesFileAndRowAndSaves)
{
    list.setSelection(1);
    commands.deleteClip();
    EXPECT_EQ(player.calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(names(), (std::vector<std::string>{"a.mp3", "c.wav"}));
    EXPECT_FALSE(fs::exists(layout.musicFolder() + "b.mp3"));
    EXPECT_EQ(savedFile(), cliplist::formatListFile(list.rows()));
    EXPECT_TRUE(toasts.shown.empty());
}

// A missing file counts as already deleted: the row goes and no failure toast appears.
TEST_F(ClipCommandsTest, DeleteOfRowWhoseFileIsGoneRemovesRowQuietly)
{
    fs::remove(layout.musicFolder() + "a.mp3");
    list.setSelection(0);
    commands.deleteClip();
    EXPECT_EQ(names(), (std::vector<std::string>{"b.mp3", "c.wav"}));
    EXPECT_TRUE(toasts.shown.empty());
}

// A row whose path leads outside the music folder merely leaves the list; the file it names stays.
TEST_F(ClipCommandsTest, DeleteNeverRemovesFilesOutsideTheMusicFolder)
{
    dir.write("precious.doc", "keep me");
    list.setCell(0, cliplist::Column::Path, dir.file("precious.doc"));
    list.setCell(1, cliplist::Column::Path, layout.musicFolder() + "../../precious.doc");
    // Row 1 goes first, so that row 0 keeps its index for the second deletion.
    list.setSelection(1);
    commands.deleteClip();
    list.setSelection(0);
    commands.deleteClip();
    EXPECT_EQ(names(), std::vector<std::string>{"c.wav"});
    EXPECT_EQ(dir.read("precious.doc"), "keep me");
}

TEST_F(ClipCommandsTest, DeleteFailureKeepsRowAndTellsUser)
{
    // A folder where the clip should be cannot be deleted as a file.
    fs::remove(layout.musicFolder() + "a.mp3");
    fs::create_directory(layout.musicFolder() + "a.mp3");
    list.setSelection(0);
    commands.deleteClip();
    EXPECT_EQ(names(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.wav"}));
    EXPECT_EQ(toasts.shown, std::vector<test::Toast>{failure("删除失败！管理员身份运行试试？")});
}

TEST_F(ClipCommandsTest, DeleteWithoutSelectionOnlyStops)
{
    commands.deleteClip();
    EXPECT_EQ(list.rowCount(), 3);
}

// The nested file shows that subfolders are emptied too. The list file lives in the music folder,
// so finding that folder empty also proves that clearing did not save the list.
TEST_F(ClipCommandsTest, ClearDeletesMusicFolderAndEmptiesListWithoutSaving)
{
    dir.write("Documents/DURO/Music/sub/deep.mp3", "x");
    list.setSelection(2);
    commands.clearList();
    EXPECT_EQ(player.calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.selection(), -1);
    EXPECT_TRUE(fs::is_directory(layout.musicFolder()));
    EXPECT_TRUE(fs::is_empty(layout.musicFolder()));
    EXPECT_TRUE(toasts.shown.empty());
}

TEST_F(ClipCommandsTest, ClearWithoutMusicFolderCreatesItQuietly)
{
    fs::remove_all(layout.programFolder());
    commands.clearList();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(fs::is_directory(layout.musicFolder()));
    EXPECT_TRUE(toasts.shown.empty());
}

// One link leads to a folder, the other to a file. The links themselves may go, but what they
// point at must keep its content.
TEST_F(ClipCommandsTest, ClearNeverFollowsLinksOutOfTheMusicFolder)
{
    dir.write("outside/keep.mp3", "keep");
    fs::create_directory_symlink(dir.file("outside"), layout.musicFolder() + "linked");
    fs::create_symlink(dir.file("outside/keep.mp3"), layout.musicFolder() + "file-link.mp3");
    commands.clearList();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(dir.read("outside/keep.mp3"), "keep");
}

// Clearing is refused when the music folder is a link or its parent is one, since in both cases
// deletion would reach the files under elsewhere.
TEST_F(ClipCommandsTest, ClearRefusesWhenMusicFolderIsALink)
{
    for (const char* linked : {"Documents/DURO/Music", "Documents/DURO"}) {
        SCOPED_TRACE(linked);
        // remove_all takes away a link itself without entering it, so the second round starts
        // fresh while the files under elsewhere remain.
        fs::remove_all(layout.programFolder());
        dir.write("elsewhere/DURO/Music/keep.mp3", "keep");
        dir.write("elsewhere/Music/keep.mp3", "keep");
        if (std::string(linked) == "Documents/DURO/Music") {
            fs::create_directories(layout.programFolder());
            fs::create_directory_symlink(dir.file("elsewhere/Music"), dir.file(linked));
        } else {
            fs::create_directory_symlink(dir.file("elsewhere/DURO"), dir.file(linked));
        }
        toasts.shown.clear();
        commands.clearList();
        EXPECT_EQ(list.rowCount(), 3);
        EXPECT_EQ(toasts.shown, std::vector<test::Toast>{failure("清空失败！管理员身份运行试试？")});
        EXPECT_TRUE(fs::exists(dir.file("elsewhere/Music/keep.mp3")));
        EXPECT_TRUE(fs::exists(dir.file("elsewhere/DURO/Music/keep.mp3")));
    }
}

// Loading numbers rows from 0, while the importer gives a new row the count including itself: with
// three rows loaded the next one is "4", so "3" is skipped.
TEST_F(ClipCommandsTest, NumbersAfterLoadingThreeAndAddingOne)
{
    cliplist::ClipList loaded(layout.listFile());
    loaded.LoadClipList();
    cliplist::ClipImporter importer(loaded, toasts, layout);
    dir.write("src/d.mp3", "d");
    importer.addDropped({dir.file("src/d.mp3")});
    std::vector<std::string> numbers;
    for (const auto& r : loaded.rows())
        numbers.push_back(r.number);
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2", "4"}));
}

TEST_F(ClipCommandsTest, PlaySelectedClipSetsNowPlayingAndPlaysItsFile)
{
    list.PlaySelectedClip(player);
    EXPECT_TRUE(player.calls.empty());
    list.setSelection(1);
    list.PlaySelectedClip(player);
    EXPECT_EQ(list.nowPlayingText(), "b.mp3");
    EXPECT_EQ(player.calls, std::vector<std::string>{"play " + layout.musicFolder() + "b.mp3"});
}

} // namespace
