#include "support/TempDir.h"
#include "web/RecommendLauncher.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace tarno;

namespace {

struct RecordingShell : platform::Shell {
    std::vector<std::string> opened;
    void open(const std::string& target) override { opened.push_back(target); }
};

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true; // cannot tell: do not let the check pass
    return maps.readAll().contains("WebEngine");
}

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
    EXPECT_FALSE(webEngineMapped());
}

TEST(RecommendLauncher, AddressArmsTheFiveSecondTimerOnce)
{
    RecordingShell shell;
    QWidget owner;
    test::TempDir noPlugin;
    auto* launcher = new web::RecommendLauncher(&owner, shell, "https://r.example/", QString::fromStdString(noPlugin.path()));
    ASSERT_TRUE(launcher->arm());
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
    EXPECT_FALSE(launcher->arm()) << "the window opens at most once per run";
    EXPECT_EQ(visibleTopLevelsBesides(owner), 0);
    EXPECT_FALSE(webEngineMapped());
}
