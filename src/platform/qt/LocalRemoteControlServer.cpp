// The instance's side of the remote control: a QLocalServer on the socket
// path, readable and writable by our user only, that checks each peer's user
// as well (the folder's rights are the first guard, this the second).
#include "platform/RemoteControl.h"

#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <sys/stat.h>

namespace tarno::platform {
namespace {

// A client that connects and says nothing is dropped after this long.
constexpr int RequestTimeoutMs = 2000;
// Refused unread beyond this: longer than any request the core accepts.
constexpr qsizetype MaxLineBytes = 4096;
// How long a probe of an existing socket waits for its owner.
constexpr int ProbeTimeoutMs = 1000;

class LocalRemoteControlServer final : public RemoteControlServer {
public:
    explicit LocalRemoteControlServer(RemoteRequestHandler h) : handler(std::move(h))
    {
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] { takeConnections(); });
    }

    bool listen(const QString& path, std::string& error)
    {
        if (server.listen(path))
            return true;
        error = server.errorString().toStdString();
        return false;
    }

private:
    void takeConnections()
    {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QObject::destroyed, &server, [this, socket] { pending.remove(socket); });
            if (!peerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
                socket->abort();
                continue;
            }
            QPointer<QLocalSocket> guarded(socket);
            QTimer::singleShot(RequestTimeoutMs, socket, [guarded] {
                if (guarded)
                    guarded->abort();
            });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { readRequest(socket); });
            if (socket->bytesAvailable() > 0)
                readRequest(socket);
        }
    }

    void readRequest(QLocalSocket* socket)
    {
        if (socket->property("answered").toBool())
            return;
        QByteArray& buffer = pending[socket];
        buffer += socket->read(MaxLineBytes + 1 - buffer.size());
        const qsizetype end = buffer.indexOf('\n');
        if (end < 0 && buffer.size() <= MaxLineBytes)
            return;
        // Over-long: the handler refuses it by its length, unread beyond that.
        const QByteArray line = end < 0 ? buffer : buffer.left(end);
        pending.remove(socket);
        socket->setProperty("answered", true);
        const std::string answer = handler(std::string_view(line.constData(), static_cast<size_t>(line.size())));
        socket->write(answer.data(), static_cast<qint64>(answer.size()));
        socket->disconnectFromServer();
    }

    RemoteRequestHandler handler;
    // Before the server: its sockets report their end into it while the
    // server goes down.
    QHash<QLocalSocket*, QByteArray> pending;
    QLocalServer server;
};

} // namespace

std::unique_ptr<RemoteControlServer> startRemoteControlServer(const std::string& socketPath,
                                                              RemoteRequestHandler handler, std::string& error)
{
    if (socketPath.empty()) {
        error = "no private runtime folder for the control socket";
        return nullptr;
    }
    // A socket file that answers belongs to a live instance of ours (one
    // that is in another documents folder, say); it keeps it. One that does
    // not answer was left by an instance that is gone.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = socketPath + " exists and is not a socket";
            return nullptr;
        }
        RemoteExchange probe = sendRemoteRequest(socketPath, "\n", ProbeTimeoutMs);
        if (probe.outcome != RemoteExchange::Outcome::NoInstance) {
            error = "another Tarno already answers on " + socketPath;
            return nullptr;
        }
        QLocalServer::removeServer(QString::fromStdString(socketPath));
    }
    auto server = std::make_unique<LocalRemoteControlServer>(std::move(handler));
    if (!server->listen(QString::fromStdString(socketPath), error))
        return nullptr;
    return server;
}

} // namespace tarno::platform
