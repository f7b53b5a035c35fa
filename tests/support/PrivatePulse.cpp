/*
 * Runs a PulseAudio daemon out of a fresh temporary folder that holds its socket, pid file, state,
 * script and log. The constructor makes the folder, saves the old PULSE_SERVER, points the
 * variable at the new socket and starts the daemon; the destructor stops it, puts the variable
 * back and deletes the folder. A restart keeps the folder and the socket path, so the address
 * handed out by server() stays the same.
 */
#include "support/PrivatePulse.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tarno::test {
namespace {

// Gives 0 when the file is missing or holds no number, which alive() takes as no process.
int readPid(const std::string& file)
{
    std::ifstream in(file);
    int pid = 0;
    in >> pid;
    return pid;
}

bool alive(int pid)
{
    // The daemon detaches itself and is no child of the test, so waitpid() could not report its
    // end; its /proc entry is checked instead.
    return pid > 0 && std::filesystem::exists("/proc/" + std::to_string(pid));
}

} // namespace

PrivatePulse::PrivatePulse()
{
    std::string tmpl = "/tmp/tarno-pulse.XXXXXX";
    // mkdtemp() replaces the X's in place, so tmpl holds the real folder name afterwards.
    if (!::mkdtemp(tmpl.data()))
        return;
    root = tmpl + "/";
    std::filesystem::create_directories(root + "state");
    if (const char* s = std::getenv("PULSE_SERVER")) {
        hadPreviousServer = true;
        previousServer = s;
    }
    ::setenv("PULSE_SERVER", server().c_str(), 1);
    running = start({});
}

PrivatePulse::~PrivatePulse()
{
    stop();
    if (hadPreviousServer)
        ::setenv("PULSE_SERVER", previousServer.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
    std::error_code ec;
    if (!root.empty())
        std::filesystem::remove_all(root, ec);
}

std::string PrivatePulse::protocolLine() const
{
    return "load-module module-native-protocol-unix auth-anonymous=1 socket=" + root + "native\n";
}

std::string PrivatePulse::standardScript() const
{
    return ".fail\n" + protocolLine()
        + "load-module module-null-sink sink_name=speakers rate=48000 sink_properties=device.description=\"Speakers\\ (test)\"\n"
          "set-default-sink speakers\n";
}

bool PrivatePulse::start(const std::string& paFile)
{
    std::string script = paFile;
    if (script.empty()) {
        script = root + "session.pa";
        std::ofstream(script) << standardScript();
    }
    // The daemon takes its folders from the environment of the call.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("PULSE_RUNTIME_PATH", root.c_str(), 1);
    ::setenv("PULSE_STATE_PATH", (root + "state").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    // No session bus: with dbus-x11 installed the daemon would autolaunch one
    // on the test display, find the name another daemon there holds, and
    // refuse to start. Unreachable, the bus is only warned about.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because the setenv() below may invalidate what getenv() returned; after that the
    // pointer only tells whether the variable was set.
    const std::string oldBus = bus ? bus : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "no-bus").c_str(), 1);
    // -n skips the default startup script, so just the one given with -F is loaded, and an idle
    // time of -1 keeps the daemon up while no client is connected.
    auto r = platform::runProgram({"pulseaudio", "-n", "-F", script, "--daemonize=yes", "--system=false",
                                   "--exit-idle-time=-1", "--use-pid-file=yes", "--log-target=file:" + root + "pa.log"},
                                  15000);
    ::setenv("HOME", oldHome.c_str(), 1);
    if (bus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", oldBus.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("PULSE_RUNTIME_PATH");
    ::unsetenv("PULSE_STATE_PATH");
    if (!r.started)
        return false;
    // Started does not mean reachable, so pactl is asked until the server answers. The pauses add
    // up to 100 * 50 ms = 5 s, plus the time the pactl runs take.
    for (int i = 0; i < 100; ++i) {
        if (pactl({"info"}).exitCode == 0)
            return running = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void PrivatePulse::stop()
{
    int pid = readPid(root + "pid");
    if (alive(pid)) {
        ::kill(pid, SIGTERM);
        // SIGTERM gets about 100 * 20 ms = 2 s to work before SIGKILL follows.
        for (int i = 0; i < 100 && alive(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (alive(pid))
            ::kill(pid, SIGKILL);
    }
    running = false;
}

bool PrivatePulse::restart(const std::string& paFile)
{
    stop();
    std::error_code ec;
    // A daemon ended by SIGKILL leaves its socket file behind; removing it frees the path for the
    // next one. The error code keeps a missing file from throwing.
    std::filesystem::remove(root + "native", ec);
    return running = start(paFile);
}

platform::RunResult PrivatePulse::pactl(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{"pactl", "--server=" + server()};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::runProgram(argv, 10000);
}

int PrivatePulse::loadNullSink(const std::string& name, const std::string& description, int rate) const
{
    auto r = pactl({"load-module", "module-null-sink", "sink_name=" + name, "rate=" + std::to_string(rate),
                    // Outer quotes for the module argument, inner ones for the property.
                    "sink_properties='device.description=\"" + description + "\"'"});
    if (r.exitCode != 0)
        return -1;
    // pactl prints the index of the new module, so an output of "23" and a newline becomes 23.
    return std::atoi(r.out.c_str());
}

bool PrivatePulse::unloadModule(int index) const
{
    return pactl({"unload-module", std::to_string(index)}).exitCode == 0;
}

bool PrivatePulse::setDefaultSink(const std::string& name) const
{
    return pactl({"set-default-sink", name}).exitCode == 0;
}

} // namespace tarno::test
