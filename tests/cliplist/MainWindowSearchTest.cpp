#include "WindowFixture.h"
#include "app/RemoteCommands.h"
#include "cliplist/ListFile.h"
#include "overlays/ScreenListItems.h"
#include "platform/FileSystem.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <functional>

using namespace tarno;
using cliplist::ClipEntry;
using Names = std::vector<std::string>;

namespace {

// Five clips in the music folder; 你好 and 重庆火锅 have hotkeys.
class MainWindowSearchTest : public test::WindowFixture {
protected:
    const Names clipNames{"你好.mp3", "开场2.mp3", "再见.mp3", "LOL开场白.mp3", "重庆火锅.wav"};

    void SetUp() override
    {
        std::vector<ClipEntry> rows;
        for (const std::string& name : clipNames) {
            dir.write("Documents/DURO/Music/" + name, name);
            const bool hotkeyed = name == "你好.mp3" || name == "重庆火锅.wav";
            rows.push_back({std::to_string(rows.size()), name, hotkeyed ? "F" + std::to_string(rows.size() + 1) : "",
                            layout.musicFolder() + name, hotkeyed ? 67 + static_cast<int>(rows.size()) : 0});
        }
        dir.write("Documents/DURO/Music/MuList.txt", cliplist::formatListFile(rows));
        open();
    }

    QTreeView* view() const { return control<QTreeView>("list"); }
    void type(const char* typed) { window->searchField()->setText(QString::fromUtf8(typed)); }
    // A column of the table as shown.
    Names shown(int column = 1) const
    {
        Names cells;
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            cells.push_back(view()->model()->index(r, column).data().toString().toStdString());
        return cells;
    }
    Names listed() const
    {
        Names names;
        for (const ClipEntry& row : window->clipList().rows())
            names.push_back(row.name);
        return names;
    }
    // Selects a row of the table as a click would.
    void pick(int viewRow)
    {
        view()->selectionModel()->setCurrentIndex(view()->model()->index(viewRow, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    std::string selectedName() const
    {
        const ClipEntry* row = window->clipList().row(window->clipList().selection());
        return row ? row->name : "";
    }
    Names selectedInView() const
    {
        Names names;
        for (const QModelIndex& i : view()->selectionModel()->selectedRows(1))
            names.push_back(i.data().toString().toStdString());
        return names;
    }
    void menu(const char* item) { window->listMenu()->findChild<QAction*>(QString::fromUtf8(item))->trigger(); }
    std::string listFileBytes() const { return platform::readWholeFile(layout.listFile()).value_or(""); }
};

TEST_F(MainWindowSearchTest, FieldSitsBelowTheAudioPanel)
{
    QLineEdit* field = window->searchField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field, control<QLineEdit>("搜索框"));
    EXPECT_EQ(field->parentWidget(), window.get());
    EXPECT_EQ(field->geometry(), QRect(8, 688, 540, 26));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("搜索（拼音、首字母）"));
    // Clear of the list and of the bottom panel, inside the window.
    EXPECT_FALSE(field->geometry().intersects(control("list")->geometry()));
    EXPECT_FALSE(field->geometry().intersects(control("外形框2")->geometry()));
    EXPECT_TRUE(window->rect().contains(field->geometry()));
}

TEST_F(MainWindowSearchTest, TableShowsTheClipsFoundAsTyped)
{
    struct Case {
        const char* typed;
        Names names;
        Names numbers; // column 0 keeps the stored row numbers
    };
    const Case cases[] = {
        {"", clipNames, {"0", "1", "2", "3", "4"}},
        {"nh", {"你好.mp3"}, {"0"}},
        {"NiHao", {"你好.mp3"}, {"0"}},
        {"kc", {"开场2.mp3", "LOL开场白.mp3"}, {"1", "3"}},
        {"kc2", {"开场2.mp3"}, {"1"}},
        {"lol开", {"LOL开场白.mp3"}, {"3"}},
        {"开场", {"开场2.mp3", "LOL开场白.mp3"}, {"1", "3"}},
        {"cqhg", {"重庆火锅.wav"}, {"4"}},
        {"zq", {}, {}}, // 重 reads "chong" in 重庆
        {"MP3", {"你好.mp3", "开场2.mp3", "再见.mp3", "LOL开场白.mp3"}, {"0", "1", "2", "3"}},
        {"xyz", {}, {}},
        {"  ", clipNames, {"0", "1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(shown(), c.names);
        EXPECT_EQ(shown(0), c.numbers);
    }
}

TEST_F(MainWindowSearchTest, NothingStoredChangesWhileFiltering)
{
    const std::string bytes = listFileBytes();
    const std::vector<ClipEntry> rows = window->clipList().rows();
    app::RemoteTarget remote;
    remote.rows = [this]() -> const std::vector<ClipEntry>& { return window->clipList().rows(); };
    std::vector<std::string> played;
    remote.play = [&](const ClipEntry& row) -> std::string {
        played.push_back(row.name);
        return {};
    };
    const auto screenList = overlays::screenListItems(rows);

    for (const char* typed : {"kc", "cq", "xyz", "你", ""}) {
        SCOPED_TRACE(typed);
        type(typed);
        EXPECT_EQ(window->clipList().rows(), rows); // numbers, names, hotkeys, order
        EXPECT_EQ(listFileBytes(), bytes);
        EXPECT_EQ(window->clipList().findValue(71), 4); // the hotkey of 重庆火锅
        EXPECT_EQ(overlays::screenListItems(window->clipList().rows()), screenList);
        app::RemoteRequest request;
        request.kind = app::RemoteRequest::Kind::PlayRow;
        request.row = 2;
        played.clear();
        EXPECT_EQ(app::carryOut(request, remote).status, app::RemoteReply::Status::Ok);
        EXPECT_EQ(played, Names{"开场2.mp3"});
    }
}

// Each command on a row selected in a filtered table: the row it acts on,
// the list afterwards, and what stays selected.
TEST_F(MainWindowSearchTest, CommandsActOnTheSelectedRowAsShown)
{
    struct Case {
        const char* what;
        const char* typed;
        int viewRow;
        std::function<void()> run;
        Names playerCalls;
        Names listedAfter;
        std::string selectedAfter;
        Names shownAfter;
    };
    const std::string music = layout.musicFolder();
    const Case cases[] = {
        {"play button", "kc", 1,
         [this] { control<QAbstractButton>("超级按钮1")->click(); },
         {"play " + music + "LOL开场白.mp3"}, clipNames, "LOL开场白.mp3", {"开场2.mp3", "LOL开场白.mp3"}},
        {"double-click", "cq", 0,
         [this] { emit view()->doubleClicked(view()->model()->index(0, 1)); },
         {"play " + music + "重庆火锅.wav"}, clipNames, "重庆火锅.wav", {"重庆火锅.wav"}},
        {"stop button", "zj", 0,
         [this] { control<QAbstractButton>("超级按钮2")->click(); },
         {"stop"}, clipNames, "再见.mp3", {"再见.mp3"}},
        {"delete", "kc", 1, [this] { menu("删除此条音频"); },
         {"stop"}, {"你好.mp3", "开场2.mp3", "再见.mp3", "重庆火锅.wav"}, "", {"开场2.mp3"}},
        // past the hidden 再见, one place up in the list as without a search
        {"move up", "kc", 1, [this] { menu("上移"); },
         {}, {"你好.mp3", "开场2.mp3", "LOL开场白.mp3", "再见.mp3", "重庆火锅.wav"}, "LOL开场白.mp3",
         {"开场2.mp3", "LOL开场白.mp3"}},
        {"move down", "kc", 0, [this] { menu("下移"); },
         {}, {"你好.mp3", "再见.mp3", "开场2.mp3", "LOL开场白.mp3", "重庆火锅.wav"}, "开场2.mp3",
         {"开场2.mp3", "LOL开场白.mp3"}},
        {"move down onto a shown row", "kc", 0,
         [this] {
             menu("下移");
             menu("下移");
         },
         {}, {"你好.mp3", "再见.mp3", "LOL开场白.mp3", "开场2.mp3", "重庆火锅.wav"}, "开场2.mp3",
         {"LOL开场白.mp3", "开场2.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();
        SetUp();
        player.calls.clear();
        type(c.typed);
        pick(c.viewRow);
        c.run();
        EXPECT_EQ(player.calls, c.playerCalls);
        EXPECT_EQ(listed(), c.listedAfter);
        EXPECT_EQ(cliplist::parseListFile(listFileBytes()), cliplist::parseListFile(cliplist::formatListFile(window->clipList().rows())));
        EXPECT_EQ(selectedName(), c.selectedAfter);
        EXPECT_EQ(shown(), c.shownAfter);
        EXPECT_EQ(selectedInView(), c.selectedAfter.empty() ? Names{} : Names{c.selectedAfter});
    }
}

TEST_F(MainWindowSearchTest, FilterThatHidesTheSelectedRowKeepsNothingSelected)
{
    pick(2); // 再见
    ASSERT_EQ(selectedName(), "再见.mp3");
    type("z");
    EXPECT_EQ(selectedName(), "再见.mp3"); // still shown
    type("zj");
    EXPECT_EQ(selectedName(), "再见.mp3");
    type("nh");
    EXPECT_EQ(window->clipList().selection(), -1);
    EXPECT_TRUE(selectedInView().empty());
    // With nothing selected, play and stop do nothing; emptying the field
    // brings nothing back.
    control<QAbstractButton>("超级按钮1")->click();
    control<QAbstractButton>("超级按钮2")->click();
    EXPECT_TRUE(player.calls.empty());
    type("");
    EXPECT_EQ(window->clipList().selection(), -1);
    EXPECT_TRUE(selectedInView().empty());
    EXPECT_EQ(shown(), clipNames);
}

TEST_F(MainWindowSearchTest, TableFollowsTheListWhileFiltered)
{
    type("kc");
    pick(1); // LOL开场白, list row 3
    cliplist::ClipList& list = window->clipList();

    // Added clips show when the search finds them.
    list.appendRow({"6", "开车.mp3", "", "/m/开车.mp3", 0});
    list.appendRow({"7", "北京.mp3", "", "/m/北京.mp3", 0});
    EXPECT_EQ(shown(), (Names{"开场2.mp3", "LOL开场白.mp3", "开车.mp3"}));
    EXPECT_EQ(shown(0), (Names{"1", "3", "6"}));
    EXPECT_EQ(selectedInView(), Names{"LOL开场白.mp3"});

    // Deleting hidden rows above shifts nothing the table shows.
    list.deleteRow(2); // 再见
    list.deleteRow(0); // 你好
    EXPECT_EQ(shown(), (Names{"开场2.mp3", "LOL开场白.mp3", "开车.mp3"}));
    EXPECT_EQ(selectedName(), "LOL开场白.mp3");
    EXPECT_EQ(selectedInView(), Names{"LOL开场白.mp3"});
    EXPECT_EQ(window->clipList().selection(), 1);

    // A rebuilt list (hotkeys first) that puts a hidden clip at the selected
    // index leaves nothing selected.
    list.replaceRows({{"1", "开场2.mp3", "", "/m/a", 0}, {"2", "北京.mp3", "", "/m/b", 0},
                      {"3", "LOL开场白.mp3", "", "/m/c", 0}});
    EXPECT_EQ(shown(), (Names{"开场2.mp3", "LOL开场白.mp3"}));
    EXPECT_EQ(list.selection(), -1);
    EXPECT_TRUE(selectedInView().empty());

    // A renamed row leaves the table or comes into it.
    list.setCell(1, cliplist::Column::Name, "开窗.mp3");
    list.setCell(0, cliplist::Column::Name, "北京2.mp3");
    EXPECT_EQ(shown(), (Names{"开窗.mp3", "LOL开场白.mp3"}));

    type("");
    EXPECT_EQ(shown(), (Names{"北京2.mp3", "开窗.mp3", "LOL开场白.mp3"}));
}

} // namespace
