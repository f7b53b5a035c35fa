// A keystroke in the main window's search field over a list of 10,000 clips
// with Chinese, Latin and mixed names: the time from the key to the table
// repainted, for each key of typing "nihao" and "kc2", deleting back, and
// emptying the field with Esc; and what reading the names' pinyin costs,
// cold and a slice at a time as the window does it ahead of typing.
// Figures only; nothing fails.
#include "Fakes.h"
#include "cliplist/ClipSearch.h"
#include "cliplist/ListFile.h"
#include "cliplist/MainWindow.h"
#include "platform/FileSystem.h"
#include "platform/Pinyin.h"
#include "platform/Shell.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace tarno;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rows = 10000;

struct NoShell : platform::Shell {
    void open(const std::string&) override {}
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Names like a big voice-pack collection's: Chinese words, some with a game's
// Latin name or a number, a few Latin only.
std::vector<std::string> makeNames()
{
    static const char* const words[] = {
        "你好", "开场", "再见", "重庆", "火锅", "长城", "银行", "音乐", "快乐", "大家", "兄弟", "老铁", "666",
        "厉害", "牛逼", "干得漂亮", "进攻", "撤退", "集合", "掩护", "救命", "哈哈", "笑死", "别走", "等等",
        "我来了", "冲啊", "稳住", "能赢", "投降", "女神", "绿了", "吃鸡", "上分", "队友", "对面", "语音",
    };
    static const char* const latin[] = {"LOL", "CSGO", "DOTA", "pubg", "Hello", "OK", "GG", "wow"};
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int i = 0; i < Rows; ++i) {
        std::string name;
        if (random() % 5 == 0)
            name += latin[random() % std::size(latin)];
        const int n = 1 + static_cast<int>(random() % 3);
        for (int w = 0; w < n; ++w)
            name += words[random() % std::size(words)];
        if (random() % 3 == 0)
            name += std::to_string(random() % 100);
        name += random() % 4 == 0 ? ".wav" : ".mp3";
        names.push_back(name);
    }
    return names;
}

struct Figures {
    std::vector<double> all;
    void add(double v) { all.push_back(v); }
    double max() const { return all.empty() ? 0 : *std::max_element(all.begin(), all.end()); }
    double median() const
    {
        auto sorted = all;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

// Marks each paint of the table's viewport.
struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    test::TempDir dir;
    const std::vector<std::string> names = makeNames();

    std::printf("Searching a list of %d clips:\n", Rows);
    {
        // Reading the pinyin of every name, as the first search needs it.
        cliplist::ClipList list(dir.file("core/MuList.txt"));
        for (const std::string& name : names)
            list.appendRow({std::to_string(list.rowCount()), name, "", "/m/" + name, 0});
        auto pinyin = platform::makePinyin();
        cliplist::ClipSearch search(list, *pinyin);
        {
            // At once, the first slice waits for the rules being compiled.
            const auto start = Clock::now();
            search.prepare(1);
            std::printf("  first name, read at once:   %7.1f ms (waits for the worker compiling ICU's rules)\n",
                        ms(Clock::now() - start));
        }
        Figures slices;
        const auto start = Clock::now();
        for (;;) {
            const auto sliceStart = Clock::now();
            if (search.prepare(200) == 0)
                break;
            slices.add(ms(Clock::now() - sliceStart));
        }
        std::printf("  pinyin of every name read: %8.1f ms\n",
                    ms(Clock::now() - start));
        std::printf("  a slice of 200 names:       %7.1f ms median, %.1f ms the longest\n", slices.median(),
                    slices.max());
    }

    storage::StorageLayout layout(platform::Paths{dir.file("Documents"), dir.path(), dir.path()});
    std::vector<cliplist::ClipEntry> rows;
    for (const std::string& name : names)
        rows.push_back({std::to_string(rows.size()), name, "", layout.musicFolder() + name, 0});
    dir.write("Documents/DURO/Music/MuList.txt", cliplist::formatListFile(rows));
    storage::Settings settings(layout.settingsFile());
    test::RecordingPlayer player;
    test::RecordingToasts toasts;
    NoShell shell;
    cliplist::MainWindow window(cliplist::MainWindowServices{layout, settings, player, toasts, shell});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("  (the window did not appear)\n");
        return 0;
    }
    QTreeView* table = window.listView();
    QLineEdit* field = window.searchField();
    PaintWatch watch;
    table->viewport()->installEventFilter(&watch);
    const auto settle = [] {
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    };
    settle();

    // One key to the field (or what Esc does), then the events run until
    // the table has painted; -1 when it never did.
    const auto untilPainted = [&](const std::function<void()>& press) {
        watch.painted = false;
        const auto start = Clock::now();
        press();
        while (!watch.painted && Clock::now() - start < std::chrono::seconds(3))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return watch.painted ? ms(Clock::now() - start) : -1.0;
    };
    const auto keystroke = [&](Qt::Key key) { return untilPainted([&] { QTest::keyClick(field, key); }); };

    // The first key before the names were read ahead (the field got no
    // focus event: the keys go to it directly).
    const double cold = keystroke(Qt::Key_N);
    std::printf("  first key, names not read ahead: %7.1f ms to the repainted table (%d rows shown)\n", cold,
                table->model()->rowCount());
    keystroke(Qt::Key_Backspace);
    settle();

    struct Typing {
        const char* what;
        std::vector<Qt::Key> keys;
    };
    const Typing typings[] = {
        {"typing \"nihao\"", {Qt::Key_N, Qt::Key_I, Qt::Key_H, Qt::Key_A, Qt::Key_O}},
        {"deleting it", {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}},
        {"typing \"kc2\"", {Qt::Key_K, Qt::Key_C, Qt::Key_2}},
    };
    Figures every;
    for (const Typing& t : typings) {
        Figures these;
        std::string shown;
        for (Qt::Key key : t.keys) {
            const double v = keystroke(key);
            these.add(v);
            every.add(v);
            shown += (shown.empty() ? "" : " ") + std::to_string(table->model()->rowCount());
        }
        std::printf("  %-18s %6.1f ms median, %5.1f ms the longest (rows shown: %s)\n", t.what, these.median(),
                    these.max(), shown.c_str());
    }
    // Esc is a shortcut of the field while it has the focus, which the
    // keys sent here do not need: its work, emptying the field, stands in.
    const double esc = untilPainted([&] { field->clear(); });
    every.add(esc);
    std::printf("  Esc, back to all %d: %5.1f ms\n", table->model()->rowCount(), esc);
    std::printf("  every key:          %6.1f ms median, %5.1f ms the longest (target 16 ms or less)\n",
                every.median(), every.max());
    return 0;
}
