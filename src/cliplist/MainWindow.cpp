#include "cliplist/MainWindow.h"

#include "tarno/BuildSettings.h"

namespace tarno::cliplist {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(563, 729);
    setWindowTitle(QStringLiteral("Tarno %1 QQ群:%2").arg(QString::fromUtf8(build::SiteAddress), QString::fromUtf8(build::CommunityGroupNumber)));
}

} // namespace tarno::cliplist
