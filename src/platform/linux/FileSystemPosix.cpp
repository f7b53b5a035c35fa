#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tarno::platform {

namespace {

int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::optional<std::string> readWholeFile(const std::string& path, bool* missing)
{
    if (missing)
        *missing = false;
    const int fd = openRetrying(path.c_str(), O_RDONLY);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        return std::nullopt;
    }
    // Every read is checked: a failure part-way must not pass for the end of
    // the file.
    std::string data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return data;
}

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// A new file of a unique name beside `target`, made with the mode every new
// file gets (0666 less the umask, or what a default ACL says); -1 on failure.
int createTemporary(const std::filesystem::path& folder, const std::string& targetName, std::string& name)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof Letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix)
            c = Letters[pick(random)];
        name = (folder / ("." + targetName + "." + suffix)).string();
        const int fd = openRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool writeFileAtomic(const std::string& path, std::string_view bytes)
{
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string tmpl;
    int fd = createTemporary(folder, target.filename().string(), tmpl);
    if (fd < 0)
        return false;

    // Keep the permissions the file had. The umask is never touched: it
    // belongs to the whole process, and other threads create files too.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);

    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // The rename itself must reach the disk, or a crash may bring back the old name.
    syncFolder(folder.string());
    return true;
}

bool syncFolder(const std::string& folder)
{
    const int dirFd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0)
        return false;
    const bool ok = ::fsync(dirFd) == 0;
    ::close(dirFd);
    return ok;
}

namespace {

class PosixAtomicFile final : public AtomicFile {
public:
    PosixAtomicFile(int fd, std::string temporary, std::string target, std::string folder)
        : fd(fd), temporary(std::move(temporary)), target(std::move(target)), folder(std::move(folder))
    {
    }
    ~PosixAtomicFile() override
    {
        if (fd >= 0)
            ::close(fd);
        if (!committed)
            ::unlink(temporary.c_str());
    }
    PosixAtomicFile(const PosixAtomicFile&) = delete;
    PosixAtomicFile& operator=(const PosixAtomicFile&) = delete;

    bool write(const void* data, std::size_t n) override
    {
        failed = failed || fd < 0 || !writeAll(fd, std::string_view(static_cast<const char*>(data), n));
        return !failed;
    }

    bool commit(bool sync) override
    {
        if (failed || fd < 0 || committed)
            return false;
        bool ok = ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        fd = -1;
        if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
            failed = true;
            return false;
        }
        committed = true;
        if (sync)
            syncFolder(folder);
        return true;
    }

private:
    int fd;
    std::string temporary, target, folder;
    bool failed = false;
    bool committed = false;
};

} // namespace

std::unique_ptr<AtomicFile> createAtomicFile(const std::string& path)
{
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string temporary;
    const int fd = createTemporary(folder, target.filename().string(), temporary);
    if (fd < 0)
        return nullptr;
    // Like writeFileAtomic: a file replaced keeps its permissions.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    return std::make_unique<PosixAtomicFile>(fd, std::move(temporary), path, folder.string());
}

} // namespace tarno::platform
