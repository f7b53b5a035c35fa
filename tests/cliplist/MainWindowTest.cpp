#include "WindowFixture.h"
#include "cliplist/ListFile.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "tarno/BuildSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>

using namespace tarno;
using test::waitUntilWithEvents;

namespace {

class MainWindowTest : public test::WindowFixture {};

// geometry is relative to the widget called parent, not to the window.
struct Place {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption; // nullptr: no caption to check
};

TEST_F(MainWindowTest, ControlsSitAtTheirPlacesWithTheirCaptions)
{
    open();
    // 图形按钮快捷开关 is a child of the window although it lies over 外形框2: its y of 653 is 77 below the
    // panel's top at 576. listA, listB and 外形框1 start at x 1264 or more, beyond the 563 px width
    // of the window, so they are out of sight.
    const Place places[] = {
        {"外形框4", "MainWindow", {-3, -1, 562, 28}, nullptr},
        {"超级按钮3", "外形框4", {3, 2, 85, 24}, "添加文件"},
        {"超级按钮1", "外形框4", {88, 2, 82, 24}, "播放"},
        {"超级按钮2", "外形框4", {170, 2, 79, 24}, "停止"},
        {"超级按钮7", "外形框4", {249, 2, 90, 24}, "游戏模式"},
        {"超级按钮6", "外形框4", {339, 2, 58, 24}, "设置"},
        {"超级按钮5", "外形框4", {397, 2, 164, 24}, "2.1新版使用说明(必看)"},
        {"list", "MainWindow", {0, 25, 560, 551}, nullptr},
        {"外形框2", "MainWindow", {0, 576, 560, 104}, nullptr},
        {"标签7", "外形框2", {8, 5, 88, 24}, "语音输出音量："},
        {"滑块条输出", "外形框2", {92, 12, 456, 16}, nullptr},
        {"标签8", "外形框2", {8, 27, 88, 24}, "二号输出音量："},
        {"滑块条2", "外形框2", {92, 32, 456, 16}, nullptr},
        {"标签6", "外形框2", {8, 48, 88, 24}, "音频输出通道："},
        {"输出通道", "外形框2", {96, 48, 344, 25}, nullptr},
        {"超级按钮9", "外形框2", {440, 48, 106, 24}, "语音包下载"},
        {"选择框通道二", "外形框2", {8, 76, 272, 24}, "双通道输出"},
        {"图片框1", "外形框2", {114, 82, 24, 16}, nullptr},
        {"标签播放", "外形框2", {137, 75, 127, 24}, ""},
        {"超级按钮8", "外形框2", {286, 76, 24, 24}, nullptr},
        {"外形框5", "外形框2", {309, 80, 1, 15}, nullptr},
        {"外形框3", "外形框2", {427, 80, 1, 15}, nullptr},
        {"标签播放2", "外形框2", {317, 76, 51, 24}, "双声同步"},
        {"图形按钮回放", "外形框2", {371, 78, 48, 20}, nullptr},
        {"标签播放1", "外形框2", {432, 76, 64, 24}, "快捷键开关"},
        {"图形按钮快捷开关", "MainWindow", {500, 653, 48, 20}, nullptr},
        {"图片框2", "MainWindow", {128, 200, 280, 288}, nullptr},
        {"图片框加载", "MainWindow", {240, 296, 40, 40}, nullptr},
        {"进度条1", "MainWindow", {168, 352, 200, 16}, nullptr},
        {"listA", "MainWindow", {1264, 152, 280, 615}, nullptr},
        {"listB", "MainWindow", {1336, 112, 256, 615}, nullptr},
        {"外形框1", "MainWindow", {1592, 280, 152, 216}, nullptr},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = control(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(p.parent));
        EXPECT_EQ(w->geometry(), p.geometry);
        // A null caption skips the check, while an empty one, as for 标签播放, demands an empty text.
        if (!p.caption)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            EXPECT_EQ(label->text(), QString::fromUtf8(p.caption));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            EXPECT_EQ(button->text(), QString::fromUtf8(p.caption));
        else
            ADD_FAILURE() << "no caption on this kind of control";
    }
    EXPECT_EQ(control("超级按钮8")->toolTip(), QStringLiteral("麦克风调节"));
    // These parts are looked up as plain objects, not as widgets; 外形框1, itself out of sight, is
    // their parent.
    for (const char* name : {"时钟2", "拖放对象1", "拖放对象2", "输入设备1"}) {
        QObject* part = window->findChild<QObject*>(QString::fromUtf8(name));
        ASSERT_NE(part, nullptr) << name;
        EXPECT_EQ(part->parent()->objectName(), QStringLiteral("外形框1")) << name;
    }
}

TEST_F(MainWindowTest, WindowStartsAsDesigned)
{
    open();
    EXPECT_EQ(window->size(), QSize(563, 729));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarno ") + QString::fromUtf8(build::SiteAddress) +
                                         QStringLiteral(" QQ群:") + QString::fromUtf8(build::CommunityGroupNumber));

    auto* list = control<QTreeView>("list");
    const char* headers[] = {"序号", "名称", "快捷键名字", "文件路径"};
    const int widths[] = {30, 390, 122};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c]));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    // The path column is in the model but hidden, so rows can carry the path without showing it.
    EXPECT_TRUE(list->isColumnHidden(3));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);

    EXPECT_TRUE(control<QCheckBox>("选择框通道二")->isChecked());
    for (const char* name : {"滑块条输出", "滑块条2"}) {
        auto* slider = control<QSlider>(name);
        EXPECT_EQ(slider->minimum(), 1);
        EXPECT_EQ(slider->maximum(), 100);
        EXPECT_EQ(slider->value(), 100);
        EXPECT_EQ(slider->pageStep(), 5);
    }
    EXPECT_TRUE(control<QAbstractButton>("图形按钮快捷开关")->isChecked());
    // isHidden() tells a widget's own state. isVisible() would also be false for a widget whose
    // window is not on screen.
    for (const char* name : {"图片框加载", "进度条1", "图片框1"})
        EXPECT_TRUE(control(name)->isHidden()) << name;
    EXPECT_FALSE(control("图片框2")->isHidden());

    const std::pair<const char*, int> timers[] = {{"时钟1", 500}, {"时钟2", 500}, {"时钟3", 10000}, {"时钟4", 50}};
    for (auto [name, ms] : timers) {
        auto* t = window->findChild<QTimer*>(QString::fromUtf8(name));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->interval(), ms) << name;
        EXPECT_FALSE(t->isActive()) << name << ": nothing wakes an idle main window";
    }
}

// The hooks note their names, several with the state they find, so the expected list fixes both
// the order of calls and what must be ready by then: hotkeys load before the list has rows, the
// output is set up after the list and the title, and at the end the tray still exists during the
// self-check.
TEST_F(MainWindowTest, CreationAndDestructionRunInOrder)
{
    dir.write("Documents/DURO/Music/MuList.txt", "a.mp3||/m/a.mp3|0\r\n");
    std::vector<std::string> steps;
    cliplist::MainWindowHooks hooks;
    hooks.armKeyboard = [&](cliplist::MainWindow& w) {
        steps.push_back("keyboard");
        EXPECT_NE(w.findChild<QObject*>(QStringLiteral("输入设备1")), nullptr);
    };
    hooks.loadFunctionHotkeys = [&](cliplist::MainWindow& w) {
        steps.push_back("hotkeys rows=" + std::to_string(w.clipList().rowCount()));
    };
    hooks.armRecommendWindow = [&](cliplist::MainWindow& w) {
        steps.push_back("recommend caption=" + std::to_string(!w.windowTitle().isEmpty()));
    };
    hooks.initialiseOutput = [&](cliplist::MainWindow& w) {
        steps.push_back("output rows=" + std::to_string(w.clipList().rowCount()) +
                        " caption=" + std::to_string(!w.windowTitle().isEmpty()));
        EXPECT_NE(w.findChild<QComboBox*>(QStringLiteral("输出通道")), nullptr);
    };
    hooks.initialisePassthrough = [&](cliplist::MainWindow&) { steps.push_back("passthrough"); };
    hooks.closeSelfCheck = [&](cliplist::MainWindow& w) {
        steps.push_back(std::string("self-check tray=") + (w.systemTray() ? "1" : "0"));
    };
    // back() needs a recorded call, so this relies on the player having been stopped before
    // capture is.
    hooks.stopCapture = [&] { steps.push_back("capture, player " + player.calls.back()); };
    open(hooks);
    // Resetting the pointer destroys the window here, so the last two steps are recorded before
    // the comparison.
    window.reset();
    EXPECT_EQ(steps, (std::vector<std::string>{"keyboard", "hotkeys rows=0", "recommend caption=1", "output rows=1 caption=1", "passthrough",
                                               "self-check tray=1", "capture, player stop"}));
}

TEST_F(MainWindowTest, ListMenuItemsOrderAndEnabling)
{
    dir.write("Documents/DURO/Music/MuList.txt", "a.mp3||/m/a.mp3|0\r\n");
    int hotkeyCalls = 0;
    cliplist::MainWindowHooks hooks;
    // One counter serves four hooks, so the four items triggered below must bring it to 4.
    hooks.setHotkey = hooks.hotkeysFirst = hooks.deleteHotkey = hooks.deleteAllHotkeys =
        [&](cliplist::MainWindow&) { ++hotkeyCalls; };
    open(hooks);
    QMenu* menu = window->listMenu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("列表"));
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, QStringList({"设置快捷键", "-", "快捷键靠前", "上移", "下移", "-", "删除快捷键", "删除此条音频",
                                  "删除所有快捷键", "-", "清空列表"}));

    // Calls updateListMenu() first, since the enabled states are brought up to date there.
    auto enabled = [&] {
        window->updateListMenu();
        QStringList on;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled())
                on << a->text();
        return on;
    };
    EXPECT_EQ(enabled(), QStringList({"清空列表"}));
    window->clipList().setSelection(0);
    // With a row selected, all eight items are enabled; the three separators are not counted.
    EXPECT_EQ(enabled().size(), 8);

    for (const char* item : {"设置快捷键", "快捷键靠前", "删除快捷键", "删除所有快捷键"})
        window->findChild<QAction*>(QString::fromUtf8(item))->trigger();
    EXPECT_EQ(hotkeyCalls, 4);
}

TEST_F(MainWindowTest, MenuCommandsReachTheListAndTheView)
{
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        dir.write(std::string("Documents/DURO/Music/") + name, name);
    // The rows carry real paths in the music folder, so that deletion has a file to remove.
    const std::string music = layout.musicFolder();
    dir.write("Documents/DURO/Music/MuList.txt",
              "a.mp3||" + music + "a.mp3|0\r\nb.mp3||" + music + "b.mp3|0\r\nc.mp3||" + music + "c.mp3|0\r\n");
    open();
    auto* list = control<QTreeView>("list");
    auto action = [&](const char* text) { return window->findChild<QAction*>(QString::fromUtf8(text)); };

    // A click in the view selects in the list, and the view follows moves.
    list->selectionModel()->select(list->model()->index(2, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(window->clipList().selection(), 2);
    // c.mp3 changes places with b.mp3 and lands in row 1; the view has to select that row itself,
    // since the click was on row 2.
    action("上移")->trigger();
    EXPECT_EQ(list->model()->index(1, 1).data().toString(), QStringLiteral("c.mp3"));
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 1);

    action("删除此条音频")->trigger();
    EXPECT_EQ(list->model()->rowCount(), 2);
    // After a deletion no neighbouring row is selected, neither in the list nor in the view.
    EXPECT_EQ(window->clipList().selection(), -1);
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(music + "c.mp3"));

    action("清空列表")->trigger();
    EXPECT_EQ(list->model()->rowCount(), 0);
    // One stop comes from the deletion and one from clearing; moving a clip does not touch the
    // player.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"stop", "stop"}));
    // The list file was in this folder too, so clearing must not have saved it again.
    EXPECT_TRUE(std::filesystem::is_empty(music));
}

TEST_F(MainWindowTest, PlayAndStopActOnlyWithASelection)
{
    dir.write("Documents/DURO/Music/MuList.txt", "a.mp3||/m/a.mp3|0\r\nb.mp3||/m/b.mp3|0\r\n");
    open();
    // With no selection, neither button reaches the player, not even to stop it.
    control<QAbstractButton>("超级按钮1")->click();
    control<QAbstractButton>("超级按钮2")->click();
    EXPECT_TRUE(player.calls.empty());

    auto* list = control<QTreeView>("list");
    // No row is selected yet, so the double click itself must bring row 1 to play.
    emit list->doubleClicked(list->model()->index(1, 1));
    EXPECT_EQ(window->clipList().nowPlayingText(), "b.mp3");
    window->clipList().setSelection(0);
    control<QAbstractButton>("超级按钮1")->click();
    control<QAbstractButton>("超级按钮2")->click();
    // Starting a.mp3 sends no stop first; the one stop recorded is the button's.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"play /m/b.mp3", "play /m/a.mp3", "stop"}));
}

TEST_F(MainWindowTest, DropsOnTheListAndOnTheHintAddClips)
{
    open();
    EXPECT_FALSE(control("图片框2")->isHidden());
    auto* bar = control<QProgressBar>("进度条1");
    auto* status = control<QLabel>("标签导入");
    ASSERT_TRUE(status);
    std::vector<int> shownSteps;
    QStringList shownTexts;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (!bar->isHidden() && !control("图片框加载")->isHidden() && !status->isHidden()) {
            shownSteps.push_back(value * 10 + bar->maximum());
            shownTexts << status->text();
        }
    });
    test::dropFiles(control("list"), {sourceClip("one.mp3", "1"), sourceClip("notes.txt")});
    ASSERT_TRUE(waitUntilWithEvents([&] { return window->clipList().rowCount() == 1; }, 10000));
    ASSERT_TRUE(waitUntilWithEvents([&] { return bar->isHidden(); }, 10000));
    EXPECT_TRUE(toasts.shown.empty());
    EXPECT_EQ(shownSteps, (std::vector<int>{11})); // value*10 + maximum, while all show
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("正在导入 one.mp3（1/1）")});
    EXPECT_TRUE(control("图片框加载")->isHidden());
    EXPECT_TRUE(status->isHidden());
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_TRUE(waitUntilWithEvents([&] { return control("图片框2")->isHidden(); }, 10000));

    window->findChild<QAction*>(QStringLiteral("清空列表"))->trigger();
    EXPECT_TRUE(waitUntilWithEvents([&] { return !control("图片框2")->isHidden(); }, 10000));
    test::dropFiles(control("图片框2"), {sourceClip("two.wav", "2")});
    ASSERT_TRUE(waitUntilWithEvents([&] { return window->clipList().rowCount() == 1; }, 10000));
    ASSERT_TRUE(waitUntilWithEvents([&] { return !window->importRunner().busy(); }, 10000));
    EXPECT_EQ(platform::readWholeFile(layout.listFile()), cliplist::formatListFile(window->clipList().rows()));

    // A folder is imported like "添加文件" imports it; one without clips says so.
    std::filesystem::create_directories(dir.file("empty"));
    test::dropFiles(control("list"), {QString::fromStdString(dir.file("empty"))});
    EXPECT_TRUE(waitUntilWithEvents([&] { return toasts.shown.size() == 1; }, 10000));
    EXPECT_EQ(toasts.shown[0].body, "没有找到MP3或WAV音频：empty");
    test::dropFiles(control("list"), {QString::fromStdString(dir.file("src"))});
    EXPECT_TRUE(waitUntilWithEvents([&] { return window->clipList().rowCount() == 2; }, 10000));
}

TEST_F(MainWindowTest, ImportRunsBesideTheWindowAndShowsWhereItIs)
{
    open();
    const std::string gbk = platform::encodeLocal("加油");
    for (int i = 0; i < 40; ++i)
        dir.write("pack/" + gbk + std::to_string(i) + ".mp3", std::string(200000, static_cast<char>('a' + i % 26)) + std::to_string(i));
    ASSERT_EQ(platform::runProgram({"env", "-C", dir.file("pack"), "zip", "-q", "-r", dir.file("pack.zip"), "."}, 60000).exitCode, 0);
    auto* status = control<QLabel>("标签导入");
    QStringList texts;
    int turns = 0; // the window's event loop turns while the import runs
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (window->importRunner().busy())
            ++turns;
    });
    ticker.start(1);
    QObject::connect(&window->importRunner(), &cliplist::ImportRunner::progressed, [&] { texts << status->text(); });
    test::dropFiles(control("list"), {QString::fromStdString(dir.file("pack.zip"))});
    ASSERT_TRUE(waitUntilWithEvents([&] { return window->clipList().rowCount() == 40; }, 60000));
    ASSERT_TRUE(waitUntilWithEvents([&] { return !window->importRunner().busy(); }, 10000));
    EXPECT_GT(turns, 0);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("正在导入 加油"))) << texts.last().toStdString();
    EXPECT_TRUE(texts.last().endsWith(QStringLiteral("（40/40）"))) << texts.last().toStdString();
    for (const auto& row : window->clipList().rows())
        EXPECT_EQ(row.name.rfind("加油", 0), 0u) << row.name;
    EXPECT_TRUE(toasts.shown.empty());
}

TEST_F(MainWindowTest, FolderImportCancelDoesNothingAtAll)
{
    QString answer;
    cliplist::MainWindowHooks hooks;
    hooks.chooseFolder = [&](QWidget*) { return answer; };
    open(hooks);
    sourceClip("x.wav");
    sourceClip("y.mp3", "y");
    control<QAbstractButton>("超级按钮3")->click();
    EXPECT_FALSE(window->importRunner().busy());
    EXPECT_FALSE(std::filesystem::exists(layout.programFolder()));
    EXPECT_EQ(window->clipList().rowCount(), 0);

    answer = QString::fromStdString(dir.file("src"));
    control<QAbstractButton>("超级按钮3")->click();
    ASSERT_TRUE(waitUntilWithEvents([&] { return window->clipList().rowCount() == 2; }, 10000));
    EXPECT_EQ(window->clipList().rows()[0].name, "y.mp3");
}

TEST_F(MainWindowTest, NamesShowAsPlainText)
{
    const std::string marked = "<b>a</b>&lt;"; // short enough not to be elided
    dir.write("Documents/DURO/Music/MuList.txt", marked + "||/m/x.mp3|0\r\n");
    open();
    auto* list = control<QTreeView>("list");
    EXPECT_EQ(list->model()->index(0, 1).data().toString(), QString::fromStdString(marked));
    // The stock delegate draws item text as it is; a custom one could interpret markup and would
    // need its own check.
    EXPECT_EQ(std::string(list->itemDelegate()->metaObject()->className()), "QStyledItemDelegate");

    window->clipList().setSelection(0);
    window->playSelected();
    auto* label = control<QLabel>("标签播放");
    ASSERT_TRUE(waitUntilWithEvents([&] { return !label->text().isEmpty(); }, 10000));
    EXPECT_EQ(label->text(), QString::fromStdString(marked));
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // Labels with a picture are left out. Text labels need PlainText set, because QLabel
        // starts with AutoText, which would render the tags.
        if (l->pixmap().isNull()) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, NowPlayingLineFollowsThePlayer)
{
    dir.write("Documents/DURO/Music/MuList.txt", "a.mp3||/m/a.mp3|0\r\n");
    open();
    // isVisible() below can be true only when the window itself is shown.
    window->show();
    auto* label = control<QLabel>("标签播放");
    QWidget* picture = control("图片框1");
    window->clipList().setSelection(0);
    window->playSelected();
    ASSERT_TRUE(waitUntilWithEvents([&] { return label->text() == QStringLiteral("a.mp3"); }, 10000));
    EXPECT_TRUE(picture->isVisible());
    auto* shown = window->findChild<QTimer*>(QStringLiteral("时钟1"));
    EXPECT_TRUE(shown->isActive());
    // Acts out a clip reaching its end without a stop from the user; the window has to notice by
    // itself.
    player.playing = false;
    ASSERT_TRUE(waitUntilWithEvents([&] { return label->text().isEmpty(); }, 10000));
    EXPECT_FALSE(picture->isVisible());
    EXPECT_FALSE(shown->isActive()) << "时钟1 sleeps once the clip has ended";
}

} // namespace

namespace {

// What an import that "退出" ended leaves: every copy listed and saved,
// nothing listed without its copy, no temporary file.
void expectListAndCopiesAgree(const storage::StorageLayout& layout)
{
    cliplist::ClipList saved(layout.listFile());
    saved.LoadClipList();
    std::vector<std::string> listed, copies;
    for (const auto& row : saved.rows())
        listed.push_back(row.name);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(layout.musicFolder(), ec))
        if (e.path().filename() != "MuList.txt")
            copies.push_back(e.path().filename().string());
    std::sort(listed.begin(), listed.end());
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(listed, copies);
}

TEST_F(MainWindowTest, ExitDuringAnImportEndsItAndKeepsWhatWasCopied)
{
    QPointer<cliplist::MainWindow> w = new cliplist::MainWindow(services());
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("进度条1"));
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (value == 2)
            w->findChild<QAction*>(QStringLiteral("退出"))->trigger();
    });
    QStringList clips;
    for (int i = 0; i < 20; ++i)
        clips << sourceClip("c" + std::to_string(i) + ".mp3", std::string(100000, 'x') + std::to_string(i));
    test::dropFiles(w->findChild<QWidget*>(QStringLiteral("list")), clips);
    ASSERT_TRUE(waitUntilWithEvents([&] { return w.isNull(); }, 10000));
    EXPECT_EQ(player.calls, std::vector<std::string>{"stop"});
    expectListAndCopiesAgree(layout);
}

} // namespace

namespace {

TEST_F(MainWindowTest, ExitWhileTheFolderChooserIsOpenWaitsForTheChooser)
{
    // The chooser runs an event loop of its own; "退出" can be chosen from the
    // tray meanwhile. The window must outlive the chooser.
    sourceClip("a.mp3", "a");
    sourceClip("b.mp3", "b");
    QPointer<cliplist::MainWindow> w;
    cliplist::MainWindowHooks hooks;
    hooks.chooseFolder = [&](QWidget*) {
        QEventLoop chooserLoop;
        QTimer::singleShot(0, [&] {
            w->findChild<QAction*>(QStringLiteral("退出"))->trigger();
            chooserLoop.quit();
        });
        chooserLoop.exec();
        return QString::fromStdString(dir.file("src"));
    };
    w = new cliplist::MainWindow(services(hooks));
    bool chooserReturned = false;
    bool deletedDuringChooser = false;
    QObject::connect(w, &QObject::destroyed, [&] { deletedDuringChooser = !chooserReturned; });
    w->addFolder();
    chooserReturned = true;
    ASSERT_TRUE(waitUntilWithEvents([&] { return w.isNull(); }, 10000));
    EXPECT_FALSE(deletedDuringChooser);
    expectListAndCopiesAgree(layout);
}

TEST_F(MainWindowTest, LongNowPlayingNameIsElided)
{
    // The label is 127 px wide; a longer name is shortened with "…" on a
    // character boundary instead of being cut through a character.
    const std::string names[] = {"很长的语音包名字很长的语音包名字很长的语音包名字.mp3",
                                 "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀.mp3",
                                 "a long clip name in plain letters that goes on and on.wav"};
    std::string file;
    for (const std::string& n : names)
        file += n + "||/m/x.mp3|0\r\n";
    // The list file is read as GB18030, so the UTF-8 names have to be converted first.
    dir.write("Documents/DURO/Music/MuList.txt", platform::encodeLocal(file));
    open();
    window->show();
    auto* label = control<QLabel>("标签播放");
    for (int i = 0; i < 3; ++i) {
        const QString name = QString::fromStdString(names[i]);
        SCOPED_TRACE(names[i]);
        // Clearing first makes the wait see the new name, not the one left from the previous
        // round.
        label->clear();
        window->clipList().setSelection(i);
        window->playSelected();
        ASSERT_TRUE(waitUntilWithEvents([&] { return !label->text().isEmpty(); }, 10000));
        const QString shown = label->text();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Drops the "…" itself, so what remains must be an unchanged beginning of the name.
        const QString kept = shown.chopped(1);
        EXPECT_FALSE(kept.isEmpty());
        EXPECT_TRUE(name.startsWith(kept)) << shown.toStdString();
        // Each 😀 takes two UTF-16 units; a cut between them would leave a high surrogate at the
        // end.
        EXPECT_FALSE(kept.back().isHighSurrogate());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    }
}

} // namespace
