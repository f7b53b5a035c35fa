// Tarno as a user runs it, in a private session with another window focused:
// - key-down of a clip's hotkey (XTEST) to the clip's first sound at the
//   virtual device: a press right after the main window appears, reported on
//   its own, then 20 presses about a second apart;
// - the same harness with a shell one-liner a Linux user might use instead,
//   xbindkeys running paplay into the same sink, in the same run, for a ratio;
// - Tarno started again with instant hotkeys on (a clip fires on the key-down
//   itself), 20 presses, against the same one-liner;
// - Tarno started again with 1000 more clips whose loudness is not measured
//   yet, 20 presses while the measuring runs, against the idle median;
// - resident memory after start, and the CPU and wake-ups of Tarno idle with
//   hotkeys armed over a minute.
#include "platform/ChildProcess.h"
#include "platform/TextCodec.h"
#include "platform/linux/Spawn.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/FocusWindow.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TarnoProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace tarno;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* sink = "tarno_virtual_cable";
constexpr float loud = 0.05f;

// Keys go straight through XTEST on a connection of the benchmark's own, so
// the time of the key-down is known to a fraction of a millisecond (a helper
// program would add its own start-up to every press).
class Keyboard {
public:
    Keyboard() : display(XOpenDisplay(nullptr)) {}
    ~Keyboard()
    {
        if (display)
            XCloseDisplay(display);
    }
    bool ok() const { return display; }
    // Returns when the server has taken the key.
    void set(const std::string& key, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(key.c_str())), down, CurrentTime);
        XSync(display, False);
    }

private:
    Display* display;
};

Keyboard* keyboard = nullptr;

// Key-down to the first loud sample at the sink, in ms; nullopt: not heard
// within two seconds. The key goes up once the sound is there.
std::optional<double> pressAndHear(test::MonitorRecorder& monitor, const std::string& key)
{
    const std::size_t from = monitor.size();
    const auto pressed = Clock::now();
    keyboard->set(key, true);
    std::optional<std::size_t> onset;
    test::waitFor(
        [&] {
            if (auto at = test::findOnset(monitor.samplesFrom(from), loud))
                onset = from + *at;
            return onset.has_value();
        },
        2s, 2ms);
    keyboard->set(key, false);
    if (auto at = onset ? monitor.arrivalOf(*onset) : std::nullopt)
        return std::chrono::duration<double, std::milli>(*at - pressed).count();
    return std::nullopt;
}

// Waits until the sink has been quiet for a while, so the next onset is the
// next press's.
void waitQuiet(test::MonitorRecorder& monitor)
{
    const std::size_t quiet = std::size_t(monitor.rate()) / 10;
    test::waitFor(
        [&] {
            const std::size_t n = monitor.size();
            return n > quiet && test::peakLevel(monitor.samplesFrom(n - quiet)) < loud / 2;
        },
        5s, 10ms);
}

struct Series {
    std::vector<double> delays; // of the presses heard
    int presses = 0;
};

Series pressSeries(test::MonitorRecorder& monitor, test::FocusWindow& game, const std::string& key, int count)
{
    Series s;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(700ms + std::chrono::milliseconds(13 * i % 30)); // about 1 s apart, any phase
        waitQuiet(monitor);
        game.focus();
        ++s.presses;
        if (auto d = pressAndHear(monitor, key))
            s.delays.push_back(*d);
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const char* what, const Series& s, double within = 45.0)
{
    if (s.delays.empty()) {
        std::printf("%s: none of %d presses heard\n", what, s.presses);
        return;
    }
    const auto [lo, hi] = std::minmax_element(s.delays.begin(), s.delays.end());
    const long inTime = std::count_if(s.delays.begin(), s.delays.end(), [within](double d) { return d <= within; });
    std::printf("%s: median %.1f ms, min %.1f, max %.1f; heard %zu of %d; within %.0f ms: %ld\n", what,
                median(s.delays), *lo, *hi, s.delays.size(), s.presses, within, inTime);
    std::printf("  each:");
    for (double d : s.delays)
        std::printf(" %.1f", d);
    std::printf("\n");
}

long residentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// CPU time in ns and context switches (each a wake-up), over every thread.
struct Usage {
    double cpuNs = 0;
    long switches = 0;
};

Usage usageOf(pid_t pid)
{
    Usage u;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns)
            u.cpuNs += ns;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                u.switches += std::stol(line.substr(line.find(':') + 1));
    }
    return u;
}

} // namespace

int main()
{
    test::TempDir home;
    // The test session's own sound server, or one of our own outside it.
    std::optional<test::PrivatePulse> pulse;
    if (!std::getenv("PULSE_SERVER") && !pulse.emplace().ok()) {
        std::printf("no sound server\n");
        return 1;
    }
    const std::string clip = home.file("Documents/DURO/Music/tone.wav");
    home.write("Documents/DURO/Music/.keep", "");
    test::makeTone(clip, {.seconds = 0.3, .frequency = 1000, .amplitude = 0.5});
    home.write("Documents/DURO/Music/MuList.txt", platform::encodeLocal("tone.wav|F1键|" + clip + "|138\r\n"));

    // The virtual device is there before Tarno starts (as after its first
    // run), so the sink can be recorded from the first moment.
    ::setenv("HOME", home.path().c_str(), 1);
    if (auto r = platform::runProgram({TARNO_EXECUTABLE, "--install-virtual-device"}, 30000); r.exitCode != 0) {
        std::printf("the virtual device could not be installed: %s%s\n", r.out.c_str(), r.err.c_str());
        return 1;
    }
    test::MonitorRecorder monitor(sink);
    if (!monitor.waitLive()) {
        std::printf("the virtual device cannot be recorded\n");
        return 1;
    }

    Keyboard keys;
    if (!keys.ok()) {
        std::printf("no X display\n");
        return 1;
    }
    keyboard = &keys;
    test::FocusWindow game;
    std::optional<test::TarnoProcess> running;
    running.emplace(TARNO_EXECUTABLE, home.path());
    test::TarnoProcess& tarno = *running;
    if (!test::waitFor([] { return !test::findWindow("QQ群").empty(); }, 30s, 10ms)) {
        std::printf("main window never opened\n");
        return 1;
    }
    game.focus();
    const std::optional<double> first = pressAndHear(monitor, "F1");
    if (first)
        std::printf("first press, right after the main window appeared: %.1f ms\n", *first);
    else
        std::printf("first press, right after the main window appeared: not heard\n");
    std::this_thread::sleep_for(2s);
    const long startKiB = residentKiB(tarno.pid());

    const Series ours = pressSeries(monitor, game, "F1", 20);
    report("Tarno, key-down to sound at the virtual device, 20 presses", ours);

    // The one-liner: xbindkeys grabs F5 and runs paplay into the same sink.
    const std::string config = home.file("xbindkeysrc");
    home.write("xbindkeysrc", "\"paplay --device=" + std::string(sink) + " " + clip + "\"\n    F5\n");
    const pid_t xbindkeys = platform::posix::spawnProgram({"xbindkeys", "-n", "-f", config});
    std::this_thread::sleep_for(1s);
    const Series oneLiner = pressSeries(monitor, game, "F5", 20);
    if (xbindkeys > 0) {
        ::kill(xbindkeys, SIGTERM);
        ::waitpid(xbindkeys, nullptr, 0);
    }
    report("xbindkeys + paplay, same sink, 20 presses", oneLiner);
    if (!ours.delays.empty() && !oneLiner.delays.empty())
        std::printf("ratio of medians, Tarno / one-liner: %.2f\n", median(ours.delays) / median(oneLiner.delays));
    if (first && !ours.delays.empty())
        std::printf("first press minus the median: %+.1f ms\n", *first - median(ours.delays));

    std::printf("resident memory 2 s after the main window appeared: %.1f MB\n", double(startKiB) / 1024.0);

    // Idle: the clip has ended and the outputs have had time to pause.
    std::this_thread::sleep_for(5s);
    const Usage before = usageOf(tarno.pid());
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(60s);
    const Usage after = usageOf(tarno.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("idle with hotkeys armed over %.1f s: %.3f %% of one core, %.1f wake-ups a second (all threads; "
                "since start %.2f s CPU, %ld wake-ups)\n",
                wall, 100.0 * (after.cpuNs - before.cpuNs) / 1e9 / wall, double(after.switches - before.switches) / wall,
                after.cpuNs / 1e9, after.switches);
    std::printf("resident memory after the run: %.1f MB\n", double(residentKiB(tarno.pid())) / 1024.0);

    // Instant hotkeys: the same clip fires on the key-down itself.
    running.reset();
    storage::Settings(home.file("Documents/Duro.ini")).setNumber(storage::keys::InstantHotkeys, 1);
    running.emplace(TARNO_EXECUTABLE, home.path());
    if (!test::waitFor([] { return !test::findWindow("QQ群").empty(); }, 30s, 10ms)) {
        std::printf("main window never opened with instant hotkeys\n");
        return 1;
    }
    std::this_thread::sleep_for(2s);
    const Series instant = pressSeries(monitor, game, "F1", 20);
    report("Tarno with instant hotkeys, key-down to sound at the virtual device, 20 presses", instant, 15.0);
    if (!instant.delays.empty() && !oneLiner.delays.empty())
        std::printf("ratio of medians, Tarno with instant hotkeys / one-liner: %.2f\n",
                    median(instant.delays) / median(oneLiner.delays));

    // A thousand clips nobody has measured yet: their loudness is measured in
    // the background from the start, and the presses must not wait on it.
    // Hard links: a name each (the measure goes by name), one file on disk;
    // 10 s each, so the measuring outlasts the presses.
    running.reset();
    storage::Settings(home.file("Documents/Duro.ini")).setNumber(storage::keys::InstantHotkeys, 0);
    const std::string waiting = home.file("Documents/DURO/Music/waiting.wav");
    test::makeTone(waiting, {.seconds = 10.0, .frequency = 440, .amplitude = 0.3});
    std::string list = "tone.wav|F1键|" + clip + "|138\r\n";
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "waiting" + std::to_string(i) + ".wav";
        const std::string path = home.file("Documents/DURO/Music/" + name);
        std::filesystem::create_hard_link(waiting, path);
        list += name + "||" + path + "|0\r\n";
    }
    home.write("Documents/DURO/Music/MuList.txt", platform::encodeLocal(list));
    std::filesystem::remove(home.file("Documents/DURO/Music/MuLoud.txt"));
    running.emplace(TARNO_EXECUTABLE, home.path());
    if (!test::waitFor([] { return !test::findWindow("QQ群").empty(); }, 30s, 10ms)) {
        std::printf("main window never opened with 1000 clips\n");
        return 1;
    }
    game.focus();
    const Series busy = pressSeries(monitor, game, "F1", 20);
    report("Tarno with 1000 clips waiting to be measured, 20 presses", busy);
    if (!busy.delays.empty() && !ours.delays.empty())
        std::printf("median with 1000 clips waiting minus the idle median: %+.1f ms\n",
                    median(busy.delays) - median(ours.delays));
    std::ifstream cache(home.file("Documents/DURO/Music/MuLoud.txt"));
    const long lines = std::count(std::istreambuf_iterator<char>(cache), std::istreambuf_iterator<char>(), '\n');
    std::printf("clips in the loudness cache when the presses ended: %ld of 1001 (written every few seconds)\n",
                lines > 0 ? lines - 1 : 0);
    return 0;
}
