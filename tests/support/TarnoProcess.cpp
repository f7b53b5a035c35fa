#include "support/TarnoProcess.h"

#include "platform/ChildProcess.h"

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

TarnoProcess::TarnoProcess(const std::string& executable, const std::string& home)
{
    std::vector<std::string> env{"HOME=" + home};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 5) != "HOME=")
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = executable;
    char* argv[] = {exe.data(), nullptr};
    if (::posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        child = -1;
}

TarnoProcess::~TarnoProcess()
{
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
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
}

std::string findWindow(const std::string& name)
{
    auto r = platform::runProgram({"xdotool", "search", "--onlyvisible", "--name", name}, 5000);
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

} // namespace tarno::test
