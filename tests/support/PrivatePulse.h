#pragma once
// A sound server of the test's own, with null sinks only, so audio tests
// play and record real sound without touching the machine's audio. While it
// lives, PULSE_SERVER in this process points at it.
//
// The kind follows TARNO_SOUND_SERVER, as the test session's own server does:
// a PulseAudio daemon, or with "pipewire" PipeWire, WirePlumber and
// pipewire-pulse on a private dbus bus (support/private-pipewire). Both are
// driven through the same pulse protocol and pactl.

#include "platform/ChildProcess.h"

#include <string>
#include <vector>

namespace tarno::test {

class PrivatePulse {
public:
    // Starts with one null sink, "speakers" ("Speakers (test)"), the default.
    PrivatePulse();
    // The kind of server tests run on now.
    static bool onPipeWire();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    bool ok() const { return running; }
    const std::string& dir() const { return root; }
    std::string server() const { return "unix:" + root + "native"; }

    // pactl against this daemon.
    platform::RunResult pactl(const std::vector<std::string>& args) const;
    // Returns the module index, or -1.
    int loadNullSink(const std::string& name, const std::string& description, int rate = 48000) const;
    bool unloadModule(int index) const;
    bool setDefaultSink(const std::string& name) const;

    // Stops the server and starts it again from `paFile` (a complete
    // PulseAudio startup script of the caller's; empty: the standard one).
    // PipeWire reads no such script: there a `paFile` fails, and the restart
    // reads the configuration under the process's HOME, as a login would.
    bool restart(const std::string& paFile = {});
    void stop();

    // PulseAudio only: the startup script used when none is given; a
    // caller's own script must load the same protocol module line to be
    // reachable.
    std::string standardScript() const;
    std::string protocolLine() const;

private:
    bool start(const std::string& paFile);
    bool startPipeWire();

    std::string root;
    std::string previousServer;
    bool hadPreviousServer = false;
    bool running = false;
    bool pipewire = false;
};

} // namespace tarno::test
