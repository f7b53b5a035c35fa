#include "app/Program.h"
#include "app/VirtualDeviceOptions.h"
#include "web/RecommendLauncher.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Installing or removing the virtual audio device needs no window (and
    // no display): it is done before any is created.
    if (std::optional<int> status = tarno::app::runVirtualDeviceOption(argc, argv))
        return *status;

    // The web engine (loaded only with the recommendation window) needs
    // shared GL contexts, which can only be asked for before the application.
    // They load the GL driver (tens of megabytes), so only when it can open.
    if (tarno::web::RecommendLauncher::canOpen())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarno"));
    // The main window hides into the tray; only its exit command ends Tarno.
    QApplication::setQuitOnLastWindowClosed(false);

    tarno::app::Program program;
    if (!program.start())
        return 0;
    return app.exec();
}
