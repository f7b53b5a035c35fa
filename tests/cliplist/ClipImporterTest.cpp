/*
 * Feeds dropped paths and imported folders to the importer and checks what ends up in the list, in
 * the music folder and in the saved list file. For each case of a table the test creates source
 * files, runs the steps in order and compares rows, toast count and copies, then loads the saved
 * file into a second list. Separate tests cover failures, names the list file cannot hold, and
 * progress reports.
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
namespace fs = std::filesystem;

namespace {

struct Step {
    bool drop;                      // true: drop these paths; false: import the folder paths[0]
    std::vector<std::string> paths; // relative to the test folder
};

// copies names just the files whose content matters for the case; when it is empty, no content is
// checked. dropToasts is the exact number, so 0 demands silence.
struct AddCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // relative path, content ("/" at the end: a folder)
    std::vector<Step> steps;
    std::vector<std::string> rows;                          // clip names listed afterwards
    int dropToasts = 0;                                     // "please add MP3 files" toasts
    std::vector<std::pair<std::string, std::string>> copies = {}; // music folder file, content
};

// A drop takes a path by its extension as spelled: .mp3, .MP3, .Mp3 and .wav pass, while .mP3,
// .Wav and .WAV do not; a folder import also takes .WAV. The toast appears when a drop holds no
// path that passes, so c.mp3 with notes.txt stays quiet, and so does a folder called fake.mp3,
// though it adds no row.
std::vector<AddCase> addCases()
{
    // A name already listed is skipped, not replaced, so the copy of a.mp3 keeps "one". Names
    // differing in case are separate clips, which needs a file system that tells them apart. A
    // pipe separates fields in the list file and a line break ends a row, so the importer changes
    // | to the full-width ｜ and each break to a space, in both the row and the copied file.
    return {
        {"DuplicateDrop", {{"s/a.mp3", "A"}}, {{true, {"s/a.mp3"}}, {true, {"s/a.mp3"}}}, {"a.mp3"}},
        {"SameNameFromTwoFolders", {{"s/a.mp3", "one"}, {"t/a.mp3", "two"}},
         {{true, {"s/a.mp3"}}, {true, {"t/a.mp3"}}}, {"a.mp3"}, 0, {{"a.mp3", "one"}}},
        {"CaseMakesDifferentClips", {{"s/A.MP3", "up"}, {"s/a.mp3", "low"}},
         {{true, {"s/A.MP3"}}, {true, {"s/a.mp3"}}}, {"A.MP3", "a.mp3"}, 0, {{"A.MP3", "up"}, {"a.mp3", "low"}}},
        {"UpperWavDroppedIsRejected", {{"s/b.WAV", "b"}}, {{true, {"s/b.WAV"}}}, {}, 1},
        {"UpperWavImportedIsTaken", {{"s/b.WAV", "b"}}, {{false, {"s"}}}, {"b.WAV"}},
        {"DropExtensionsExactly", {{"s/x.mP3", ""}, {"s/y.Wav", ""}, {"s/z.Mp3", "z"}, {"s/w.wav", "w"}},
         {{true, {"s/x.mP3", "s/y.Wav", "s/z.Mp3", "s/w.wav"}}}, {"z.Mp3", "w.wav"}},
        {"MixedDropSkipsOthersQuietly", {{"s/c.mp3", "c"}, {"s/notes.txt", "n"}},
         {{true, {"s/c.mp3", "s/notes.txt"}}}, {"c.mp3"}},
        {"FolderOnlyDrop", {{"s/folder/", ""}}, {{true, {"s/folder"}}}, {}, 1},
        {"ImportListsMp3BeforeWav", {{"s/x.wav", "x"}, {"s/y.mp3", "y"}}, {{false, {"s"}}}, {"y.mp3", "x.wav"}},
        {"ImportTakesHiddenFilesButNoFoldersOrSubfolders",
         {{"s/.hidden.mp3", "h"}, {"s/sub/deep.mp3", "d"}, {"s/dir.mp3/", ""}, {"s/t.txt", ""}}, {{false, {"s"}}},
         {".hidden.mp3"}},
        {"ImportSkipsListedClips", {{"s/a.mp3", "a"}}, {{true, {"s/a.mp3"}}, {false, {"s"}}}, {"a.mp3"}},
        {"DroppedFolderWithClipNameAddsNothing", {{"s/fake.mp3/", ""}}, {{true, {"s/fake.mp3"}}}, {}},
        {"PipeInName", {{"s/a|b.mp3", "p"}}, {{true, {"s/a|b.mp3"}}}, {"a｜b.mp3"}, 0, {{"a｜b.mp3", "p"}}},
        {"LineBreaksInName", {{"s/line\nbreak\r.mp3", "n"}}, {{false, {"s"}}}, {"line break .mp3"}, 0,
         {{"line break .mp3", "n"}}},
    };
}

class AddingClips : public ::testing::TestWithParam<AddCase> {
protected:
    test::TempDir dir;
    storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
    cliplist::ClipList list{layout.listFile()};
    test::RecordingToasts toasts;
    cliplist::ClipImporter importer{list, toasts, layout};
};

TEST_P(AddingClips, ListsCopiesAndSaves)
{
    const AddCase& c = GetParam();
    for (const auto& [path, content] : c.files) {
        if (path.ends_with('/'))
            fs::create_directories(dir.file(path));
        else
            dir.write(path, content);
    }
    for (const Step& step : c.steps) {
        if (step.drop) {
            std::vector<std::string> paths;
            for (const auto& p : step.paths)
                paths.push_back(dir.file(p));
            importer.addDropped(paths);
        } else {
            importer.addFolder(dir.file(step.paths[0]));
        }
    }

    std::vector<std::string> names;
    for (const auto& row : list.rows()) {
        names.push_back(row.name);
        EXPECT_EQ(row.path, layout.musicFolder() + row.name);
        EXPECT_EQ(row.hotkey, 0);
        EXPECT_EQ(row.hotkeyText, "");
    }
    EXPECT_EQ(names, c.rows);
    EXPECT_EQ(static_cast<int>(toasts.shown.size()), c.dropToasts);
    for (const auto& [name, content] : c.copies)
        EXPECT_EQ(dir.read("Documents/DURO/Music/" + name), content) << name;

    // Whatever was added, the saved list reads back as the same rows.
    if (!c.rows.empty()) {
        cliplist::ClipList reloaded(layout.listFile());
        reloaded.LoadClipList();
        ASSERT_EQ(reloaded.rowCount(), list.rowCount());
        // Numbers are not compared: loading counts from 0, whereas the importer starts at 1.
        for (int i = 0; i < list.rowCount(); ++i) {
            EXPECT_EQ(reloaded.rows()[i].name, list.rows()[i].name);
            EXPECT_EQ(reloaded.rows()[i].path, list.rows()[i].path);
        }
    }
}

// googletest accepts only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, AddingClips, ::testing::ValuesIn(addCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Borrows the fixture's members for TEST_F tests. These run without a parameter, so GetParam()
// must not be called in them.
class AddingClipsFailures : public AddingClips {};

// A drop with nothing usable writes no list file. The next drop then shows the shape of a new row:
// number "1" in an empty list, no hotkey text and code 0.
TEST_F(AddingClipsFailures, RejectedDropToastAndNewRowsShape)
{
    dir.write("s/b.WAV", "b");
    importer.addDropped({dir.file("s/b.WAV")});
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_EQ(toasts.shown[0],
              (test::Toast{"Tarno通知：", "请添加MP3音频文件！ 不是文件夹 是后缀为 [.mp3] [.wav] 的音频文件！",
                           std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1, 0, 0}));
    EXPECT_FALSE(fs::exists(layout.listFile()));

    dir.write("s/c.mp3", "c");
    importer.addDropped({dir.file("s/c.mp3")});
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.rows()[0], (cliplist::ClipEntry{"1", "c.mp3", "", layout.musicFolder() + "c.mp3", 0}));
}

TEST_F(AddingClipsFailures, MusicFolderThatCannotBeMade)
{
    dir.write("Documents/DURO", "a file where the folder should be");
    dir.write("s/a.mp3", "a");
    importer.addDropped({dir.file("s/a.mp3")});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(toasts.shown.empty()); // the path counted as accepted

    importer.addFolder(dir.file("s"));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(toasts.shown, (std::vector<test::Toast>{{"Tarno通知：", "目录创建失败！",
                                                       std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1,
                                                       0, 0}}));
}

// The empty string matters: a list file that was never written would give no value and fail the
// comparison.
TEST_F(AddingClipsFailures, ImportOfMissingFolderAddsNothingButSaves)
{
    importer.addFolder(dir.file("nowhere"));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(platform::readWholeFile(layout.listFile()), "");
}

// Follows each name through import, restart, play, second import and deletion. The stored name may
// differ from the source name, so the checks go by the row's own path.
TEST(AddingClipsReload, NamesTheListFileCannotCarrySurviveARestart)
{
    // The list file is GB18030 text: a name that is not UTF-8, or holds a
    // character the converter refuses, would come back as "?" marks, and the
    // row would point at no file after a restart.
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {
        {"Latin-1 bytes", "caf\xE9 \xC0 la carte.mp3"},
        {"a cut sequence", "x\xE4\xB8y.wav"},
        {"private-use characters", "\uE78D\uE796\uE816\uE81E\uE82B\uE831\uE83B\uE843\uE854\uE864 \u4E2D.mp3"},
        {"both, with a pipe", "\uE855|\xFF.MP3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
        test::RecordingToasts toasts;
        test::RecordingPlayer player;
        dir.write("s/" + c.name, "the clip");
        {
            // The inner scope destroys this list before the next one loads, so the row can only
            // come from the file.
            cliplist::ClipList list(layout.listFile());
            cliplist::ClipImporter(list, toasts, layout).addFolder(dir.file("s"));
            ASSERT_EQ(list.rowCount(), 1);
        }

        cliplist::ClipList list(layout.listFile()); // the next start
        list.LoadClipList();
        ASSERT_EQ(list.rowCount(), 1);
        const cliplist::ClipEntry row = list.rows()[0];
        EXPECT_EQ(row.path, layout.musicFolder() + row.name);
        list.setSelection(0);
        list.PlaySelectedClip(player);
        EXPECT_EQ(player.calls.back(), "play " + row.path);
        EXPECT_EQ(platform::readWholeFile(row.path), "the clip");

        // The same source must be turned into the same listed name again, or the clip would be
        // added twice.
        cliplist::ClipImporter(list, toasts, layout).addFolder(dir.file("s"));
        EXPECT_EQ(list.rowCount(), 1);

        list.setSelection(0);
        cliplist::ClipCommands(list, player, toasts, layout).deleteClip();
        EXPECT_EQ(list.rowCount(), 0);
        // Deletion has to find the copy under its changed name; only the list file may remain.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.file("Documents/DURO/Music")))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"MuList.txt"});
        EXPECT_TRUE(toasts.shown.empty());
    }
}

// One report comes before the first path and one after each, including x.txt, which is not a clip.
TEST_F(AddingClipsFailures, DropProgressCountsEveryPath)
{
    std::vector<std::pair<int, int>> steps;
    importer.progress = [&](int done, int total) { steps.emplace_back(done, total); };
    dir.write("s/a.mp3", "a");
    importer.addDropped({dir.file("s/a.mp3"), dir.file("s/x.txt")});
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
}

} // namespace
