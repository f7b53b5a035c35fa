// Replays a harness's corpus without libFuzzer (any compiler): every file of
// the folder once, in name order. Inputs named in the known-failing list
// (faults found but not mended yet) are run in a child process so they
// cannot end the replay; one that passes by now is reported, so its line
// can go.
//
//   replay <corpus folder> <known-failing list> <harness name>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Lines "<harness>/<file>  <why>"; "#" starts a comment.
std::map<std::string, std::string> knownFailing(const std::string& listPath, const std::string& harness)
{
    std::map<std::string, std::string> known;
    std::ifstream list(listPath);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name) || name.starts_with('#') || !name.starts_with(harness + "/"))
            continue;
        std::string why;
        std::getline(fields >> std::ws, why);
        known[name.substr(harness.size() + 1)] = why;
    }
    return known;
}

void run(const std::string& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool passesInChild(const std::string& bytes)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        run(bytes);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <corpus folder> <known-failing list> <harness>\n", argv[0]);
        return 2;
    }
    const std::string harness = argv[3];
    auto known = knownFailing(argv[2], harness);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs in %s\n", argv[1]);
        return 1;
    }

    int replayed = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string name = file.filename().string();
        if (auto k = known.find(name); k != known.end()) {
            const bool passes = passesInChild(bytes);
            std::printf("%s %s (known failing: %s)\n", passes ? "PASSES NOW, drop from the list:" : "skipped",
                        name.c_str(), k->second.c_str());
            known.erase(k);
            continue;
        }
        std::printf("%s\n", name.c_str());
        std::fflush(stdout);
        run(bytes);
        ++replayed;
    }
    for (const auto& [name, why] : known)
        std::printf("listed as known failing but not in the corpus: %s/%s\n", harness.c_str(), name.c_str());
    std::printf("%d inputs replayed\n", replayed);
    return 0;
}
