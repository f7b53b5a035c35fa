#include "app/SelfCheckWindow.h"

#include <QApplication>
#include <QTimer>

namespace tarno::app {

SelfCheckWindow::SelfCheckWindow(const storage::StorageLayout& l, std::function<void()> open, QWidget* startWindow)
    : layout(l), openMainWindow(std::move(open)), startTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("SelfCheckWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(520, 416);
    setWindowTitle(QStringLiteral("Tarno_完整性检测_ESC键可退出  版本：SR"));
    if (startWindow)
        startWindow->deleteLater();
    startTimer->setObjectName(QStringLiteral("时钟2"));
    startTimer->setInterval(2000);
    connect(startTimer, &QTimer::timeout, this, &SelfCheckWindow::runCheck);
    startTimer->start();
}

void SelfCheckWindow::runCheck()
{
    startTimer->stop();
    if (openMainWindow)
        openMainWindow();
    QApplication::quit();
}

} // namespace tarno::app
