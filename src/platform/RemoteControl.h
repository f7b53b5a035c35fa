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

// Where the instance of this user listens: in $XDG_RUNTIME_DIR, or without
// one in a folder of our own in the temporary folder ($TMPDIR, else /tmp).
struct RemoteControlPath {
    std::string path;    // empty when that folder cannot be used
    std::string problem; // then why, naming the folder
};
// The instance makes the folder of its own when it is missing; a client
// only looks, and creates nothing.
enum class RemoteControlRole { Client, Instance };
RemoteControlPath remoteControlSocketPath(RemoteControlRole role);

// Held by the instance that listens, for as long as it listens: another
// instance cannot take it meanwhile, and a crash lets go of it with the
// process, so the socket left behind counts as stale.
class RemoteControlLock {
public:
    virtual ~RemoteControlLock() = default;
};
// nullptr with the reason in `error` when another process holds it.
std::unique_ptr<RemoteControlLock> lockRemoteControl(const std::string& socketPath, std::string& error);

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
// instance closes the connection, waiting at most `timeoutMs` in all:
// connecting (an instance whose backlog is full does not take us), sending
// and reading together.
// Blocking; needs no event loop, so the command starts and ends quickly.
RemoteExchange sendRemoteRequest(const std::string& socketPath, const std::string& request, int timeoutMs);

// For an answer that may be long in coming (adding a voice pack): the time
// limit covers connecting, sending and the answer's first line only; then
// every line (without "\n"), the first too, goes to `onLine` as it
// arrives, until the instance closes the connection. `reply` stays empty.
RemoteExchange streamRemoteRequest(const std::string& socketPath, const std::string& request, int timeoutMs,
                                   const std::function<void(std::string_view line)>& onLine);

// Starts this program anew with no arguments, apart from us (a session of
// its own, no terminal), and waits until it listens on `socketPath`, for at
// most `timeoutMs`. Several callers at once start one program between them.
// False, with the reason in `error`, when it ended or never listened.
bool startInstance(const std::string& socketPath, int timeoutMs, std::string& error);

// True when the peer of a connected local socket runs as our own user.
bool peerIsSameUser(int socketDescriptor);

// The instance's side. Listens while it lives; the handler gets each
// request line (without "\n") on the UI thread and returns the answer.
class RemoteControlServer {
public:
    virtual ~RemoteControlServer() = default;
};

// The rest of an answer that goes on after the handler returned: `send`
// adds text, `end` closes the connection. UI thread only; once the client
// has gone both do nothing.
class RemoteAnswer {
public:
    virtual ~RemoteAnswer() = default;
    virtual void send(std::string_view text) = 0;
    virtual void end() = 0;
};

// Given to the handler: keepOpen() leaves the connection open after what the
// handler returns, for the answer to go on through the object it returns.
class RemoteAnswerLater {
public:
    virtual ~RemoteAnswerLater() = default;
    virtual std::shared_ptr<RemoteAnswer> keepOpen() = 0;
};

using RemoteRequestHandler = std::function<std::string(std::string_view line, RemoteAnswerLater& later)>;

// nullptr with the reason in `error` when it cannot listen (for instance
// because another instance of the same user already answers there).
std::unique_ptr<RemoteControlServer> startRemoteControlServer(const std::string& socketPath,
                                                              RemoteRequestHandler handler, std::string& error);

} // namespace tarno::platform
