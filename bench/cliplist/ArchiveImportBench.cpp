// A voice pack of 500 clips (MP3 and WAV, 1 to 10 s) dropped on the main
// window as a zip: the time until every clip is listed, and the longest
// time the window's event loop did not turn meanwhile. Against it, in the
// same run, what a user did before: `unzip` by hand, then the folder import
// of the same files. Figures only; nothing fails.
#include "Fakes.h"
#include "cliplist/ClipImporter.h"
#include "cliplist/MainWindow.h"
#include "platform/ChildProcess.h"
#include "platform/Shell.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tarno;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Clips = 500;

struct NoShell : platform::Shell {
    void open(const std::string&) override {}
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool run(const std::vector<std::string>& argv)
{
    const auto r = platform::runProgram(argv, 900000);
    if (r.exitCode != 0)
        std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), r.err.c_str());
    return r.exitCode == 0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// 250 MP3s cut from ten encoded tones at frame boundaries (each made
// different by its ID3v1 tag) and 250 WAVs of their own, 1 to 10 s each.
bool makePack(const test::TempDir& dir)
{
    std::vector<std::string> mp3s;
    for (int t = 0; t < 10; ++t) {
        const std::string wav = dir.file("tone" + std::to_string(t) + ".wav");
        const std::string mp3 = dir.file("tone" + std::to_string(t) + ".mp3");
        if (!test::makeTone(wav, {10.0, 300.0 + 50 * t, 0.5, 44100, 2})
            || !run({"lame", "--quiet", "-t", "-b", "128", wav, mp3}))
            return false;
        mp3s.push_back(readFile(mp3));
    }
    std::error_code ec;
    std::filesystem::create_directories(dir.file("pack/语音包"), ec);
    for (int i = 0; i < Clips; ++i) {
        const int seconds = 1 + i % 10;
        const std::string name = dir.file("pack/语音包/第" + std::to_string(i) + "条");
        std::ofstream out(name + (i % 2 ? ".wav" : ".mp3"), std::ios::binary);
        if (i % 2) {
            out << test::toneWavImage({double(seconds), 200.0 + i, 0.4, 22050, 1});
        } else {
            const std::string& mp3 = mp3s[static_cast<size_t>(i / 2 % 10)];
            const size_t bytes = std::min(mp3.size(), static_cast<size_t>(seconds) * 16000);
            std::string tag = "TAG" + std::to_string(i);
            tag.resize(128, ' ');
            out << mp3.substr(0, bytes) << tag;
        }
    }
    return run({"env", "-C", dir.file("pack"), "zip", "-q", "-r", dir.file("pack.zip"), "语音包"});
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    test::TempDir dir;
    std::printf("Importing a zip of %d clips (MP3 and WAV, 1 to 10 s):\n", Clips);
    if (!makePack(dir)) {
        std::printf("  (could not make the pack)\n");
        return 0;
    }
    std::printf("  archive: %.1f MB\n", double(std::filesystem::file_size(dir.file("pack.zip"))) / (1 << 20));
    const auto load = platform::runProgram({"uptime"}, 5000).out;

    // By hand: unzip, then "添加文件" on the folder, on one thread.
    const auto unzipStart = Clock::now();
    run({"unzip", "-q", dir.file("pack.zip"), "-d", dir.file("unzipped")});
    const double unzipMs = ms(Clock::now() - unzipStart);
    double folderMs = 0;
    {
        storage::StorageLayout layout(platform::Paths{dir.file("byhand/"), dir.path(), dir.path()});
        cliplist::ClipList list(layout.listFile());
        test::RecordingToasts toasts;
        cliplist::ClipImporter importer(list, toasts, layout);
        const auto start = Clock::now();
        importer.addFolder(dir.file("unzipped/语音包"));
        folderMs = ms(Clock::now() - start);
        if (list.rowCount() != Clips)
            std::printf("  (the folder import listed %d clips)\n", list.rowCount());
    }

    // Dropped on the window: the import runs beside it.
    storage::StorageLayout layout(platform::Paths{dir.file("dropped/"), dir.path(), dir.path()});
    storage::Settings settings(layout.settingsFile());
    test::RecordingPlayer player;
    test::RecordingToasts toasts;
    NoShell shell;
    cliplist::MainWindow window(cliplist::MainWindowServices{layout, settings, player, toasts, shell});
    window.show();
    {
        // Measured once the window is on the screen.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    double longestGapAt = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    const auto start = Clock::now();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.nsecsElapsed() > longestGap) {
            longestGap = sinceTick.nsecsElapsed();
            longestGapAt = ms(Clock::now() - start);
        }
        sinceTick.restart();
    });
    double totalMs = 0;
    // A loop of our own: quitting the application would close the window,
    // which then ends the program as its close box does.
    QEventLoop loop;
    QObject::connect(&window.importRunner(), &cliplist::ImportRunner::idle, [&] {
        totalMs = ms(Clock::now() - start);
        loop.quit();
    });
    ticker.start(1);
    sinceTick.start();
    window.addDroppedFiles({QString::fromStdString(dir.file("pack.zip"))});
    loop.exec();
    ticker.stop();
    if (window.clipList().rowCount() != Clips)
        std::printf("  (the drop listed %d clips)\n", window.clipList().rowCount());

    std::printf("  unzip by hand:        %8.0f ms\n", unzipMs);
    std::printf("  folder import:        %8.0f ms\n", folderMs);
    std::printf("  both:                 %8.0f ms\n", unzipMs + folderMs);
    std::printf("  archive dropped:      %8.0f ms  (%.2f x both; target 1.5 x or less)\n", totalMs,
                totalMs / (unzipMs + folderMs));
    std::printf("  longest stall of the window meanwhile: %.1f ms, %.0f ms after the drop (a 1 ms timer's longest gap "
                "less 1 ms; target 50 ms or less)\n",
                std::max(0.0, double(longestGap) / 1e6 - 1.0), longestGapAt);
    std::printf("  load: %s", load.c_str());
    return 0;
}
