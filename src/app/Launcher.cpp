// `tarno`, the command users and desktop shortcuts run. It answers the
// options that only print or talk to the running instance by itself, and
// links nothing but the C++ runtime for that, so `tarno --play` is done in a
// few milliseconds; for everything else it becomes the program proper,
// "tarno-app", by exec (same process, same arguments). The program lies
// beside it in the build tree and in the private library folder once
// installed.
#include "app/CommandLine.h"
#include "app/RemoteClient.h"
#include "tarno/BuildSettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* ProgramName = "tarno-app";

std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/'));
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace tarno::app;
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (isClientCommand(line))
        return answerClientCommand(line);

    const std::string folder = ownFolder();
    for (const std::string& candidate : {folder + '/' + ProgramName,
                                         folder + '/' + tarno::build::ProgramFolderFromLauncher + '/' + ProgramName}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            ::execv(candidate.c_str(), argv);
            std::fprintf(stderr, "tarno: cannot start %s: %s\n", candidate.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::fprintf(stderr, "tarno: %s is missing beside %s\n", ProgramName, folder.c_str());
    return 1;
}
