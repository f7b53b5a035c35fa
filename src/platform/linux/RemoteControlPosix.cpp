#include "platform/RemoteControl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

bool peerIsSameUser(int socketDescriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

} // namespace tarno::platform
