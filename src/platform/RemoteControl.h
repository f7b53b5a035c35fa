#pragma once
// The channel between `tarno --play ...` and the running instance: a local
// stream socket in the user's private runtime folder, one request and one
// answer per connection. Only the user who runs the instance may talk to it.
// What travels over it is the core's business (app/RemoteRequest.h).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarno::platform {

// Where the instance of this user listens; empty when no private folder for
// it exists or can be made.
std::string remoteControlSocketPath();

struct RemoteExchange {
    enum class Outcome {
        Answered,   // `reply` holds what the instance said
        NoInstance, // nobody listens there
        Failed,     // somebody listens but it went wrong: `error` says what
    };
    Outcome outcome = Outcome::NoInstance;
    std::string reply;
    std::string error;
};

// Sends `request` (one line, "\n" included) and reads the answer until the
// instance closes the connection, waiting at most `timeoutMs` in all.
// Blocking; needs no event loop, so the command starts and ends quickly.
RemoteExchange sendRemoteRequest(const std::string& socketPath, const std::string& request, int timeoutMs);

// True when the peer of a connected local socket runs as our own user.
bool peerIsSameUser(int socketDescriptor);

// The instance's side. Listens while it lives; the handler gets each
// request line (without "\n") on the UI thread and returns the answer.
class RemoteControlServer {
public:
    virtual ~RemoteControlServer() = default;
};

using RemoteRequestHandler = std::function<std::string(std::string_view line)>;

// nullptr with the reason in `error` when it cannot listen (for instance
// because another instance of the same user already answers there).
std::unique_ptr<RemoteControlServer> startRemoteControlServer(const std::string& socketPath,
                                                              RemoteRequestHandler handler, std::string& error);

} // namespace tarno::platform
