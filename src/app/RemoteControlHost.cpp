/*
 * Starts the remote control server and ties its life to a QObject. Each line the server receives
 * goes to answerRequest along with the target, which was moved into the handler. Without a socket
 * path or a started server, the reason is printed and nothing is attached to the owner.
 */
#include "app/RemoteControlHost.h"

#include "platform/RemoteControl.h"

#include <QObject>
#include <cstdio>
#include <memory>

namespace tarno::app {
namespace {

// Holds the server for the owner's lifetime, so the socket goes when it does.
class RemoteControlHolder : public QObject {
public:
    RemoteControlHolder(QObject* owner, std::unique_ptr<platform::RemoteControlServer> s)
        : QObject(owner), server(std::move(s))
    {
    }

private:
    std::unique_ptr<platform::RemoteControlServer> server;
};

} // namespace

void attachRemoteControl(QObject* owner, RemoteTarget target)
{
    const platform::RemoteControlPath socket = platform::remoteControlSocketPath(platform::RemoteControlRole::Instance);
    if (socket.path.empty()) {
        std::fprintf(stderr, "tarno: remote control is off: %s\n", socket.problem.c_str());
        return;
    }
    std::string error;
    auto server = platform::startRemoteControlServer(
        socket.path,
        [target = std::move(target)](std::string_view line, platform::RemoteAnswerLater& later) {
            return answerRequest(line, target, &later);
        },
        error);
    if (!server) {
        std::fprintf(stderr, "tarno: remote control is off: %s\n", error.c_str());
        return;
    }
    // The owner becomes the Qt parent and deletes the holder in its own destructor; the holder's
    // unique_ptr then destroys the server.
    new RemoteControlHolder(owner, std::move(server));
}

} // namespace tarno::app
