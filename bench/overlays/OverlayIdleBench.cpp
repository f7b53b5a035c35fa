// What the game pays for the overlays: CPU time of this process while the
// on-screen list and the crosshair are both open and nothing happens, as a
// per cent of one core over 10 s. Their raise timers and the crosshair's
// re-centring tick are the only work left.

#include "notify/Toasts.h"
#include "overlays/OverlayController.h"
#include "storage/Settings.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

class SilentToasts : public tarno::notify::Toasts {
public:
    int ShowToast(const std::string&, const std::string&, const std::string&, int, const std::string&, int, int, int,
                  int, int) override
    {
        return 1;
    }
    void CloseToast() override {}
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

tarno::cliplist::ClipEntry clip(int i)
{
    tarno::cliplist::ClipEntry e;
    e.name = "clip" + std::to_string(i) + ".mp3";
    e.hotkeyText = "F" + std::to_string(i % 12 + 1) + "键";
    e.hotkey = 59 + i % 12;
    return e;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("overlays idle: no display (run through make bench)");
        return 1;
    }
    QApplication app(argc, argv);
    tarno::test::TempDir dir;
    tarno::storage::Settings settings(dir.file("Duro.ini"));
    SilentToasts toasts;
    std::vector<tarno::cliplist::ClipEntry> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(clip(i));
    tarno::overlays::OverlayController overlays(nullptr, settings, toasts, [&] { return rows; });
    overlays.screenListChosen();
    overlays.crosshairChosen();

    constexpr int SettleMs = 1000;
    constexpr int MeasureMs = 10000;
    double cpuStart = 0;
    QElapsedTimer wall;
    QTimer::singleShot(SettleMs, [&] {
        cpuStart = cpuSeconds();
        wall.start();
        QTimer::singleShot(MeasureMs, &app, &QApplication::quit);
    });
    app.exec();
    const double cpu = cpuSeconds() - cpuStart;
    const double seconds = wall.elapsed() / 1000.0;
    std::printf("overlays idle (list + crosshair open): %.2f %% of one core over %.1f s (%.3f s CPU)\n",
                100.0 * cpu / seconds, seconds, cpu);
    return 0;
}
