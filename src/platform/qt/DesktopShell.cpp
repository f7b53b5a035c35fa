#include "platform/qt/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace tarno::platform {

void DesktopShell::open(const std::string& target)
{
    const QString text = QString::fromStdString(target);
    // A local path is opened as a file; anything else must be a URL.
    QUrl url = QFileInfo(text).isAbsolute() ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace tarno::platform
