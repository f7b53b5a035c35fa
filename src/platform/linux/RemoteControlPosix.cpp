#include "platform/RemoteControl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarno::platform {
namespace {

constexpr const char* SocketName = "tarno-remote-control";

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// A folder only we can enter: ours, not a link, no rights for others.
bool isPrivateFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

std::string remoteControlSocketPath()
{
    // The desktop's runtime folder is private to the user and lives as long
    // as the login; without one, a private folder of our own in /tmp.
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = runtime;
    } else {
        folder = "/tmp/tarno-" + std::to_string(::geteuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    if (!isPrivateFolder(folder))
        return {};
    std::string path = folder + '/' + SocketName;
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

RemoteExchange sendRemoteRequest(const std::string& socketPath, const std::string& request, int timeoutMs)
{
    RemoteExchange result;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return result;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        result.outcome = RemoteExchange::Outcome::Failed;
        result.error = std::strerror(errno);
        return result;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket file, or one left behind by an instance that is gone.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return result;
        result.outcome = RemoteExchange::Outcome::Failed;
        result.error = "cannot connect to " + socketPath + ": " + std::strerror(errno);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    result.outcome = RemoteExchange::Outcome::Failed;
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.error = std::string("the instance did not take the request: ") + std::strerror(errno);
            return result;
        }
        sent += static_cast<size_t>(n);
    }
    for (;;) {
        pollfd p{socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, remaining());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            result.error = "the instance did not answer in time";
            return result;
        }
        char buffer[4096];
        ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = std::string("reading the answer failed: ") + std::strerror(errno);
            return result;
        }
        if (n == 0)
            break;
        result.reply.append(buffer, static_cast<size_t>(n));
    }
    result.outcome = RemoteExchange::Outcome::Answered;
    return result;
}

RemoteExchange streamRemoteRequest(const std::string& socketPath, const std::string& request, int timeoutMs,
                                   const std::function<void(std::string_view line)>& onLine)
{
    RemoteExchange result;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return result;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        result.outcome = RemoteExchange::Outcome::Failed;
        result.error = std::strerror(errno);
        return result;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            return result;
        result.outcome = RemoteExchange::Outcome::Failed;
        result.error = "cannot connect to " + socketPath + ": " + std::strerror(errno);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    result.outcome = RemoteExchange::Outcome::Failed;
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.error = std::string("the instance did not take the request: ") + std::strerror(errno);
            return result;
        }
        sent += static_cast<size_t>(n);
    }
    // Once the first line is in, the instance is at work: it may take as
    // long as the work does, and the connection ends with it.
    bool firstLine = true;
    std::string pending;
    for (;;) {
        pollfd p{socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, firstLine ? remaining() : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            result.error = "the instance did not answer in time";
            return result;
        }
        char buffer[4096];
        ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = std::string("reading the answer failed: ") + std::strerror(errno);
            return result;
        }
        if (n == 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            onLine(std::string_view(pending).substr(0, end));
            pending.erase(0, end + 1);
            firstLine = false;
        }
    }
    if (!pending.empty())
        onLine(pending);
    result.outcome = RemoteExchange::Outcome::Answered;
    return result;
}

namespace {

// Whether something listens on the socket now.
bool listening(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.get() >= 0 && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

bool startInstance(const std::string& socketPath, int timeoutMs, std::string& error)
{
    // One caller starts the program; the others wait on the lock and then
    // find it listening.
    const std::string lockPath = socketPath + ".start";
    Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX) != 0) {
        error = "cannot lock " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    if (listening(socketPath))
        return true;

    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = std::string("cannot find this program: ") + std::strerror(errno);
        return false;
    }
    self[length] = '\0';
    // Its own session and no terminal: it outlives this command, and a pipe
    // reading this command's output ends when this command does.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {self, nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, self, &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = std::string("cannot start Tarno: ") + std::strerror(spawned);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            error = "Tarno ended before it could take the paths";
            return false;
        }
        if (listening(socketPath))
            return true;
        ::usleep(50 * 1000);
    }
    error = "Tarno did not come up in time";
    return false;
}

bool peerIsSameUser(int socketDescriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

} // namespace tarno::platform
