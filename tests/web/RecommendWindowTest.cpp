#include "cliplist/Fakes.h"
#include "cliplist/MainWindow.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"
#include "support/TempDir.h"
#include "web/RecommendLauncher.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

using namespace tarno;

namespace {

// Before the web engine starts: its sandbox refuses to run as root (as the
// test machines do), and Xvfb has no GPU.
const bool webEngineEnvironment = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-gpu-compositing");
    return true;
}();

constexpr int Patience = 60000; // the web engine's first start can be slow

struct RecordingShell : platform::Shell {
    std::vector<std::string> opened;
    void open(const std::string& target) override { opened.push_back(target); }
    bool saw(const std::string& target) const { return std::find(opened.begin(), opened.end(), target) != opened.end(); }
};

// Stands in for the desktop's handlers of other schemes (a mail program, a
// torrent client, anything a program registered): records what reaches them.
class OpenerRecorder : public QObject {
    Q_OBJECT
public:
    explicit OpenerRecorder(QStringList schemes) : schemes(std::move(schemes))
    {
        for (const QString& scheme : this->schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenerRecorder() override
    {
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    QStringList schemes;
};

// A page that is one link over its whole area; its click tells the program
// it happened before the link is followed, and its load tells it is there.
QByteArray linkPage(const char* href, const char* name)
{
    return QByteArray("<!doctype html><html><body><a href=\"") + href +
           "\" style=\"position:fixed;left:0;top:0;right:0;bottom:0;display:block\" onclick=\"GGTCURL("
           "'https://example.org/clicked-" + name + "')\">" + name + "</a><script>GGTCURL('https://example.org/loaded-" +
           name + "');</script></body></html>";
}

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("WebEngine");
}

QByteArray page(const char* script)
{
    return QByteArray("<!doctype html><html><head><meta charset=\"utf-8\"></head><body><p>推荐</p><script>") + script +
           "</script></body></html>";
}

// Serves fixed pages on the loopback interface only.
class PageServer {
public:
    explicit PageServer(QMap<QByteArray, QByteArray> pages) : pages(std::move(pages))
    {
        listening = server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
    }

    bool isListening() const { return listening; }
    std::string address(const char* path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.serverPort()) + path;
    }

private:
    void serve(QTcpSocket* socket)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            const auto found = pages.constFind(request->split(' ').value(1));
            const bool ok = found != pages.constEnd();
            const QByteArray body = ok ? *found : QByteArray("not here");
            socket->write(QByteArray(ok ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                        : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n") +
                          "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QMap<QByteArray, QByteArray> pages;
    QTcpServer server;
    bool listening = false;
};

class RecommendWindowTest : public ::testing::Test {
protected:
    RecordingShell shell;
    PageServer server{{
        {"/plain", page("")},
        {"/links", page(R"JS(
            GGTCURL("/bin/sh");
            GGTCURL("file:///etc/passwd");
            GGTCURL("javascript:alert(1)");
            GGTCURL("https://example.org/x");
            GGTCURL("https://example.org/done");
        )JS")},
        {"/tab", QByteArray(R"HTML(<!doctype html><html><body>
            <input id="a" onfocus="GGTCURL('https://example.org/a')">
            <input id="b" onfocus="GGTCURL('https://example.org/b')">
            <script>GGTCURL("https://example.org/loaded");</script>
            </body></html>)HTML")},
        {"/link-mailto", linkPage("mailto:a@example.org", "mailto")},
        {"/link-magnet", linkPage("magnet:?xt=urn:btih:0123456789abcdef", "magnet")},
        {"/link-custom", linkPage("tarno-test-handler:run", "custom")},
        {"/link-http", linkPage("/next", "http")},
        {"/next", page("GGTCURL('https://example.org/next-loaded');")},
        {"/modal-xxk", page("GGTXXK('hi'); GGTCURL('https://example.org/after');")},
        {"/modal-alert", page("alert('own'); GGTCURL('https://example.org/after');")},
        {"/modal-confirm", page("confirm('sure?'); GGTCURL('https://example.org/after');")},
        {"/modal-prompt", page("prompt('name?', 'x'); GGTCURL('https://example.org/after');")},
        {"/boxes", page(R"JS(
            GGTXXK("<b>hi</b>");
            GGTXXK("second");
            alert("<i>own</i>");
            GGTCURL("https://example.org/after");
        )JS")},
    }};
    QWidget owner; // stands in for the main window

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        owner.resize(563, 729);
        owner.show();
    }

    web::RecommendLauncher* launcher(const char* path)
    {
        return new web::RecommendLauncher(&owner, shell, server.address(path), QStringLiteral(TARNO_PLUGIN_DIR));
    }
};

} // namespace

TEST_F(RecommendWindowTest, OpensOnceFromTheTimerAsAResizableWindowFilledByTheView)
{
    auto* l = launcher("/plain");
    ASSERT_TRUE(l->arm());
    EXPECT_FALSE(webEngineMapped()) << "nothing of the web engine before the window opens";
    ASSERT_TRUE(QTest::qWaitFor([&] { return l->window() != nullptr; }, Patience));
    EXPECT_FALSE(l->timer()->isActive());
    EXPECT_TRUE(webEngineMapped());

    QWidget* window = l->window();
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarno_推荐"));
    EXPECT_EQ(window->size(), QSize(843, 523));
    EXPECT_LT(window->minimumWidth(), 843);
    EXPECT_GT(window->maximumWidth(), 843);

    auto* view = window->findChild<QWidget*>(QStringLiteral("view"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == window->rect(); }, Patience));
    window->resize(1000, 640);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == QRect(0, 0, 1000, 640); }, Patience));

    EXPECT_FALSE(l->arm());
    EXPECT_FALSE(l->openWindow()) << "one window per run";
}

TEST_F(RecommendWindowTest, LinksOpenOnlyForWebAddresses)
{
    auto* l = launcher("/links");
    ASSERT_TRUE(l->openWindow());
    // The page's calls arrive in order, so once the last one is in, any of
    // the refused ones would be in too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.saw("https://example.org/done"); }, Patience));
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://example.org/x", "https://example.org/done"}));
}

TEST_F(RecommendWindowTest, MessagesShowAsPlainTextOneAfterTheOtherWhileTheScriptWaits)
{
    struct Seen {
        QString caption;
        QString text;
        Qt::TextFormat format;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool scriptWentOn; // the call after both boxes had already happened
    };
    std::vector<Seen> seen;
    qsizetype mostBoxesAtOnce = 0;
    QPointer<QMessageBox> current;
    int ticksShown = 0;

    // The boxes run their own event loops, so they are watched from a timer
    // that keeps firing inside them.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes.append(box);
        mostBoxesAtOnce = std::max(mostBoxesAtOnce, boxes.size());
        if (boxes.isEmpty())
            return;
        QMessageBox* box = boxes.first();
        if (box != current) {
            current = box;
            ticksShown = 0;
            seen.push_back({box->windowTitle(), box->text(), box->textFormat(), box->icon(), box->standardButtons(),
                            shell.saw("https://example.org/after")});
        }
        // Each box stays a moment, long enough for a second one shown too
        // early to be counted.
        if (++ticksShown == 6)
            box->button(QMessageBox::Ok)->click();
    });
    watch.start();

    auto* l = launcher("/boxes");
    ASSERT_TRUE(l->openWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.saw("https://example.org/after"); }, Patience));
    watch.stop();

    // The page's own alert() is no GGTXXK, but its text is as foreign.
    const struct {
        QString caption;
        QString text;
    } expected[] = {
        {QStringLiteral("客服君"), QStringLiteral("<b>hi</b>")},
        {QStringLiteral("客服君"), QStringLiteral("second")},
        {QStringLiteral("信息："), QStringLiteral("<i>own</i>")},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    EXPECT_EQ(mostBoxesAtOnce, 1);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].caption, expected[i].caption);
        EXPECT_EQ(seen[i].text, expected[i].text);
        EXPECT_EQ(seen[i].format, Qt::PlainText);
        EXPECT_EQ(seen[i].icon, QMessageBox::Information);
        EXPECT_EQ(seen[i].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_FALSE(seen[i].scriptWentOn);
    }
}

TEST_F(RecommendWindowTest, TabMovesThroughThePageRatherThanOutOfTheView)
{
    auto* l = launcher("/tab");
    ASSERT_TRUE(l->openWindow());
    QWidget* window = l->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.saw("https://example.org/loaded"); }, Patience));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Into the first field (clicked again until the view takes input), then Tab.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (shell.saw("https://example.org/a"))
                return true;
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 18));
            return false;
        },
        Patience));
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.saw("https://example.org/b"); }, Patience));
}

// A link to another program's scheme must not reach that program: only web
// pages open, and only inside this window.
TEST_F(RecommendWindowTest, LinksToOtherSchemesReachNoOpener)
{
    OpenerRecorder handlers({QStringLiteral("mailto"), QStringLiteral("magnet"), QStringLiteral("tarno-test-handler")});
    // The web link last: it must still work, and its page loads after the
    // refused ones were clicked.
    for (const char* name : {"mailto", "magnet", "custom", "http"}) {
        SCOPED_TRACE(name);
        auto* l = launcher(("/link-" + std::string(name)).c_str());
        ASSERT_TRUE(l->openWindow());
        QPointer<QWidget> window = l->window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.saw(std::string("https://example.org/loaded-") + name); }, Patience));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Clicked again until the page has seen the click.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (shell.saw(std::string("https://example.org/clicked-") + name))
                    return true;
                QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->rect().center());
                return false;
            },
            Patience));
        if (std::string(name) == "http") {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shell.saw("https://example.org/next-loaded"); }, Patience));
        }
        QTest::qWait(300);
        delete window.data();
    }
    EXPECT_TRUE(handlers.opened.empty()) << handlers.opened.front().toString().toStdString();
}

// A page's boxes wait for the user, but only the page waits: the main window
// goes on working, while the page itself takes no input until the box closes.
TEST_F(RecommendWindowTest, PageBoxesBlockOnlyTheRecommendationWindow)
{
    auto* button = new QPushButton(QStringLiteral("播放"), &owner);
    button->setGeometry(10, 10, 100, 30);
    button->show();
    int ownerClicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++ownerClicks; });

    for (const char* path : {"/modal-xxk", "/modal-alert", "/modal-confirm", "/modal-prompt"}) {
        SCOPED_TRACE(path);
        shell.opened.clear();
        ownerClicks = 0;
        auto* l = launcher(path);
        QPointer<QWidget> window;
        struct Seen {
            bool overThePage = false;
            bool modalToAll = true;
            int ownerClicks = 0;
            bool pageClosed = true;
            bool scriptWentOn = true;
        };
        std::optional<Seen> seen;
        // The box runs its own event loop, so it is looked at, and closed,
        // from a timer that keeps firing inside it.
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (seen)
                return;
            QDialog* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    box = d;
            if (!box)
                return;
            Seen now;
            now.overThePage = box->parentWidget() == window.data();
            now.modalToAll = QApplication::activeModalWidget() != nullptr;
            QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
            now.ownerClicks = ownerClicks;
            QCloseEvent close;
            QApplication::sendEvent(window, &close);
            now.pageClosed = close.isAccepted();
            now.scriptWentOn = shell.saw("https://example.org/after");
            seen = now;
            box->reject();
        });
        watch.start();
        ASSERT_TRUE(l->openWindow());
        window = l->window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.saw("https://example.org/after"); }, Patience));
        watch.stop();
        ASSERT_TRUE(seen) << "no box was shown";
        EXPECT_TRUE(seen->overThePage);
        EXPECT_FALSE(seen->modalToAll) << "not modal to the whole program";
        EXPECT_EQ(seen->ownerClicks, 1) << "the main window must stay usable";
        EXPECT_FALSE(seen->pageClosed) << "the page's window stays while its box is open";
        EXPECT_FALSE(seen->scriptWentOn) << "the script waits for the box";
        delete window.data();
    }
}

// The main window stays usable while a page box is open, so "退出" (or the
// close box, where there is no tray) can come from inside the box's loop.
// The box and its page stand on the stack below that loop: the exit must
// close the box and let the loop return before anything goes.
TEST_F(RecommendWindowTest, ExitWhileAPageBoxIsOpenClosesTheBoxFirst)
{
    enum class Exit { TrayMenu, CloseBox };
    const struct {
        const char* path;
        Exit exit;
    } cases[] = {
        {"/modal-xxk", Exit::TrayMenu}, {"/modal-alert", Exit::TrayMenu}, {"/modal-confirm", Exit::TrayMenu},
        {"/modal-prompt", Exit::TrayMenu}, {"/modal-xxk", Exit::CloseBox}, {"/boxes", Exit::TrayMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.exit == Exit::TrayMenu ? " 退出" : " close box"));
        test::TempDir dir;
        const storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
        storage::Settings settings{layout.settingsFile()};
        test::RecordingPlayer player;
        test::RecordingToasts toasts;
        QPointer<cliplist::MainWindow> main =
            new cliplist::MainWindow(cliplist::MainWindowServices{layout, settings, player, toasts, shell});
        main->show();
        auto* l = new web::RecommendLauncher(main, shell, server.address(c.path), QStringLiteral(TARNO_PLUGIN_DIR));

        QPointer<QDialog> box;
        bool mainGoneWhileBoxShown = false;
        int boxesSeen = 0;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QDialog* shown = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    shown = d;
            if (!shown || shown == box)
                return;
            ++boxesSeen;
            if (box || !main) {
                mainGoneWhileBoxShown = !main;
                shown->reject(); // a box after the exit: a test without the mend must still end
                return;
            }
            box = shown;
            if (c.exit == Exit::TrayMenu) {
                main->findChild<QAction*>(QStringLiteral("退出"))->trigger();
            } else {
                QCloseEvent close;
                QApplication::sendEvent(main, &close);
            }
        });
        watch.start();
        ASSERT_TRUE(l->openWindow());
        EXPECT_TRUE(QTest::qWaitFor([&] { return main.isNull(); }, Patience)) << "the exit must still happen";
        EXPECT_TRUE(box.isNull()) << "the box goes with the window";
        QTest::qWait(500); // a second box of the page would show now
        watch.stop();
        EXPECT_EQ(boxesSeen, 1) << "no box opens once the program is on its way out";
        EXPECT_FALSE(mainGoneWhileBoxShown);
        delete main.data();
    }
}

#include "RecommendWindowTest.moc"
