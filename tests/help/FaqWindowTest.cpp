#include "cliplist/Fakes.h"
#include "cliplist/MainWindow.h"
#include "help/FaqWindow.h"
#include "help/InstructionPicture.h"
#include "help/LinkLabel.h"
#include "notify/MessageBox.h"
#include "platform/qt/DesktopShell.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>
#include <vector>

using namespace tarno;

namespace {

// Keeps targets in call order and opens nothing, so an empty list shows that no opening was asked
// for.
struct RecordingShell : platform::Shell {
    std::vector<std::string> opened;
    void open(const std::string& target) override { opened.push_back(target); }
};

// A missing control gives an empty QRect with top 0, so the placement check fails instead of
// following a null pointer.
QRect placeOf(const QWidget& window, const char* designName)
{
    auto* control = window.findChild<QWidget*>(QString::fromUtf8(designName));
    return control ? control->geometry() : QRect();
}

} // namespace

TEST(FaqWindow, SizeCaptionAndControls)
{
    RecordingShell shell;
    help::FaqWindow window(shell, nullptr, "https://site.example");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("常见问题"));
    EXPECT_EQ(window.size(), QSize(1452, 608));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the user must not be able to resize it";

    // Places are x, y, width, height. The link line at {32, 550, 1392, 24} covers x 32 to 1423 and
    // y 550 to 573, which are the corners pressed in the click test.
    struct Control {
        const char* name;
        QRect place;
        const char* text;
    };
    const Control controls[] = {
        {"图片框1", {0, 0, 1448, 608}, ""},
        {"标签2", {492, 61, 128, 32}, "打赏一点呗\r\n"},
        {"图片框2", {390, 5, 104, 88}, ""},
        {"标签1", {855, 494, 72, 16}, ""},
        {"透明标签1", {32, 550, 1392, 24}, "https://site.example 访问官网 查看完整视频教程  /  语音包下载"},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* label = window.findChild<QLabel*>(QString::fromUtf8(c.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), c.place);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        // Under Qt's automatic format a text that looks like markup would be rendered as such;
        // plain text shows it literally.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }

    // The pointer needs no check here: the loop above has already ended the test if this label is
    // missing.
    const QPixmap instructions = window.findChild<QLabel*>(QStringLiteral("图片框1"))->pixmap();
    // Pixels divided by the pixel ratio, so the check holds on a screen of any density.
    EXPECT_EQ(instructions.deviceIndependentSize().toSize(), help::InstructionPictureSize);
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("图片框2"))->pixmap().isNull());
    EXPECT_TRUE(placeOf(window, "透明标签1").top() >= help::InstructionPictureSize.height())
        << "the link line must not cover the picture's text";
}

TEST(FaqWindow, PicturesAreDrawnAtTheScreensPixelDensity)
{
    // Drawn rather than scaled, so text stays sharp on a high-density screen.
    const QPixmap sharp = help::instructionPicture("https://site.example", 2.0);
    // Twice the pixels each way but the same logical size: the picture must carry its ratio of 2,
    // or it would be laid out twice as large.
    EXPECT_EQ(sharp.size(), help::InstructionPictureSize * 2);
    EXPECT_EQ(sharp.deviceIndependentSize().toSize(), help::InstructionPictureSize);
    const QPixmap tip = help::tipPicture(QSize(104, 88), 2.0);
    EXPECT_EQ(tip.size(), QSize(208, 176));
}

// Presses reach the window the way the window system delivers them, so a
// control lying above the link line, or a link that reacts only on its text,
// would show here.
TEST(FaqWindow, PressAnywhereOnTheLinkLineOpensTheSiteThroughTheDesktopOpener)
{
    test::TempDir dir;
    const std::string record = dir.file("opened.txt");
    // Appends the argument count and the first argument, as in "1|address", so an address split
    // into several arguments would show as a higher count.
    dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + record + "'\n");
    // Without the execute bit the search along PATH would pass over the script.
    ASSERT_EQ(chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
    // In front of the old value, so the script is found before an installed xdg-open.
    qputenv("PATH", QByteArray::fromStdString(dir.file("bin")) + ':' + qgetenv("PATH"));

    platform::DesktopShell shell;
    help::FaqWindow window(shell, nullptr, "https://site.example/");
    window.show();
    // The presses below go to the native window, which has to be on screen before it can take
    // them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* link = window.findChild<help::LinkLabel*>(QStringLiteral("透明标签1"));
    ASSERT_NE(link, nullptr);

    // Just above the line is the picture: nothing opens. Pressed first, so a
    // wrong opening would be counted before the expected ones arrive.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(33, 548));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(33, 548));

    const QPoint linkPoints[] = {
        {32, 550},    // far left, before the text begins
        {1423, 573},  // far right, well past the end of the text
        {200, 562},   // on the text
    };
    for (const QPoint& point : linkPoints) {
        // Shows that the link is the topmost control at this point; the press alone would not tell
        // which control took it.
        EXPECT_EQ(window.childAt(point), link) << point.x() << "," << point.y();
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, point);
    }
    // A right press is not a click on the link.
    QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, QPoint(40, 560));
    QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, QPoint(40, 560));

    // Before the first script run there is no file, which counts as no lines. Skipping empty parts
    // drops the piece after the last line break.
    auto lines = [&] {
        QFile file(QString::fromStdString(record));
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    };
    // The script runs in a process of its own, so its lines arrive some time after the presses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() >= 3; }, 30000));
    // Leaves time for a surplus fourth line, from the picture or the right press, to arrive and
    // fail the comparison below.
    QTest::qWait(300);
    // One argument each: the address, as given, never a command line.
    const QString expected = QStringLiteral("1|") + QUrl(QStringLiteral("https://site.example/")).toEncoded();
    EXPECT_EQ(lines(), QStringList({expected, expected, expected}));
}

TEST(FaqWindow, OpensModallyOverItsOwnerAndReturnsWhenClosed)
{
    RecordingShell shell;
    QWidget owner;
    owner.resize(563, 729);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    QWidget* seenParent = nullptr;
    bool seenModal = false;
    QTimer poll;
    poll.setInterval(20);
    // showFaqWindow does not return while the window is open, so the window is examined and closed
    // from a timer that fires inside that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* faq = qobject_cast<help::FaqWindow*>(QApplication::activeModalWidget())) {
            // The window may already be the active modal one before it is shown; the next tick, 20
            // ms later, looks again.
            if (!faq->isVisible())
                return;
            seenParent = faq->parentWidget();
            seenModal = faq->isModal();
            // Ends the modal run; without it the call below would never return.
            faq->reject();
        }
    });
    poll.start();
    help::showFaqWindow(&owner, shell);
    poll.stop();

    // Would still be null if the timer had never met the window. It is only compared, as is the
    // flag, so nothing here touches the closed window.
    EXPECT_EQ(seenParent, &owner);
    EXPECT_TRUE(seenModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(owner.isVisible());
    EXPECT_TRUE(shell.opened.empty());
}

// A tray menu served over D-Bus is no window of the program, so modality does
// not hold it back: "退出" can be chosen while a modal dialog of the main
// window runs its loop. The dialog is closed first and the window goes once
// the loop has returned, not from inside it.
TEST(FaqWindow, ExitWhileAModalDialogOfTheMainWindowIsOpenClosesItFirst)
{
    const struct {
        const char* name;
        std::function<void(QWidget* owner, platform::Shell& shell)> open;
    } dialogs[] = {
        {"常见问题", [](QWidget* owner, platform::Shell& shell) { help::showFaqWindow(owner, shell); }},
        {"message box", [](QWidget* owner, platform::Shell&) { notify::showMessage(owner, QStringLiteral("信息")); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        test::TempDir dir;
        const storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
        storage::Settings settings{layout.settingsFile()};
        test::RecordingPlayer player;
        test::RecordingToasts toasts;
        RecordingShell shell;
        QPointer<cliplist::MainWindow> main =
            new cliplist::MainWindow(cliplist::MainWindowServices{layout, settings, player, toasts, shell});
        main->show();

        bool exitChosen = false;
        bool mainGoneInsideTheLoop = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (exitChosen) {
                mainGoneInsideTheLoop = mainGoneInsideTheLoop || main.isNull();
                modal->close(); // without the mend the dialog would wait for the user
                return;
            }
            exitChosen = true;
            main->findChild<QAction*>(QStringLiteral("退出"))->trigger();
        });
        poll.start();
        bool returned = false;
        QTimer::singleShot(0, main, [&] {
            d.open(main, shell);
            returned = true;
            mainGoneInsideTheLoop = mainGoneInsideTheLoop || main.isNull();
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return main.isNull(); }, 10000)) << "the exit must still happen";
        poll.stop();
        EXPECT_TRUE(exitChosen);
        EXPECT_TRUE(returned);
        EXPECT_FALSE(mainGoneInsideTheLoop);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        delete main.data();
    }
}
