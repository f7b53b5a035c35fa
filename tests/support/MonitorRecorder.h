#pragma once
// Records what a sink plays, through its monitor source, with
// `parec --latency-msec=5` against the daemon in PULSE_SERVER. Samples are
// mono (the server mixes the channels down), -1..1, at `rate`. Each block
// read from parec carries the time it arrived, so a benchmark can tell when
// a sound reached the sink.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarno::test {

class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Starts recording `sink`'s monitor at once.
    explicit MonitorRecorder(const std::string& sink, int rate = 48000);
    // Records a source as it is, e.g. a virtual microphone.
    struct Source {
        std::string name;
    };
    explicit MonitorRecorder(Source source, int rate = 48000);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Waits until the first samples came in (the recorder is live); false
    // when parec did not start or sent nothing within `timeoutMs`.
    bool waitLive(int timeoutMs = 5000);
    // Waits until `count` samples have come in in total.
    bool waitSamples(std::size_t count, int timeoutMs = 10000);
    // Stops parec and returns everything recorded.
    std::vector<float> stop();
    // Recorded so far.
    std::vector<float> samples() const;
    // Recorded so far from index `from` on (a long recording is not copied whole).
    std::vector<float> samplesFrom(std::size_t from) const;
    std::size_t size() const;
    // When the block holding sample `index` arrived (none: not yet).
    std::optional<Clock::time_point> arrivalOf(std::size_t index) const;
    int rate() const { return sampleRate; }

private:
    void readLoop(int fd);

    int sampleRate;
    int pid = -1;
    std::thread reader;
    mutable std::mutex lock;
    std::vector<float> data;
    std::vector<std::pair<std::size_t, Clock::time_point>> arrivals; // end index of each block
    bool stopped = false;
};

// Records `sink`'s monitor for `ms` milliseconds, starting now; waits for it.
std::vector<float> recordMonitor(const std::string& sink, int ms, int rate = 48000);

} // namespace tarno::test
