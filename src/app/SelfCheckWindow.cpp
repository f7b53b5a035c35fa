/*
 * Shows the start-up check in a small borderless window and decides what follows it. A timer
 * leaves the window two seconds on screen before runCheck runs the SelfCheck, which reports back
 * through the view methods at the end and pumps window events while it waits. Those events can
 * reach closeEvent in the middle of the check, so `checking` and `closeRequested` turn a close
 * into a request that the check picks up through stopRequested. The outcome then opens the main
 * window, ends the program or leaves the failure on screen.
 */
#include "app/SelfCheckWindow.h"

#include "app/VirtualDeviceOptions.h"
#include "notify/MessageBox.h"
#include "platform/AudioLibrary.h"
#include "platform/qt/DesignedWidgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <thread>

namespace tarno::app {

SelfCheckWindow::SelfCheckWindow(const storage::StorageLayout& layout, std::function<void()> open, QWidget* startWindow,
                                 Services s)
    : openMainWindow(std::move(open)), services(std::move(s))
{
    // Services the caller left empty get their real implementation here, before any of them is
    // copied into the check below.
    if (!services.outputDeviceNames)
        services.outputDeviceNames = [] { return platform::outputDeviceNames(*platform::makeAudioInstance()); };
    if (!services.startInstaller)
        services.startInstaller = startVirtualDeviceInstaller;
    if (!services.showMessage)
        services.showMessage = [this](const QString& text) { notify::showMessage(this, text); };
    if (!services.endProgram)
        services.endProgram = [](int status) { QCoreApplication::exit(status); };
    if (!services.sleep)
        services.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    setObjectName(QStringLiteral("SelfCheckWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Borderless: the whole face is the handle to move it by.
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(520, 416);
    // Needs the fixed size set above, since rect() is measured from it. On a free area of 1920 by
    // 1080 at the origin, the centre (959, 539) less (259, 207) puts the corner at (700, 332).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    const QString titleText = QStringLiteral("Tarno_完整性检测_ESC键可退出  版本：SR");
    setWindowTitle(titleText);

    outline = new QFrame(this);
    outline->setObjectName(QStringLiteral("外形框1"));
    outline->setFrameShape(QFrame::Box);
    outline->setGeometry(rect());

    picture = ui::makePlainLabel(this, "图片框1", QRect(180, 90, 160, 160));
    title = ui::makePlainLabel(this, "标签1", QRect(16, 12, 488, 24), titleText);
    driverStatus = ui::makePlainLabel(this, "标签状态", QRect(16, 290, 488, 24), QStringLiteral("设备侦测列表"));
    // Overlaps the storage line, which starts at 322 while this one reaches down to 354, so only
    // one of the two may be visible. It stays hidden until setFailureReason swaps them.
    failureReason = ui::makePlainLabel(this, "标签原因", QRect(16, 314, 488, 40));
    failureReason->setWordWrap(true);
    failureReason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    failureReason->hide();
    storageStatus = ui::makePlainLabel(this, "标签状态1", QRect(16, 322, 488, 72), QStringLiteral("设备侦测列表"));
    storageStatus->setWordWrap(true);
    storageStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Last, so it lies over everything and takes every press.
    dragArea = ui::makePlainLabel(this, "透明标签1", rect());
    dragArea->setAttribute(Qt::WA_TranslucentBackground);
    dragArea->installEventFilter(this);

    startTimer = new QTimer(this);
    startTimer->setObjectName(QStringLiteral("时钟2"));
    startTimer->setInterval(2000);
    connect(startTimer, &QTimer::timeout, this, &SelfCheckWindow::runCheck);

    // The check gets copies of the callbacks, but its stopRequested reads this window's flag, and
    // it keeps references to the layout and to this window. The layout therefore has to outlive
    // the window.
    SelfCheckServices core;
    core.outputDeviceNames = services.outputDeviceNames;
    core.startInstaller = services.startInstaller;
    core.sleep = services.sleep;
    core.processEvents = [] { QCoreApplication::processEvents(); };
    core.stopRequested = [this] { return closeRequested; };
    check = std::make_unique<SelfCheck>(layout, static_cast<SelfCheckView&>(*this), std::move(core));

    check->begin();
    if (startWindow)
        startWindow->deleteLater();
    startTimer->start();
}

void SelfCheckWindow::runCheck()
{
    // The timer repeats, and the check processes events while it waits; left running, it would
    // start a second check inside the first.
    startTimer->stop();
    checking = true;
    const SelfCheck::Outcome outcome = check->run();
    checking = false;

    // Copies: the main window may dispose of this window while it runs.
    std::function<void(int)> endProgram = services.endProgram;
    std::function<void()> open = openMainWindow;
    // Becomes null if the window is destroyed while open() runs, so it is not touched afterwards.
    QPointer<SelfCheckWindow> self(this);
    switch (outcome) {
    case SelfCheck::Outcome::OpenMainWindow:
        hide();
        if (open)
            open();
        endProgram(0);
        if (self)
            self->deleteLater();
        break;
    case SelfCheck::Outcome::Stopped:
        endProgram(0);
        // The close that led here was ignored in closeEvent, so WA_DeleteOnClose did not take
        // effect and the window has to be disposed of by hand.
        deleteLater();
        break;
    case SelfCheck::Outcome::DriverFailed:
    case SelfCheck::Outcome::StorageFailed:
        // The red line stays for the user to read; closing the window (or
        // Esc) ends the program, as a failure.
        failed = true;
        // The user closed the window during the check, but the check ended in a failure before it
        // noticed. The window is already hidden, so it is closed for good now; `failed` is set
        // first so that closeEvent reports status 1.
        if (closeRequested)
            close();
        break;
    }
}

void SelfCheckWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelfCheckWindow::closeEvent(QCloseEvent* event)
{
    if (checking) {
        // The check is on the stack below us: it notices at its next step,
        // ends the program and disposes of the window itself.
        closeRequested = true;
        hide();
        event->ignore();
        return;
    }
    // Keeps a window closed within the first two seconds from still starting the check.
    startTimer->stop();
    event->accept();
    services.endProgram(failed ? 1 : 0);
}

bool SelfCheckWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != dragArea)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The window manager moves it as if its title bar had been grabbed;
        // without one (or where it refuses) we follow the pointer ourselves.
        if (windowHandle() && windowHandle()->startSystemMove())
            return true;
        dragging = true;
        // Keeps the grabbed point under the pointer: pressed at (700, 400) with the window at
        // (600, 300), the offset is (100, 100), and moving the pointer to (710, 405) puts the
        // window at (610, 305).
        dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (dragging) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SelfCheckWindow::setDriverStatus(const std::string& text) { driverStatus->setText(QString::fromStdString(text)); }

void SelfCheckWindow::setStorageStatus(const std::string& text) { storageStatus->setText(QString::fromStdString(text)); }

namespace {

void setTextColour(QLabel* label, int colourRef)
{
    // Windows colour references keep red in the low byte.
    QPalette p = label->palette();
    // StatusGreen, 65280 or 0x00FF00, splits into red 0, green 255 and blue 0.
    p.setColor(QPalette::WindowText, QColor(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF));
    label->setPalette(p);
}

} // namespace

void SelfCheckWindow::setDriverStatusColour(int colour) { setTextColour(driverStatus, colour); }

void SelfCheckWindow::setStorageStatusColour(int colour) { setTextColour(storageStatus, colour); }

void SelfCheckWindow::showMessage(const std::string& text) { services.showMessage(QString::fromStdString(text)); }

void SelfCheckWindow::setFailureReason(const std::string& text)
{
    // The reason takes the storage line's place: storage is never checked
    // after the device failed.
    storageStatus->hide();
    setTextColour(failureReason, StatusRed);
    failureReason->setText(QString::fromStdString(text));
    failureReason->show();
}

} // namespace tarno::app
