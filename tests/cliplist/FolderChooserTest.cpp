// The folder chooser of "添加文件": Qt's own texts in Chinese (with the
// translations the program loads at start), and where it opens.
#include "WindowFixture.h"
#include "app/QtTranslations.h"
#include "platform/ChildProcess.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

using namespace tarno;

namespace {

class FolderChooserTest : public test::WindowFixture {
protected:
    static void SetUpTestSuite() { app::installQtTranslations(*QCoreApplication::instance()); }

    // Opens the chooser through the button's command and hands the dialog
    // to `act`, which must end it.
    void withChooser(const std::function<void(QFileDialog&)>& act)
    {
        bool seen = false;
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = window->findChild<QFileDialog*>();
            ASSERT_TRUE(dialog);
            seen = true;
            act(*dialog);
        });
        window->addFolder();
        EXPECT_TRUE(seen);
    }
};

TEST_F(FolderChooserTest, SpeaksChineseAndOpensWhereTheLastImportWas)
{
    open();
    dir.write("clips/a.mp3", "ID3");
    const QString clips = QString::fromStdString(dir.file("clips"));

    // First time: the home folder, Chinese buttons; cancelling adds nothing.
    withChooser([&](QFileDialog& d) {
        EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir::home().canonicalPath());
        QStringList texts;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            texts << b->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(", ").toStdString();
        EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")));
        d.reject();
    });
    EXPECT_EQ(window->clipList().rowCount(), 0);
    EXPECT_EQ(settings.text(storage::keys::LastImportFolder), "");

    // Choosing a folder imports it and remembers it for the next time.
    withChooser([&](QFileDialog& d) {
        // Typed into the chooser's edit box, then "选择".
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setText(clips);
        QMetaObject::invokeMethod(&d, "accept");
    });
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return !window->importRunner().busy(); }, 10000));
    EXPECT_EQ(window->clipList().rowCount(), 1);
    EXPECT_EQ(QDir(QString::fromStdString(settings.text(storage::keys::LastImportFolder))).canonicalPath(),
              QDir(clips).canonicalPath());
    withChooser([&](QFileDialog& d) {
        EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(clips).canonicalPath());
        d.reject();
    });

    // A voice pack's archive in place of a folder: double-clicked (or typed
    // and accepted) it is imported, and its folder remembered.
    dir.write("packs/x/b.wav", "b");
    ASSERT_EQ(platform::runProgram({"env", "-C", dir.file("packs/x"), "zip", "-q", dir.file("packs/pack.zip"), "b.wav"},
                                   30000)
                  .exitCode,
              0);
    withChooser([&](QFileDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setText(QString::fromStdString(dir.file("packs/pack.zip")));
        QMetaObject::invokeMethod(&d, "accept");
    });
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return !window->importRunner().busy(); }, 10000));
    ASSERT_EQ(window->clipList().rowCount(), 2);
    EXPECT_EQ(window->clipList().rows()[1].name, "b.wav");
    EXPECT_EQ(QDir(QString::fromStdString(settings.text(storage::keys::LastImportFolder))).canonicalPath(),
              QDir(QString::fromStdString(dir.file("packs"))).canonicalPath());

    // A remembered folder that is gone: the home folder again.
    QDir(QString::fromStdString(dir.file("packs"))).removeRecursively();
    withChooser([&](QFileDialog& d) {
        EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir::home().canonicalPath());
        d.reject();
    });
}

} // namespace
