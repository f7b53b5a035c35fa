/*
 * Tests when the recommendation launcher arms its timer or opens its window, and how a checked
 * link is encoded on its way to the browser. The launcher tests use blank addresses or an empty
 * plugin folder, so no window should appear and the web engine should stay unloaded. The link test
 * goes through the real desktop shell, with a recorder registered in place of the browser.
 */
#include "platform/qt/DesktopShell.h"
#include "support/TempDir.h"
#include "web/RecommendLauncher.h"
#include "web/WebAddress.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace tarno;

namespace {

struct RecordingShell : platform::Shell {
    std::vector<std::string> opened;
    void open(const std::string& target) override { opened.push_back(target); }
};

// Looks for the library's name in the process's own memory map. This covers the whole process, so
// a web engine loaded by an earlier test in the same run would show up here too.
bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true; // cannot tell: do not let the check pass
    return maps.readAll().contains("WebEngine");
}

// Stands in for the browser: what the desktop's opener would be handed.
class OpenerRecorder : public QObject {
    Q_OBJECT
public:
    OpenerRecorder()
    {
        // Qt calls the handler by this name, so `open` has to stay a slot taking a QUrl.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenerRecorder() override
    {
        // Handlers are registered for the whole process, so they are taken back with the recorder.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

int visibleTopLevelsBesides(const QWidget& owner)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &owner && w->isVisible())
            ++n;
    return n;
}

} // namespace

// The plugin folder given here holds the real plugin: a launcher that ignored
// the blank address would load it and open the window.
TEST(RecommendLauncher, BlankAddressArmsNothingAndNeverMapsTheWebEngine)
{
    for (const char* address : {"", "   ", "\t \xE3\x80\x80"}) {
        SCOPED_TRACE(address);
        RecordingShell shell;
        QWidget owner;
        auto* launcher = new web::RecommendLauncher(&owner, shell, address, QStringLiteral(TARNO_PLUGIN_DIR));
        EXPECT_FALSE(launcher->arm());
        EXPECT_FALSE(launcher->timer()->isActive());
        EXPECT_FALSE(launcher->openWindow());
        EXPECT_EQ(launcher->window(), nullptr);
        EXPECT_EQ(visibleTopLevelsBesides(owner), 0);
    }
    // Checked once after the loop, since one load for any of the addresses would still show in the
    // map.
    EXPECT_FALSE(webEngineMapped());
}

TEST(RecommendLauncher, AddressArmsTheFiveSecondTimerOnce)
{
    RecordingShell shell;
    QWidget owner;
    test::TempDir noPlugin;
    auto* launcher = new web::RecommendLauncher(&owner, shell, "https://r.example/", QString::fromStdString(noPlugin.path()));
    ASSERT_TRUE(launcher->arm());
    // findChild searches the owner's descendants, so this also checks that the timer hangs below
    // the owner under this object name.
    QTimer* timer = owner.findChild<QTimer*>(QStringLiteral("时钟5"));
    ASSERT_EQ(timer, launcher->timer());
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 5000);
    timer->stop();
}

TEST(RecommendLauncher, MissingPluginOpensNothingAndTriesOnlyOnce)
{
    RecordingShell shell;
    QWidget owner;
    test::TempDir noPlugin;
    auto* launcher = new web::RecommendLauncher(&owner, shell, "https://r.example/", QString::fromStdString(noPlugin.path()));
    EXPECT_FALSE(launcher->openWindow());
    EXPECT_EQ(launcher->window(), nullptr);
    // The failed attempt has used up the single try, so even a good address no longer arms the
    // timer.
    EXPECT_FALSE(launcher->arm()) << "the window opens at most once per run";
    EXPECT_EQ(visibleTopLevelsBesides(owner), 0);
    EXPECT_FALSE(webEngineMapped());
}

// What a page may open at all is the check's business; whatever passes it
// must then reach the browser, encoded so the opener reads the same address.
TEST(RecommendLauncher, EveryAddressThatPassesTheCheckReachesTheOpener)
{
    struct Case {
        const char* link;
        const char* opened;
    };
    // Valid escapes stay and a stray percent sign is encoded: in `%A0%zz` the first is kept, while
    // `%zz` is not hexadecimal and becomes `%25zz`. The first # starts the fragment, so a second
    // one turns into %23. A host outside ASCII goes out as punycode, its path as percent-encoded
    // UTF-8.
    const Case cases[] = {
        {"https://example.org/a|b", "https://example.org/a%7Cb"},
        {"https://example.org/{x}", "https://example.org/%7Bx%7D"},
        {"https://example.org/say\"hi\"", "https://example.org/say%22hi%22"},
        {"https://example.org/100%", "https://example.org/100%25"},
        {"https://example.org/%E4%BD%A0%zz", "https://example.org/%E4%BD%A0%25zz"},
        {"https://example.org/q?a=1|2#x{y}", "https://example.org/q?a=1%7C2#x%7By%7D"},
        {"https://example.org/a#b#c", "https://example.org/a#b%23c"},
        {"http://[::1]:8080/a^b`c<d>", "http://[::1]:8080/a%5Eb%60c%3Cd%3E"},
        {"https://例子.测试/路径", "https://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84"},
        {"https://example.org/plain?x=1", "https://example.org/plain?x=1"},
    };
    // Registered before any link is opened, so that Qt hands http and https addresses to the
    // recorder and not to the desktop.
    OpenerRecorder browser;
    platform::DesktopShell shell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(web::isWebAddress(c.link));
        // Emptied for each case, so the count of one below belongs to this link alone; that count
        // also guards the access to the first element.
        browser.opened.clear();
        EXPECT_TRUE(web::openWebAddress(shell, c.link));
        ASSERT_EQ(browser.opened.size(), 1u) << "dropped on the way to the browser";
        EXPECT_EQ(browser.opened[0].toEncoded().toStdString(), c.opened);
    }
}

#include "RecommendLauncherTest.moc"
