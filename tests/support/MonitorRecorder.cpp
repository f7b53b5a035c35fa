/*
 * Starts parec with its output on a pipe and lets a reader thread turn the bytes into floats,
 * appended under a mutex that the query methods also take. The waits poll the sample count from
 * the caller's thread. stop() ends parec, which closes the pipe and so ends the reader, then joins
 * it and returns what was gathered; the destructor goes through it too.
 */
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
                                  "--format=s16le", "--channels=1",                "--rate=" + std::to_string(rate),
                                  "--raw"};
    // The parent's copy of the write end is closed right after the spawn, because read() reports
    // end of file only when no writer is left.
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

void MonitorRecorder::readLoop(int fd)
{
    std::vector<std::int16_t> block(4096);
    std::uint8_t carry = 0;
    bool hasCarry = false;
    for (;;) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
        std::size_t start = 0;
        // A read may end in the middle of a 16-bit sample. Five bytes give two samples and leave
        // the fifth in carry; the next read puts it at offset 0 and its own bytes behind it.
        if (hasCarry) {
            bytes[0] = carry;
            start = 1;
        }
        ssize_t got = ::read(fd, bytes + start, block.size() * 2 - start);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const auto now = Clock::now();
        std::size_t total = start + static_cast<std::size_t>(got);
        hasCarry = total % 2 != 0;
        if (hasCarry)
            carry = bytes[total - 1];
        std::lock_guard guard(lock);
        for (std::size_t i = 0; i < total / 2; ++i)
            data.push_back(static_cast<float>(block[i]) / 32768.0f);
        arrivals.emplace_back(data.size(), now);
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
        // Lets a second stop() skip the kill and the wait, so a pid the system has reused is not
        // signalled.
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
    if (from >= data.size())
        return {};
    return std::vector<float>(data.begin() + static_cast<std::ptrdiff_t>(from), data.end());
}

std::size_t MonitorRecorder::size() const
{
    std::lock_guard guard(lock);
    return data.size();
}

std::optional<MonitorRecorder::Clock::time_point> MonitorRecorder::arrivalOf(std::size_t index) const
{
    std::lock_guard guard(lock);
    // Finds the first block whose end index lies beyond the sample. With ends 100 and 150, index
    // 99 belongs to the first block, 100 to the second, and 150 has not arrived.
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
    // Counts on from the samples already there: 500 ms at 48000 waits for 24000 more. The returned
    // recording includes the earlier ones too.
    r.waitSamples(r.size() + static_cast<std::size_t>(ms) * rate / 1000, ms + 10000);
    return r.stop();
}

} // namespace tarno::test
