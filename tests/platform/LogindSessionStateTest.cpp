// logind's session state as Tarno follows it, against a private bus daemon on
// which a stand-in logind (fake-login1.py) owns org.freedesktop.login1. The
// system bus is where Tarno looks, so the private bus is given as it.
#include "platform/SessionState.h"
#include "support/QtEventWait.h"
#include "support/TempDir.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace tarno;

namespace {

class LogindSession : public ::testing::Test {
protected:
    test::TempDir dir;
    QProcess bus;
    QProcess logind;
    std::unique_ptr<platform::SessionState> state;
    int changes = 0;

    void SetUp() override
    {
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:path=") + QString::fromStdString(dir.file("bus"))});
        ASSERT_TRUE(bus.waitForStarted()) << "dbus-daemon";
        ASSERT_TRUE(test::waitUntilWithEvents([&] { return bus.canReadLine(); }, 20000));
        const QByteArray address = bus.readLine().trimmed();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);
    }

    void TearDown() override
    {
        state.reset();
        for (QProcess* p : {&logind, &bus})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    }

    // The stand-in, with the session locked from the start when asked.
    void startLogind(bool lockedAtStart)
    {
        // Debian's own interpreter, where python3-dbus and python3-gi live.
        logind.start(QStringLiteral("/usr/bin/python3"), {QString::fromUtf8(std::getenv("TARNO_FAKE_LOGIN1")),
                                                 qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS")});
        ASSERT_TRUE(logind.waitForStarted()) << "python3";
        ASSERT_TRUE(test::waitUntilWithEvents([&] { return logind.canReadLine(); }, 20000))
            << logind.readAllStandardError().toStdString();
        ASSERT_EQ(logind.readLine().trimmed(), "ready");
        if (lockedAtStart)
            tell("LockedHint 1");
    }

    void tell(const char* line)
    {
        logind.write(QByteArray(line) + '\n');
        ASSERT_TRUE(test::waitUntilWithEvents([&] { return logind.canReadLine(); }, 20000)) << line;
        ASSERT_EQ(logind.readLine().trimmed(), "done");
    }

    void follow()
    {
        changes = 0;
        state = platform::makeSystemSessionState();
        state->onChange([this] { ++changes; });
    }
};

} // namespace

TEST_F(LogindSession, FollowsLockAndSeatOfItsOwnSession)
{
    struct Step {
        const char* tell;
        bool inFront;
    } steps[] = {
        {"LockedHint 0", true},
        {"LockedHint 1", false},
        {"LockedHint 0", true},
        {"Active 0", false}, // another user's session, or a text console, has the seat
        {"LockedHint 1", false},
        {"Active 1", false}, // back in front but still locked
        {"Invalidate LockedHint 0", true}, // told without the value: asked again
    };
    // Found by the session id the desktop gave, and by the process alone.
    for (const char* sessionId : {"31", ""}) {
        SCOPED_TRACE(std::string("XDG_SESSION_ID=") + sessionId);
        if (*sessionId)
            ::setenv("XDG_SESSION_ID", sessionId, 1);
        else
            ::unsetenv("XDG_SESSION_ID");
        if (logind.state() != QProcess::NotRunning) {
            logind.kill();
            logind.waitForFinished();
        }
        startLogind(true);
        follow();
        EXPECT_TRUE(state->inFront()) << "in front until logind has answered";
        ASSERT_TRUE(test::waitUntilWithEvents([&] { return !state->inFront(); })) << "locked at the start";
        EXPECT_EQ(changes, 1);
        int transitions = 1;
        bool front = false;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.tell);
            tell(step.tell);
            // Signals arrive in order: a step that changes nothing is proven
            // by the next one that does.
            EXPECT_TRUE(test::waitUntilWithEvents([&] { return state->inFront() == step.inFront; }));
            transitions += step.inFront != front;
            front = step.inFront;
        }
        EXPECT_EQ(changes, transitions) << "told of each change, and only of changes";
    }
}

TEST_F(LogindSession, WithoutLogindKeysAreReadAsAlways)
{
    struct Case {
        const char* name;
        const char* sessionId;
        bool logind;
    } cases[] = {
        {"nobody owns logind's name", "31", false},
        {"logind knows no such session", "99", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("XDG_SESSION_ID", c.sessionId, 1);
        if (c.logind && logind.state() == QProcess::NotRunning)
            startLogind(true);
        follow();
        test::processEventsFor(500);
        EXPECT_TRUE(state->inFront());
        EXPECT_EQ(changes, 0);
    }
}
