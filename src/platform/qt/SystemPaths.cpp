#include "platform/qt/SystemPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tarno::platform {

Paths systemPaths()
{
    Paths p;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    p.documents = QDir::cleanPath(documents).toStdString() + "/";
    p.temporary = QDir::cleanPath(QDir::tempPath()).toStdString() + "/";
    // Before the application object exists only the first two are known.
    if (QCoreApplication::instance())
        p.runDirectory = QDir::cleanPath(QCoreApplication::applicationDirPath()).toStdString();
    return p;
}

} // namespace tarno::platform
