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

using Clock = std::chrono::steady_clock;

// A folder only we can enter: ours, not a link, no rights for others.
bool isPrivateFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

enum class Connection { Made, NoInstance, Busy, Failed };

// Connects without ever blocking past `deadline`. A local socket does not
// wait in connect() when it cannot be taken yet: it says EAGAIN (the
// instance's backlog is full), and we try again until the time is up.
Connection connectBefore(const Descriptor& socket, const std::string& socketPath, Clock::time_point deadline,
                         std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return Connection::NoInstance;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (socket.get() < 0) {
        error = std::strerror(errno);
        return Connection::Failed;
    }
    for (;;) {
        // EISCONN: an attempt cut short by a signal went through after all.
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EISCONN)
            return Connection::Made;
        // No socket file, or one left behind by an instance that is gone.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return Connection::NoInstance;
        if (errno != EAGAIN && errno != EINTR) {
            error = "cannot connect to " + socketPath + ": " + std::strerror(errno);
            return Connection::Failed;
        }
        if (millisecondsLeft(deadline) == 0) {
            error = "the instance did not answer in time (it takes no connection)";
            return Connection::Busy;
        }
        ::usleep(static_cast<useconds_t>(std::min(10, millisecondsLeft(deadline)) * 1000));
    }
}

Descriptor localSocket() { return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

// Connects and sends the whole request before `deadline`; the outcome is
// Answered when that worked, for the caller to go on reading.
RemoteExchange connectAndSend(const Descriptor& socket, const std::string& socketPath, const std::string& request,
                              Clock::time_point deadline)
{
    RemoteExchange result;
    switch (connectBefore(socket, socketPath, deadline, result.error)) {
    case Connection::NoInstance:
        return result;
    case Connection::Busy:
    case Connection::Failed:
        result.outcome = RemoteExchange::Outcome::Failed;
        return result;
    case Connection::Made:
        break;
    }
    result.outcome = RemoteExchange::Outcome::Failed;
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{socket.get(), POLLOUT, 0};
            if (errno == EAGAIN && ::poll(&p, 1, millisecondsLeft(deadline)) == 0) {
                result.error = "the instance did not take the request in time";
                return result;
            }
            continue;
        }
        if (n <= 0) {
            result.error = std::string("the instance did not take the request: ") + std::strerror(errno);
            return result;
        }
        sent += static_cast<size_t>(n);
    }
    result.outcome = RemoteExchange::Outcome::Answered;
    return result;
}

} // namespace

RemoteControlPath remoteControlSocketPath(RemoteControlRole role)
{
    // The desktop's runtime folder is private to the user and lives as long
    // as the login; without one, a private folder of our own in the
    // temporary folder, which only the instance makes: a client that finds
    // none knows that no instance listens there.
    RemoteControlPath result;
    std::string folder;
    std::string named;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = runtime;
        named = "the runtime folder " + folder + " (XDG_RUNTIME_DIR)";
    } else {
        const char* temporary = std::getenv("TMPDIR");
        folder = std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/tarno-"
            + std::to_string(::geteuid());
        named = "the folder " + folder;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
            if (role == RemoteControlRole::Client)
                return {folder + '/' + SocketName, {}};
            if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
                result.problem = "cannot make " + named + ": " + std::strerror(errno);
                return result;
            }
        }
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        result.problem = "cannot use " + named + ": " + std::strerror(errno);
        return result;
    }
    if (!isPrivateFolder(folder)) {
        result.problem = "cannot use " + named + ": it is not a folder of this user's alone";
        return result;
    }
    std::string path = folder + '/' + SocketName;
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        result.problem = "cannot use " + named + ": its path is too long for a socket";
        return result;
    }
    result.path = std::move(path);
    return result;
}

namespace {

class FlockLock final : public RemoteControlLock {
public:
    explicit FlockLock(int fd) : fd(fd) {}
    ~FlockLock() override { ::close(fd); }

private:
    int fd;
};

} // namespace

std::unique_ptr<RemoteControlLock> lockRemoteControl(const std::string& socketPath, std::string& error)
{
    // The file stays: removing it would let a third instance lock a new
    // file while the second still holds the old one.
    const std::string lockPath = socketPath + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "another Tarno already listens on " + socketPath
                                     : "cannot lock " + lockPath + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FlockLock>(fd);
}

RemoteExchange sendRemoteRequest(const std::string& socketPath, const std::string& request, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const Descriptor socket = localSocket();
    RemoteExchange result = connectAndSend(socket, socketPath, request, deadline);
    if (result.outcome != RemoteExchange::Outcome::Answered)
        return result;
    result.outcome = RemoteExchange::Outcome::Failed;
    for (;;) {
        pollfd p{socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            result.error = "the instance did not answer in time";
            return result;
        }
        char buffer[4096];
        ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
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
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const Descriptor socket = localSocket();
    RemoteExchange result = connectAndSend(socket, socketPath, request, deadline);
    if (result.outcome != RemoteExchange::Outcome::Answered)
        return result;
    result.outcome = RemoteExchange::Outcome::Failed;
    // Once the first line is in, the instance is at work: it may take as
    // long as the work does, and the connection ends with it.
    bool firstLine = true;
    std::string pending;
    for (;;) {
        pollfd p{socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, firstLine ? millisecondsLeft(deadline) : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            result.error = "the instance did not answer in time";
            return result;
        }
        char buffer[4096];
        ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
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

// Whether something listens on the socket now. A full backlog counts: an
// instance is there, only busy.
bool listening(const std::string& socketPath)
{
    std::string error;
    const Descriptor socket = localSocket();
    const Connection c = connectBefore(socket, socketPath, Clock::now() + std::chrono::milliseconds(200), error);
    return c == Connection::Made || c == Connection::Busy;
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
