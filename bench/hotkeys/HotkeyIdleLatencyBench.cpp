// Process-level figures of the hotkeys, for each candidate poll period:
// - idle CPU: the main window's keyboard device armed, nothing pressed, for
//   10 s, in per cent of one core (CPU time of this process / wall time);
// - key-down to play(): a clip hotkey pressed through XTEST, 25 times, from
//   the fake key-down to the clip player's play() call, median and spread.
//
// Key-down to sound at the virtual device, through the whole program, is
// measured by bench_end_to_end (bench/app).
#include "hotkeys/HotkeyController.h"
#include "hotkeys/KeyboardPoller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace tarno;
using Clock = std::chrono::steady_clock;

namespace {

struct TimingPlayer : audio::ClipPlayer {
    Clock::time_point lastPlay{};
    int plays = 0;
    void play(const std::string&) override
    {
        lastPlay = Clock::now();
        ++plays;
    }
    void stop() override {}
    bool isPlaying() override { return false; }
};

struct NoToasts : notify::Toasts {
    int ShowToast(const std::string&, const std::string&, const std::string&, int, const std::string&, int, int, int,
                  int, int) override
    {
        return 1;
    }
    void CloseToast() override {}
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The event loop as the program runs it: asleep between timer ticks.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    double idleCpuPercent = 0;
    std::vector<double> latencyMs;
};

Figures measure(int periodMs, Display* x)
{
    std::vector<cliplist::ClipEntry> rows = {{"0", "tone.wav", "F9键", "/tmp/tone.wav", 146}};
    TimingPlayer player;
    NoToasts toasts;
    storage::Settings settings("/dev/null");
    QWidget window;
    hotkeys::ClipListAccess access;
    access.rows = [&]() -> const std::vector<cliplist::ClipEntry>& { return rows; };
    access.selection = [] { return 0; };
    access.replaceRows = [](std::vector<cliplist::ClipEntry>) {};
    access.clearSelection = [] {};
    hotkeys::HotkeyController controller(&window, access, player, toasts, settings);
    controller.keyboard()->setPeriodMs(periodMs);

    Figures f;
    runFor(500);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(10000);
    f.idleCpuPercent = 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);

    const KeyCode f9 = XKeysymToKeycode(x, XStringToKeysym("F9"));
    for (int i = 0; periodMs < 1000 && i < 25; ++i) {
        const int before = player.plays;
        XTestFakeKeyEvent(x, f9, True, CurrentTime);
        XSync(x, False);
        const auto down = Clock::now();
        QElapsedTimer bound;
        bound.start();
        while (player.plays == before && bound.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        XTestFakeKeyEvent(x, f9, False, CurrentTime);
        XSync(x, False);
        if (player.plays != before)
            f.latencyMs.push_back(std::chrono::duration<double, std::milli>(player.lastPlay - down).count());
        // Let the release be seen, and start the next press at a different
        // phase of the poll.
        runFor(3 * periodMs + 7 * i % periodMs);
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::printf("no X display: nothing measured\n");
        return 0;
    }
    std::printf("%-8s %14s %26s\n", "period", "idle CPU", "key-down to play() ms");
    std::printf("%-8s %14s %26s\n", "", "(% of a core)", "median  [min .. max]  n");
    // The first row polls once an hour: the window's idle cost without polling.
    for (int period : {3600 * 1000, hotkeys::KeyboardPoller::defaultPeriodMs, 20, 15, 10}) {
        Figures f = measure(period, x);
        if (period > 1000) {
            std::printf("%-8s %14.3f %26s\n", "none", f.idleCpuPercent, "-");
            continue;
        }
        std::sort(f.latencyMs.begin(), f.latencyMs.end());
        const double median = f.latencyMs.empty() ? 0 : f.latencyMs[f.latencyMs.size() / 2];
        const double lo = f.latencyMs.empty() ? 0 : f.latencyMs.front();
        const double hi = f.latencyMs.empty() ? 0 : f.latencyMs.back();
        std::printf("%3d ms   %14.3f %10.1f  [%.1f .. %.1f]  %zu\n", period, f.idleCpuPercent, median, lo, hi,
                    f.latencyMs.size());
        std::fflush(stdout);
    }
    XCloseDisplay(x);
    return 0;
}
