#include "support/MonitorRecorder.h"

#include "platform/linux/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarno::test {

MonitorRecorder::MonitorRecorder(const std::string& sink, int rate) : MonitorRecorder(Source{sink + ".monitor"}, rate) {}

MonitorRecorder::MonitorRecorder(Source source, int rate) : sampleRate(rate)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> argv{"parec",          "--device=" + source.name, "--latency-msec=5",
                                  "--format=s16le", "--channels=2",                "--rate=" + std::to_string(rate),
                                  "--raw"};
    pid = platform::posix::spawnProgram(argv, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return;
    }
    reader = std::thread([this, fd = fds[0]] { readLoop(fd); });
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

// Stereo from the server, mono here as the mean of both channels: servers
// mix down differently (PipeWire keeps the power, so a tone on both channels
// came out 3 dB louder), and a recording must read alike on every server.
void MonitorRecorder::readLoop(int fd)
{
    constexpr std::size_t FrameBytes = 4;
    std::vector<std::uint8_t> bytes(16384);
    std::size_t kept = 0; // bytes of an unfinished frame at the front
    for (;;) {
        ssize_t got = ::read(fd, bytes.data() + kept, bytes.size() - kept);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const auto now = Clock::now();
        const std::size_t total = kept + static_cast<std::size_t>(got);
        const std::size_t frames = total / FrameBytes;
        {
            std::lock_guard guard(lock);
            for (std::size_t f = 0; f < frames; ++f) {
                std::int16_t left, right;
                std::memcpy(&left, bytes.data() + f * FrameBytes, 2);
                std::memcpy(&right, bytes.data() + f * FrameBytes + 2, 2);
                data.push_back((static_cast<float>(left) + static_cast<float>(right)) / 65536.0f);
            }
            arrivals.emplace_back(data.size(), now);
        }
        kept = total - frames * FrameBytes;
        std::memmove(bytes.data(), bytes.data() + frames * FrameBytes, kept);
    }
    ::close(fd);
}

bool MonitorRecorder::waitLive(int timeoutMs)
{
    return waitSamples(1, timeoutMs);
}

bool MonitorRecorder::waitSamples(std::size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (size() >= count)
            return true;
        if (pid < 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return size() >= count;
}

std::vector<float> MonitorRecorder::stop()
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    if (reader.joinable())
        reader.join();
    return samples();
}

std::vector<float> MonitorRecorder::samples() const
{
    std::lock_guard guard(lock);
    return data;
}

std::vector<float> MonitorRecorder::samplesFrom(std::size_t from) const
{
    std::lock_guard guard(lock);
    return {data.begin() + std::ptrdiff_t(std::min(from, data.size())), data.end()};
}

std::size_t MonitorRecorder::size() const
{
    std::lock_guard guard(lock);
    return data.size();
}

std::optional<MonitorRecorder::Clock::time_point> MonitorRecorder::arrivalOf(std::size_t index) const
{
    std::lock_guard guard(lock);
    auto it = std::upper_bound(arrivals.begin(), arrivals.end(), index,
                               [](std::size_t i, const auto& a) { return i < a.first; });
    if (it == arrivals.end())
        return std::nullopt;
    return it->second;
}

std::vector<float> recordMonitor(const std::string& sink, int ms, int rate)
{
    MonitorRecorder r(sink, rate);
    if (!r.waitLive())
        return {};
    r.waitSamples(r.size() + static_cast<std::size_t>(ms) * rate / 1000, ms + 10000);
    return r.stop();
}

} // namespace tarno::test
