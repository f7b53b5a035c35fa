#pragma once
// The silent device 0: consumes a mixer at the pace of real time and throws
// the sound away, so streams there start, run and end like anywhere else.
// Its thread sleeps while nothing plays.

#include "audio/engine/AudioMixer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarno::audio::engine {

class SilentOutput {
public:
    explicit SilentOutput(AudioMixer& mixer) : mixer(mixer) {}
    ~SilentOutput();
    SilentOutput(const SilentOutput&) = delete;
    SilentOutput& operator=(const SilentOutput&) = delete;

    void start(int rate);
    void stop();
    // A stream was started: stop sleeping.
    void wake() { signal.notify_all(); }

private:
    void run();

    AudioMixer& mixer;
    std::thread thread;
    std::mutex lock;
    std::condition_variable signal;
    int rate = 0; // 0: stopped
    bool quitting = false;
};

} // namespace tarno::audio::engine
