/*
 * A single thread, created by the first start and joined by the destructor, pulls 10 ms of sound
 * at a time from the mixer and sleeps until the next deadline. The lock guards rate and quitting.
 */
#include "audio/engine/SilentOutput.h"

#include <chrono>
#include <vector>

namespace tarno::audio::engine {

SilentOutput::~SilentOutput()
{
    {
        std::lock_guard guard(lock);
        quitting = true;
    }
    signal.notify_all();
    if (thread.joinable())
        thread.join();
}

void SilentOutput::start(int newRate)
{
    {
        std::lock_guard guard(lock);
        rate = newRate;
    }
    if (!thread.joinable())
        thread = std::thread([this] { run(); });
    signal.notify_all();
}

void SilentOutput::stop()
{
    std::lock_guard guard(lock);
    rate = 0;
}

void SilentOutput::run()
{
    using Clock = std::chrono::steady_clock;
    constexpr auto Step = std::chrono::milliseconds(10);
    std::vector<float> scratch;
    auto next = Clock::now();
    std::unique_lock lk(lock);
    while (!quitting) {
        if (rate == 0 || !mixer.anyPlaying()) {
            // Woken by a start; the timeout only bounds a missed wake-up.
            signal.wait_for(lk, std::chrono::milliseconds(200));
            // Idle time must not count: with an old deadline, the loop would render without
            // sleeping until it caught up.
            next = Clock::now();
            continue;
        }
        // At 44100 Hz this is 441 frames, one Step, with two floats each.
        const std::size_t frames = static_cast<std::size_t>(rate) / 100;
        // Rendering and sleeping happen unlocked, so start and stop needn't wait them out.
        lk.unlock();
        scratch.resize(frames * 2);
        mixer.render(scratch.data(), frames);
        next += Step;
        std::this_thread::sleep_until(next);
        lk.lock();
    }
}

} // namespace tarno::audio::engine
