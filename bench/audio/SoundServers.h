#pragma once
// The two sound servers the streaming benchmark runs against, private to
// it: PulseAudio 16 (the test's own daemon) and PipeWire with
// pipewire-pulse and WirePlumber in a runtime folder and session bus of
// their own. Either sets PULSE_SERVER for this process while it lives and
// stops only the processes it started, by pid.

#include "support/PrivatePulse.h"

#include <memory>
#include <string>
#include <vector>

namespace tarno::bench {

// A child started with posix_spawnp, argument list only; killed by its pid
// when dropped.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    int pid() const { return id; }

private:
    int id = -1;
};

class SoundServer {
public:
    virtual ~SoundServer() = default;
    virtual bool ok() const = 0;
    virtual const char* name() const = 0;
    virtual int serverPid() const = 0;
    // A null sink like the installed virtual device.
    virtual bool loadVirtualSink(const std::string& name, const std::string& description) = 0;
};

std::unique_ptr<SoundServer> startPulseAudio();
// `quantum` > 0 forces the graph's period in frames.
std::unique_ptr<SoundServer> startPipeWire(int quantum);

} // namespace tarno::bench
