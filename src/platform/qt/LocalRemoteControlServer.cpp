// The instance's side of the remote control: a QLocalServer on the socket
// path, readable and writable by our user only, that checks each peer's user
// as well (the folder's rights are the first guard, this the second). It
// binds the path itself, never through a file renamed onto it, so binding
// over a socket that is there fails; the instance lock decides which of
// two instances starting at once may clear a stale one away.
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
// An "add" carries many paths and may be longer.
constexpr qsizetype MaxLineBytes = 4096;
constexpr qsizetype MaxAddLineBytes = 64 * 1024;
// How long a probe of an existing socket waits for its owner.
constexpr int ProbeTimeoutMs = 1000;

// An answer that goes on: written while the client is there.
class SocketAnswer final : public RemoteAnswer {
public:
    explicit SocketAnswer(QLocalSocket* socket) : socket(socket) {}
    void send(std::string_view text) override
    {
        if (socket)
            socket->write(text.data(), static_cast<qint64>(text.size()));
    }
    void end() override
    {
        if (socket)
            socket->disconnectFromServer();
        socket = nullptr;
    }

private:
    QPointer<QLocalSocket> socket;
};

class Later final : public RemoteAnswerLater {
public:
    explicit Later(QLocalSocket* socket) : socket(socket) {}
    std::shared_ptr<RemoteAnswer> keepOpen() override
    {
        if (!answer)
            answer = std::make_shared<SocketAnswer>(socket);
        return answer;
    }
    bool keptOpen() const { return static_cast<bool>(answer); }

private:
    QLocalSocket* socket;
    std::shared_ptr<RemoteAnswer> answer;
};

class LocalRemoteControlServer final : public RemoteControlServer {
public:
    LocalRemoteControlServer(std::unique_ptr<RemoteControlLock> l, RemoteRequestHandler h)
        : lock(std::move(l)), handler(std::move(h))
    {
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] { takeConnections(); });
    }

    bool listen(const QString& path, std::string& error)
    {
        if (server.listen(path)) {
            // Qt binds with the process's umask; the folder is private
            // already, this keeps the socket so as well.
            ::chmod(path.toLocal8Bit().constData(), S_IRUSR | S_IWUSR);
            return true;
        }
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
                if (guarded && !guarded->property("answered").toBool())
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
        buffer += socket->read(MaxAddLineBytes + 1 - buffer.size());
        const qsizetype limit = buffer.startsWith("add ") ? MaxAddLineBytes : MaxLineBytes;
        const qsizetype end = buffer.indexOf('\n');
        if (end < 0 && buffer.size() <= limit)
            return;
        // Over-long: the handler refuses it by its length, unread beyond that.
        const QByteArray line = end < 0 ? buffer : buffer.left(end);
        pending.remove(socket);
        socket->setProperty("answered", true);
        Later later(socket);
        const std::string answer =
            handler(std::string_view(line.constData(), static_cast<size_t>(line.size())), later);
        socket->write(answer.data(), static_cast<qint64>(answer.size()));
        if (!later.keptOpen())
            socket->disconnectFromServer();
    }

    // Let go of only after the server has closed and removed its socket.
    std::unique_ptr<RemoteControlLock> lock;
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
    // While another instance of ours lives (one that is in another
    // documents folder, say) it holds the lock and keeps its socket.
    std::unique_ptr<RemoteControlLock> lock = lockRemoteControl(socketPath, error);
    if (!lock)
        return nullptr;
    // With the lock, a socket file is one left by an instance that is gone,
    // unless some other program listens there.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = socketPath + " exists and is not a socket";
            return nullptr;
        }
        RemoteExchange probe = sendRemoteRequest(socketPath, "\n", ProbeTimeoutMs);
        if (probe.outcome != RemoteExchange::Outcome::NoInstance) {
            error = "another program already answers on " + socketPath;
            return nullptr;
        }
        QLocalServer::removeServer(QString::fromStdString(socketPath));
    }
    auto server = std::make_unique<LocalRemoteControlServer>(std::move(lock), std::move(handler));
    if (!server->listen(QString::fromStdString(socketPath), error))
        return nullptr;
    return server;
}

} // namespace tarno::platform
