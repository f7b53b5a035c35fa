// Tarno as a user runs it: the time from a key-down of a clip's hotkey (XTEST,
// another window focused) to the clip's first sound at the virtual device,
// and the CPU Tarno uses while idle with hotkeys armed.
#include "platform/TextCodec.h"
#include "storage/IniFile.h"
#include "support/FocusWindow.h"
#include "support/KeyInjector.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TarnoProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tarno;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int main()
{
    test::TempDir home;
    test::PrivatePulse pulse;
    const std::string clip = home.file("Documents/DURO/Music/tone.wav");
    home.write("Documents/DURO/Music/.keep", "");
    test::makeTone(clip, {.seconds = 1, .frequency = 1000, .amplitude = 0.5});
    home.write("Documents/DURO/Music/MuList.txt", platform::encodeLocal("tone.wav|F1键|" + clip + "|138\r\n"));
    storage::IniFile settings(home.file("Documents/Duro.ini"));
    settings.write("停止", "名", "F2键");
    settings.write("停止", "值", "139");

    test::FocusWindow game;
    test::TarnoProcess tarno(TARNO_EXECUTABLE, home.path());
    if (!test::waitFor([] { return !test::findWindow("QQ群").empty(); }, 30s)) {
        std::printf("main window never opened\n");
        return 1;
    }
    game.focus();
    std::this_thread::sleep_for(1s);

    test::MonitorRecorder monitor("tarno_virtual_cable");
    monitor.waitLive();
    std::vector<double> delays;
    for (int i = 0; i < 25; ++i) {
        std::this_thread::sleep_for(400ms);
        const std::size_t from = monitor.size();
        const auto pressed = Clock::now();
        test::keyDown("F1");
        std::optional<std::size_t> onset;
        test::waitFor([&] { return (onset = test::findOnset(monitor.samples(), 0.05f, from)).has_value(); }, 3s);
        test::keyUp("F1");
        if (auto at = onset ? monitor.arrivalOf(*onset) : std::nullopt)
            delays.push_back(std::chrono::duration<double, std::milli>(*at - pressed).count());
        test::keyDown("F2");
        std::this_thread::sleep_for(100ms);
        test::keyUp("F2");
    }
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::printf("no press was heard\n");
        return 1;
    }
    std::printf("hotkey key-down to sound at the virtual device, %zu presses: median %.1f ms, min %.1f, max %.1f\n",
                delays.size(), delays[delays.size() / 2], delays.front(), delays.back());

    // Idle: the clip has ended and the outputs have had time to pause.
    std::this_thread::sleep_for(4s);
    const auto cpuBefore = tarno.cpuTime();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(10s);
    const double cpu = std::chrono::duration<double>(tarno.cpuTime() - cpuBefore).count();
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("idle with hotkeys armed: %.2f %% of one core over %.1f s\n", 100.0 * cpu / wall, wall);
    return 0;
}
