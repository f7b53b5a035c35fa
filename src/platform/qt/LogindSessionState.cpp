// logind's view of this process's session on the system bus: `LockedHint`
// (the desktop's lock screen is up) and `Active` (this session has the seat,
// not another user's or a text console). Both are asked once and then
// followed through PropertiesChanged. Every call is asynchronous, so a slow
// or missing logind never holds up the window; until it answers, and
// without it, the session counts as in front.

#include "platform/SessionState.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

#include <cstdlib>
#include <unistd.h>

namespace tarno::platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

class LogindSessionState final : public QObject, public SessionState {
    Q_OBJECT
public:
    LogindSessionState() : bus(QDBusConnection::systemBus())
    {
        if (!bus.isConnected())
            return;
        // The session the desktop started us in; a process started outside
        // one (a user service) is placed by its process id.
        const char* id = std::getenv("XDG_SESSION_ID");
        QDBusMessage ask = id && *id
            ? QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetSession"))
            : QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetSessionByPID"));
        if (id && *id)
            ask << QString::fromLocal8Bit(id);
        else
            ask << uint(::getpid());
        call(ask, [this](const QDBusMessage& reply) {
            const QList<QVariant> args = reply.arguments();
            if (args.isEmpty())
                return;
            follow(qvariant_cast<QDBusObjectPath>(args.first()).path());
        });
    }

    bool inFront() const override { return !locked && active; }
    void onChange(std::function<void()> changed) override { handler = std::move(changed); }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        if (interface != sessionInterface)
            return;
        take(changed);
        if (invalidated.contains(QLatin1String("LockedHint")) || invalidated.contains(QLatin1String("Active")))
            askAll();
    }

private:
    template <typename Then>
    void call(const QDBusMessage& message, Then then)
    {
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [then](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage)
                then(reply);
        });
    }

    void follow(const QString& path)
    {
        if (path.isEmpty())
            return;
        sessionPath = path;
        bus.connect(service, sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        askAll();
    }

    void askAll()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(service, sessionPath, propertiesInterface, QStringLiteral("GetAll"));
        ask << sessionInterface;
        call(ask, [this](const QDBusMessage& reply) {
            const QList<QVariant> args = reply.arguments();
            if (!args.isEmpty())
                take(qdbus_cast<QVariantMap>(args.first()));
        });
    }

    void take(const QVariantMap& values)
    {
        const bool before = inFront();
        if (auto it = values.find(QStringLiteral("LockedHint")); it != values.end())
            locked = plain(*it).toBool();
        if (auto it = values.find(QStringLiteral("Active")); it != values.end())
            active = plain(*it).toBool();
        if (inFront() != before && handler)
            handler();
    }

    static QVariant plain(const QVariant& value)
    {
        return value.canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(value).variant() : value;
    }

    QDBusConnection bus;
    QString sessionPath;
    bool locked = false;
    bool active = true;
    std::function<void()> handler;
};

} // namespace

std::unique_ptr<SessionState> makeSystemSessionState()
{
    return std::make_unique<LogindSessionState>();
}

} // namespace tarno::platform

#include "LogindSessionState.moc"
