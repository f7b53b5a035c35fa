/*
 * Runs the program under test as a child process, watches its exit and CPU use, and finds and
 * closes windows from outside through X. The constructor spawns, exitStatus polls and reaps, and
 * the destructor kills what has not been reaped; `child` and `exited` carry that state between
 * them. An id from findWindow can go straight to requestClose, which turns down the empty string
 * that stands for no match.
 */
#include "support/TarnoProcess.h"

#include "platform/ChildProcess.h"

#include <X11/Xlib.h>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarno::test {

TarnoProcess::TarnoProcess(const std::string& executable, const std::string& home, const std::vector<std::string>& args)
{
    std::vector<std::string> env{"HOME=" + home};
    // The inherited HOME is left out, since with two entries it would be up to the reader which
    // one counts.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 5) != "HOME=")
            env.emplace_back(*e);
    // These pointers lead into the strings of `env`, so they are taken only once it has stopped
    // growing; the same holds for `argv` and `words`.
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{executable};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        child = -1;
}

TarnoProcess::~TarnoProcess()
{
    // Once reaped, the pid may belong to another process, so only an unreaped child is killed. The
    // wait then keeps it from staying a zombie.
    if (child > 0 && !exited) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

std::optional<int> TarnoProcess::exitStatus()
{
    if (child <= 0)
        return -1;
    if (!exited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) != child)
            return std::nullopt;
        // The child can be reaped only once, so the result is kept for later calls. An exit with 3
        // gives 3, a death by SIGKILL 128 + 9 = 137.
        exited = true;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return code;
}

std::chrono::milliseconds TarnoProcess::cpuTime() const
{
    std::ifstream in("/proc/" + std::to_string(child) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold blanks) start after ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // The pid and the name are fields 1 and 2, so counting resumes at 3; 14 and 15 are user and
    // system time in clock ticks.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    // At 100 ticks a second, 150 + 50 ticks give 200 * 1000 / 100 = 2000 ms. Multiplying first
    // keeps the fractions of a second.
    return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
}

std::string findWindow(const std::string& name)
{
    auto r = platform::runProgram({"xdotool", "search", "--onlyvisible", "--name", name}, 5000);
    // With several matches xdotool prints one id per line, and the cut keeps the first.
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

bool requestClose(const std::string& windowId)
{
    if (windowId.empty())
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::stoul(windowId));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask and no propagation the event goes to the client that created the window.
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

} // namespace tarno::test
