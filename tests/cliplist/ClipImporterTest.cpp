/*
 * Writes clip files into a temporary folder, brings them in through ClipImporter by drop, by
 * folder or by path list, and checks the rows, the copies in the music folder, the toasts and the
 * saved list file. A table of cases drives one parameterised test, whose fixture ties list, toasts
 * and importer to one storage layout; a second suite reuses that fixture for single cases. The
 * reload tests build their own objects instead, so that a new ClipList on the same file can stand
 * for a restart. The naming functions are checked on their own, with no files set up.
 */
#include "Fakes.h"
#include "cliplist/ClipCommands.h"
#include "cliplist/ClipImporter.h"
#include "cliplist/ClipList.h"
#include "cliplist/ListFile.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "storage/StorageLayout.h"
#include "support/TempDir.h"
#include "tarno/BuildSettings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

using namespace tarno;
namespace fs = std::filesystem;

namespace {

// One action on the importer. The steps of a case run in order on the same importer and list, so a
// later step meets the rows that the earlier ones left.
struct Step {
    bool drop;                      // true: drop these paths; false: import the folder paths[0]
    // A drop passes the whole vector in one call; an import uses paths[0] alone, so it needs at
    // least one entry.
    std::vector<std::string> paths; // relative to the test folder
};

// The defaults of the last two members let a case end after its rows: it then expects no toast and
// compares no copied content.
struct AddCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // relative path, content ("/" at the end: a folder)
    std::vector<Step> steps;
    // In list order and compared as a whole, so an extra, missing or misplaced row fails the case.
    std::vector<std::string> rows;                          // clip names listed afterwards
    int dropToasts = 0;                                     // "please add MP3 files" toasts
    std::vector<std::pair<std::string, std::string>> copies = {}; // music folder file, content
};

// The folders s, t, u and so on are sources outside the music folder. NumberedNamesGoOn drops
// three a.mp3 with the contents 1, 2 and 3, which become a.mp3, a (2).mp3 and a (3).mp3. The
// repeated t/a.mp3 adds no row, nor does the later import of s, because those clips are already
// listed.
std::vector<AddCase> addCases()
{
    // The spelling of an extension counts on a drop: .mp3, .MP3, .Mp3 and .wav give rows while
    // .WAV is refused, though a folder import takes b.WAV. In these cases the toast goes with a
    // drop in which no clip was found; a refused file beside an accepted one is passed over
    // silently.
    return {
        {"DuplicateDrop", {{"s/a.mp3", "A"}}, {{true, {"s/a.mp3"}}, {true, {"s/a.mp3"}}}, {"a.mp3"}},
        // Different clips that would share a name: the second gets its own.
        {"SameNameFromTwoFolders", {{"s/a.mp3", "one"}, {"t/a.mp3", "two"}},
         {{true, {"s/a.mp3"}}, {true, {"t/a.mp3"}}}, {"a.mp3", "a (2).mp3"}, 0, {{"a.mp3", "one"}, {"a (2).mp3", "two"}}},
        // The same bytes from another folder are the same clip.
        {"SameClipFromTwoFolders", {{"s/a.mp3", "same"}, {"t/a.mp3", "same"}},
         {{true, {"s/a.mp3"}}, {false, {"t"}}}, {"a.mp3"}, 0, {{"a.mp3", "same"}}},
        {"NumberedNamesGoOn", {{"s/a.mp3", "1"}, {"t/a.mp3", "2"}, {"u/a.mp3", "3"}, {"v/a", "4"}, {"w/a", "5"}},
         {{true, {"s/a.mp3", "t/a.mp3", "u/a.mp3", "t/a.mp3"}}, {false, {"s"}}}, {"a.mp3", "a (2).mp3", "a (3).mp3"}, 0,
         {{"a (3).mp3", "3"}}},
        {"CaseMakesDifferentClips", {{"s/A.MP3", "up"}, {"s/a.mp3", "low"}},
         {{true, {"s/A.MP3"}}, {true, {"s/a.mp3"}}}, {"A.MP3", "a.mp3"}, 0, {{"A.MP3", "up"}, {"a.mp3", "low"}}},
        {"UpperWavDroppedIsRejected", {{"s/b.WAV", "b"}}, {{true, {"s/b.WAV"}}}, {}, 1},
        {"UpperWavImportedIsTaken", {{"s/b.WAV", "b"}}, {{false, {"s"}}}, {"b.WAV"}},
        {"DropExtensionsExactly", {{"s/x.mP3", ""}, {"s/y.Wav", ""}, {"s/z.Mp3", "z"}, {"s/w.wav", "w"}},
         {{true, {"s/x.mP3", "s/y.Wav", "s/z.Mp3", "s/w.wav"}}}, {"z.Mp3", "w.wav"}},
        {"MixedDropSkipsOthersQuietly", {{"s/c.mp3", "c"}, {"s/notes.txt", "n"}},
         {{true, {"s/c.mp3", "s/notes.txt"}}}, {"c.mp3"}},
        // A dropped folder is imported as "添加文件" imports it; one without
        // clips says so.
        {"FolderOnlyDrop", {{"s/folder/", ""}}, {{true, {"s/folder"}}}, {}, 1},
        {"DroppedFolderIsImported", {{"s/x.wav", "x"}, {"s/y.mp3", "y"}, {"s/z.txt", "z"}}, {{true, {"s"}}},
         {"y.mp3", "x.wav"}},
        {"ImportListsMp3BeforeWav", {{"s/x.wav", "x"}, {"s/y.mp3", "y"}}, {{false, {"s"}}}, {"y.mp3", "x.wav"}},
        {"ImportTakesHiddenFilesButNoFoldersOrSubfolders",
         {{"s/.hidden.mp3", "h"}, {"s/sub/deep.mp3", "d"}, {"s/dir.mp3/", ""}, {"s/t.txt", ""}}, {{false, {"s"}}},
         {".hidden.mp3"}},
        {"ImportSkipsListedClips", {{"s/a.mp3", "a"}}, {{true, {"s/a.mp3"}}, {false, {"s"}}}, {"a.mp3"}},
        {"DroppedFolderWithClipNameAddsNothing", {{"s/fake.mp3/", ""}}, {{true, {"s/fake.mp3"}}}, {}, 1},
        {"PipeInName", {{"s/a|b.mp3", "p"}}, {{true, {"s/a|b.mp3"}}}, {"a｜b.mp3"}, 0, {{"a｜b.mp3", "p"}}},
        {"LineBreaksInName", {{"s/line\nbreak\r.mp3", "n"}}, {{false, {"s"}}}, {"line break .mp3"}, 0,
         {{"line break .mp3", "n"}}},
        {"ControlsInName", {{"s/tab\tesc\x1b[31mdel\x7f.mp3", "c"}}, {{false, {"s"}}}, {"tab esc [31mdel .mp3"}, 0,
         {{"tab esc [31mdel .mp3", "c"}}},
    };
}

// The members are built in the order they are declared and each draws on earlier ones: layout
// takes its paths from dir, list its file from layout, and importer needs list, toasts and layout.
// Keep dir first and importer last.
class AddingClips : public ::testing::TestWithParam<AddCase> {
protected:
    test::TempDir dir;
    // The first path is the documents folder; the music folder comes out below it as
    // Documents/DURO/Music, which the reads by relative path rely on.
    storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
    cliplist::ClipList list{layout.listFile()};
    test::RecordingToasts toasts;
    cliplist::ClipImporter importer{list, toasts, layout};
};

TEST_P(AddingClips, ListsCopiesAndSaves)
{
    const AddCase& c = GetParam();
    for (const auto& [path, content] : c.files) {
        // The slash decides, not the extension: "s/dir.mp3/" makes a folder that is named like a
        // clip.
        if (path.ends_with('/'))
            fs::create_directories(dir.file(path));
        else
            dir.write(path, content);
    }
    for (const Step& step : c.steps) {
        if (step.drop) {
            // All paths of a step go into one call because a drop is judged as a whole:
            // DropExtensionsExactly mixes refused and accepted names and expects no toast.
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
        // A row must point at the copy, not at the source. The name is appended directly, so
        // musicFolder() has to end with a separator.
        EXPECT_EQ(row.path, layout.musicFolder() + row.name);
        EXPECT_EQ(row.hotkey, 0);
        EXPECT_EQ(row.hotkeyText, "");
    }
    EXPECT_EQ(names, c.rows);
    // Counts toasts of any kind, so an unexpected error toast fails the case as well.
    EXPECT_EQ(static_cast<int>(toasts.shown.size()), c.dropToasts);
    for (const auto& [name, content] : c.copies)
        EXPECT_EQ(dir.read("Documents/DURO/Music/" + name), content) << name;

    // Whatever was added, the saved list reads back as the same rows.
    if (!c.rows.empty()) {
        // A second list on the same path knows only what reached the disk. Cases without rows skip
        // this, since a refused drop leaves no list file to read.
        cliplist::ClipList reloaded(layout.listFile());
        reloaded.LoadClipList();
        // Must stop the test on a mismatch: the loop indexes both lists by one count and would run
        // past the end of a shorter one.
        ASSERT_EQ(reloaded.rowCount(), list.rowCount());
        for (int i = 0; i < list.rowCount(); ++i) {
            EXPECT_EQ(reloaded.rows()[i].name, list.rows()[i].name);
            EXPECT_EQ(reloaded.rows()[i].path, list.rows()[i].path);
        }
    }
}

// The returned text becomes part of the test's name, so the case names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AddingClips, ::testing::ValuesIn(addCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own lets TEST_F use the same members without a parameter; GetParam must not be
// called in its tests.
class AddingClipsFailures : public AddingClips {};

TEST_F(AddingClipsFailures, RejectedDropToastAndNewRowsShape)
{
    dir.write("s/b.WAV", "b");
    importer.addDropped({dir.file("s/b.WAV")});
    ASSERT_EQ(toasts.shown.size(), 1u);
    // The toast is compared with all its fields, so a change to its text or its numbers has to be
    // repeated here.
    EXPECT_EQ(toasts.shown[0],
              (test::Toast{"Tarno通知：", "请添加MP3音频文件！ 不是文件夹 是后缀为 [.mp3] [.wav] 的音频文件！",
                           std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1, 0, 0}));
    EXPECT_FALSE(fs::exists(layout.listFile()));

    dir.write("s/c.mp3", "c");
    importer.addDropped({dir.file("s/c.mp3")});
    ASSERT_EQ(list.rowCount(), 1);
    // The first row carries the text "1" although its index in rows() is 0.
    EXPECT_EQ(list.rows()[0], (cliplist::ClipEntry{"1", "c.mp3", "", layout.musicFolder() + "c.mp3", 0}));
}

TEST_F(AddingClipsFailures, MusicFolderThatCannotBeMade)
{
    // A plain file in the place of the DURO folder makes creating DURO/Music fail for root too,
    // which taking away permissions would not do.
    dir.write("Documents/DURO", "a file where the folder should be");
    dir.write("s/a.mp3", "a");
    importer.addDropped({dir.file("s/a.mp3")});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(toasts.shown.empty()); // the path counted as accepted

    // Unlike the drop, the folder import reports the failure. As the drop stayed silent, this is
    // the only toast recorded.
    importer.addFolder(dir.file("s"));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(toasts.shown, (std::vector<test::Toast>{{"Tarno通知：", "目录创建失败！",
                                                       std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1,
                                                       0, 0}}));
}

TEST_F(AddingClipsFailures, ImportOfMissingFolderAddsNothingButSaves)
{
    importer.addFolder(dir.file("nowhere"));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(platform::readWholeFile(layout.listFile()), "");
}

// Takes each name through import, restart, play, second import and delete. The stored name is not
// spelled out; the checks follow row.path to the file behind it, so they hold for whatever
// readable form the importer picks.
TEST(AddingClipsReload, NamesTheListFileCannotCarrySurviveARestart)
{
    // The list file is GB18030 text: a name that is not UTF-8, or holds a
    // character the converter refuses, would come back as "?" marks, and the
    // row would point at no file after a restart.
    struct Case {
        const char* what;
        // Raw bytes as a file system may hold them, so not each of these is valid UTF-8.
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
            // The inner scope ends this list before the next one is made, so only the file carries
            // anything over.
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

        // The source's name no longer matches the stored one, yet a second import must recognise
        // the clip and add no row.
        cliplist::ClipImporter(list, toasts, layout).addFolder(dir.file("s"));
        EXPECT_EQ(list.rowCount(), 1);

        // deleteClip works on the selected row, so the selection is set anew after the import.
        list.setSelection(0);
        cliplist::ClipCommands(list, player, toasts, layout).deleteClip();
        EXPECT_EQ(list.rowCount(), 0);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.file("Documents/DURO/Music")))
            left.push_back(e.path().filename().string());
        // The delete must remove the copy along with the row, and the import may leave nothing
        // else behind: the list file alone remains.
        EXPECT_EQ(left, std::vector<std::string>{"MuList.txt"});
        EXPECT_TRUE(toasts.shown.empty());
    }
}

TEST_F(AddingClipsFailures, ProgressCountsTheClips)
{
    std::vector<std::tuple<std::string, int, int>> steps;
    // The callback holds the local vector by reference, so the importer must not run again once
    // this test body has ended.
    importer.progress = [&](const std::string& name, int n, int m) { steps.emplace_back(name, n, m); };
    dir.write("s/a.mp3", "a");
    dir.write("t/b.wav", "b");
    dir.write("t/c.mp3", "c");
    // The total counts clips, not paths: a.mp3 gives 1, x.txt gives 0 and the folder t gives 2, so
    // 3. A call with an empty name and 0 comes first. Within t the MP3 precedes the WAV, which
    // makes c.mp3 the second clip and b.wav the third.
    importer.addDropped({dir.file("s/a.mp3"), dir.file("s/x.txt"), dir.file("t")});
    EXPECT_EQ(steps, (std::vector<std::tuple<std::string, int, int>>{
                         {"", 0, 3}, {"a.mp3", 1, 3}, {"c.mp3", 2, 3}, {"b.wav", 3, 3}}));
}

TEST(ClipNames, NamesFromAnySystemBecomeReadableAndListable)
{
    // Gives the bytes a name has in the local Chinese encoding, so the cases can mix them with
    // UTF-8 text and stray bytes.
    const std::string gbk = platform::encodeLocal("加油");
    struct Case {
        const char* what;
        std::string name;
        // Each control character becomes one space, with no merging: the DEL and the 0x01 after
        // "c" leave two. A byte that cannot be decoded turns into one U+FFFD and does not spoil
        // the characters after it.
        std::string stored;
    } cases[] = {
        {"UTF-8 stays", "开场白.mp3", "开场白.mp3"},
        {"GBK bytes read as GB18030", gbk + ".mp3", "加油.mp3"},
        {"GBK with ASCII", "01-" + platform::encodeLocal("救命啊") + " (1).wav", "01-救命啊 (1).wav"},
        {"a byte no decoding explains", "x\xff" + gbk + ".mp3", "x\uFFFD加油.mp3"},
        {"C0 controls, DEL", "a\tb\x1b[0mc\x7f\x01.mp3", "a b [0mc  .mp3"},
        {"C1 controls", "a\u0085b\u009bc.mp3", "a b c.mp3"},
        {"the list file's separator", "a|b.mp3", "a｜b.mp3"},
        {"too long: shortened before the extension", std::string(150, 'x') + std::string(40, 'y') + "加油加油.mp3",
         std::string(150, 'x') + std::string(40, 'y') + "加油.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cliplist::storedFileName(c.name), c.stored);
        // The limit counts bytes, not characters. The long name has 150 + 40 + 12 + 4 = 206, as
        // each Chinese character takes three in UTF-8; the expected one has 200, shortened by two
        // whole characters with the extension kept.
        EXPECT_LE(cliplist::storedFileName(c.name).size(), cliplist::MaxStoredNameBytes);
    }
    EXPECT_EQ(cliplist::numberedFileName("名字.mp3", 2), "名字 (2).mp3");
    EXPECT_EQ(cliplist::numberedFileName("名字", 3), "名字 (3)");
    // A leading dot starts no extension, so the number goes to the end, as for a name without one.
    EXPECT_EQ(cliplist::numberedFileName(".mp3", 2), ".mp3 (2)");
    // Unlike storedFileName, readableText keeps the ASCII pipe; it decodes the bytes and replaces
    // the tab in the same way.
    EXPECT_EQ(cliplist::readableText("a|\tb" + gbk), "a| b加油");
}

// The same pack must give the same nine clips by each way: six GBK names, one with control
// characters and two that both read as 笑声.wav.
TEST(AddingClipsReload, GbkNamedClipsImportWholeByEveryWay)
{
    // As a voice pack from a Chinese Windows arrives after `unzip` or a copy
    // from a stick: GBK bytes in the file names.
    const std::vector<std::string> names{"加油", "开场", "哈哈", "来了", "快跑", "救命"};
    enum class Way { Import, Drop, Add };
    for (Way way : {Way::Import, Way::Drop, Way::Add}) {
        SCOPED_TRACE(static_cast<int>(way));
        test::TempDir dir;
        storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
        test::RecordingToasts toasts;
        test::RecordingPlayer player;
        std::vector<std::string> expected;
        for (const std::string& n : names) {
            dir.write("pack/" + platform::encodeLocal(n) + ".mp3", "clip " + n);
            expected.push_back(n + ".mp3");
        }
        dir.write("pack/tab\tesc\x1b.mp3", "clip tab");
        expected.push_back("tab esc .mp3");
        // The same name once in UTF-8 bytes, once in GBK bytes: two files, two clips.
        dir.write("pack/笑声.wav", "laugh one");
        // The two names differ on disk but decode to the same text, so one of the clips has to
        // take a number.
        dir.write("pack/" + platform::encodeLocal("笑声") + ".wav", "laugh two");
        {
            cliplist::ClipList list(layout.listFile());
            cliplist::ClipImporter importer(list, toasts, layout);
            std::vector<std::string> lines;
            if (way == Way::Import)
                importer.addFolder(dir.file("pack"));
            else if (way == Way::Drop)
                importer.addDropped({dir.file("pack")});
            else
                EXPECT_TRUE(importer.addPaths({dir.file("pack")}, [&](const std::string& l) { lines.push_back(l); })
                                .everyPathGaveAClip);
            if (way == Way::Add) {
                // One line for each clip: 6 + 1 + 2 = 9, although only one path was given.
                EXPECT_EQ(lines.size(), 9u);
                // rfind from position 0 can match at the start only, so this tests for a prefix.
                for (const std::string& l : lines)
                    EXPECT_EQ(l.rfind("added ", 0), 0u) << l;
            }
        }
        cliplist::ClipList list(layout.listFile()); // the next start
        list.LoadClipList();
        std::vector<std::string> listed, wavs;
        for (const auto& row : list.rows()) {
            (row.name.ends_with(".wav") ? wavs : listed).push_back(row.name);
            EXPECT_EQ(row.path, layout.musicFolder() + row.name);
        }
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        // The sorted vectors no longer show the row order, so the rule is checked on the list
        // itself, by its last row.
        EXPECT_EQ(list.rows().back().name.substr(list.rows().back().name.size() - 4), ".wav") << "MP3s first";
        std::sort(wavs.begin(), wavs.end());
        EXPECT_EQ(wavs, (std::vector<std::string>{"笑声 (2).wav", "笑声.wav"}));
        std::vector<std::string> contents;
        // Which of the two files gets the number is left open, so the contents are sorted and
        // compared as a pair, not name by name.
        for (const char* n : {"笑声.wav", "笑声 (2).wav"})
            contents.push_back(dir.read("Documents/DURO/Music/" + std::string(n)));
        std::sort(contents.begin(), contents.end());
        EXPECT_EQ(contents, (std::vector<std::string>{"laugh one", "laugh two"}));
        // The clip's place among the rows is not fixed here, so it is looked up by its path.
        list.setSelection(list.findPath(layout.musicFolder() + "加油.mp3"));
        list.PlaySelectedClip(player);
        EXPECT_EQ(player.calls, std::vector<std::string>{"play " + layout.musicFolder() + "加油.mp3"});
        EXPECT_TRUE(toasts.shown.empty());

        // Again: every clip is already there.
        cliplist::ClipImporter(list, toasts, layout).addFolder(dir.file("pack"));
        // Holds for the 笑声 pair as well, where one of the two clips has to be recognised in its
        // numbered copy.
        EXPECT_EQ(list.rowCount(), 9);
    }
}

TEST(AddingClipsReload, UnreadableSourcesAreNamedAndNothingEmptyIsListed)
{
    test::TempDir dir;
    storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
    test::RecordingToasts toasts;
    cliplist::ClipList list(layout.listFile());
    dir.write("s/good.mp3", "good");
    dir.write("s/empty.mp3", "");
    // The link's target is never created: the folder lists gone.mp3, but it cannot be opened.
    fs::create_symlink(dir.file("s/nowhere.mp3"), dir.file("s/gone.mp3"));
    ASSERT_EQ(::mkfifo(dir.file("s/pipe.wav").c_str(), 0600), 0); // would block a read
    dir.write("s/locked.mp3", "locked");
    fs::permissions(dir.file("s/locked.mp3"), fs::perms::none);
    // Tries the read itself to settle what to expect: where it succeeds, locked.mp3 counts as a
    // readable clip and must be listed.
    const bool rootReads = static_cast<bool>(std::ifstream(dir.file("s/locked.mp3"))); // root reads anyway

    cliplist::ClipImporter importer(list, toasts, layout);
    std::vector<std::string> lines;
    // empty.mp3 is met twice, inside the folder and as a path of its own. The second meeting gives
    // the last line and is the path without a clip that makes everyPathGaveAClip false.
    const auto result = importer.addPaths({dir.file("s"), dir.file("s/empty.mp3")}, [&](const std::string& l) { lines.push_back(l); });
    std::vector<std::string> rows;
    for (const auto& r : list.rows())
        rows.push_back(r.name);
    const std::vector<std::string> readable =
        rootReads ? std::vector<std::string>{"good.mp3", "locked.mp3"} : std::vector<std::string>{"good.mp3"};
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, readable);
    ASSERT_EQ(toasts.shown.size(), 1u) << "one toast names them all; the import went on";
    for (const char* name : {"empty.mp3", "gone.mp3", "pipe.wav"})
        EXPECT_NE(toasts.shown[0].body.find(name), std::string::npos) << name << " in " << toasts.shown[0].body;
    EXPECT_EQ(toasts.shown[0].body.rfind("无法读取", 0), 0u);
    EXPECT_FALSE(result.everyPathGaveAClip);
    EXPECT_EQ(lines.back(), "skipped " + dir.file("s/empty.mp3") + ": cannot be read");
    // Looks at each file in the folder, so a failed copy may not stay behind as an empty file. The
    // list file is included and has content, since good.mp3 is listed.
    for (const auto& e : fs::directory_iterator(dir.file("Documents/DURO/Music")))
        EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
}

} // namespace
