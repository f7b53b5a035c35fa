// The cost of one keyboard poll, which runs on the UI thread at a key-down
// and then every period while a key is down: the device's own work over a
// key source that answers at once, and a real poll of the X server's key map.
#include "hotkeys/KeyboardDevice.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace tarno;

namespace {

struct IdleSource : platform::KeySource {
    bool acquire() override { return true; }
    bool read(platform::KeyMap& keys) override
    {
        keys.reset();
        return true;
    }
};

void run(benchmark::State& state, platform::KeySource& source)
{
    hotkeys::KeyboardDevice device(source);
    if (!device.arm()) {
        state.SkipWithError("keyboard not available");
        return;
    }
    int events = 0;
    for (auto _ : state)
        device.poll([&](const hotkeys::KeyEvent&) {
            ++events;
            return true;
        });
    benchmark::DoNotOptimize(events);
}

} // namespace

static void PollDeviceOnly(benchmark::State& state)
{
    IdleSource source;
    run(state, source);
}
BENCHMARK(PollDeviceOnly);

static void PollX11(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    auto source = platform::makeSystemKeySource();
    run(state, *source);
}
BENCHMARK(PollX11)->Unit(benchmark::kMicrosecond);
