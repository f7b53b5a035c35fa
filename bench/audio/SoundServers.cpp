/*
 * Keeps a sound server running for as long as one object lives, behind the SoundServer interface.
 * Pulse leaves the daemon to test::PrivatePulse, while PipeWire builds its own stack of Child
 * processes in a temporary folder, each started after what it connects to. PULSE_SERVER is the
 * link to the rest of the process: the pactl calls here and clients started later find the server
 * through it, so server objects must not overlap. A failed start throws nothing, so callers ask
 * ok() before using the server.
 */
#include "SoundServers.h"

#include "platform/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarno::bench {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    // An added variable replaces the inherited one. The key keeps its '=', so "HOME=/x" removes
    // "HOME=..." but not "HOMEPAGE=...". Every entry needs an '=', since the key would otherwise
    // be empty and match every string.
    for (const auto& add : env) {
        const auto key = add.substr(0, add.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
        envStrings.push_back(add);
    }
    // These arrays point into argv and envStrings, so they are filled only once envStrings has
    // stopped growing; a later push_back could move the strings. Both must end in a null pointer.
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // On failure id stays -1, which the destructor takes as nothing to stop.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        id = pid;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child()
{
    // This guard is vital: kill() with -1 signals every process the user may signal, and with 0
    // the caller's own process group.
    if (id <= 0)
        return;
    ::kill(id, SIGTERM);
    // Grants up to 100 * 20 ms = 2 s for an orderly exit before SIGKILL. waitpid() also reaps the
    // child, so no zombie remains.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(id, nullptr, WNOHANG) == id)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(id, SIGKILL);
    ::waitpid(id, nullptr, 0);
}

namespace {

class Pulse final : public SoundServer {
public:
    bool ok() const override { return pulse.ok(); }
    const char* name() const override { return "PulseAudio 16"; }
    int serverPid() const override
    {
        std::ifstream in(pulse.dir() + "pid");
        int pid = 0;
        in >> pid;
        return pid;
    }
    bool loadVirtualSink(const std::string& sink, const std::string& description) override
    {
        // As the installer makes it on PulseAudio: no rewinds.
        return pulse
                   .pactl({"load-module", "module-null-sink", "sink_name=" + sink, "rate=48000", "norewinds=1",
                           "sink_properties='device.description=\"" + description + "\"'"})
                   .exitCode
            == 0;
    }

private:
    test::PrivatePulse pulse;
};

class PipeWire final : public SoundServer {
public:
    explicit PipeWire(int quantum)
    {
        std::string tmpl = "/tmp/tarno-pipewire.XXXXXX";
        // mkdtemp() replaces the X's in place, so tmpl holds the real name afterwards. On failure
        // root stays empty and ok() stays false.
        if (!::mkdtemp(tmpl.data()))
            return;
        root = tmpl;
        if (const char* s = std::getenv("PULSE_SERVER"))
            previous = s;
        const std::string bus = "unix:path=" + root + "/bus";
        // The runtime folder is set to root so that the sockets appear there, where the waits
        // below look for them.
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + root, "HOME=" + root, "DBUS_SESSION_BUS_ADDRESS=" + bus,
                                           "PIPEWIRE_RUNTIME_DIR=" + root, "XDG_CONFIG_HOME=" + root + "/config",
                                           "XDG_STATE_HOME=" + root + "/state", "DISPLAY="};
        children.push_back(std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus}, env));
        wait([&] { return std::filesystem::exists(root + "/bus"); });
        children.push_back(std::make_unique<Child>(std::vector<std::string>{"pipewire"}, env));
        wait([&] { return std::filesystem::exists(root + "/pipewire-0"); });
        children.push_back(std::make_unique<Child>(std::vector<std::string>{"wireplumber"}, env));
        children.push_back(std::make_unique<Child>(std::vector<std::string>{"pipewire-pulse"}, env));
        ::setenv("PULSE_SERVER", ("unix:" + root + "/pulse/native").c_str(), 1);
        // The results of the earlier waits are not kept; an answer from pactl decides. The probe
        // inherits PULSE_SERVER, so the variable has to be set first.
        running = wait([&] { return platform::runProgram({"pactl", "info"}, 3000).exitCode == 0; });
        if (running && quantum > 0) {
            // The runtime folder is passed through env because this process keeps its own. At 48
            // kHz, 256 frames make a period of 5.3 ms.
            platform::runProgram({"env", "PIPEWIRE_RUNTIME_DIR=" + root, "XDG_RUNTIME_DIR=" + root, "pw-metadata", "-n",
                                  "settings", "0", "clock.force-quantum", std::to_string(quantum)},
                                 5000);
        }
    }
    ~PipeWire() override
    {
        // A vector does not promise the order in which it destroys its elements, hence the loop.
        // The children must also be gone before their folder is removed.
        while (!children.empty())
            children.pop_back(); // last started, first stopped
        if (previous.empty())
            ::unsetenv("PULSE_SERVER");
        else
            ::setenv("PULSE_SERVER", previous.c_str(), 1);
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    bool ok() const override { return running; }
    const char* name() const override { return "PipeWire 0.3.65 + pipewire-pulse"; }
    // Index 1 is pipewire itself, started after the bus; pipewire-pulse is a separate process and
    // not covered by this pid.
    int serverPid() const override { return children.size() > 1 ? children[1]->pid() : 0; }
    bool loadVirtualSink(const std::string& sink, const std::string& description) override
    {
        return platform::runProgram({"pactl", "load-module", "module-null-sink", "sink_name=" + sink, "rate=48000",
                                     "sink_properties=device.description=\"" + description + "\""},
                                    10000)
                   .exitCode
            == 0;
    }

private:
    template <class F>
    static bool wait(F&& ready)
    {
        // 100 tries 50 ms apart give about 5 s, plus the time ready() takes, which counts when it
        // runs a program.
        for (int i = 0; i < 100; ++i) {
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string root, previous;
    std::vector<std::unique_ptr<Child>> children;
    bool running = false;
};

} // namespace

std::unique_ptr<SoundServer> startPulseAudio()
{
    return std::make_unique<Pulse>();
}

std::unique_ptr<SoundServer> startPipeWire(int quantum)
{
    return std::make_unique<PipeWire>(quantum);
}

} // namespace tarno::bench
