#include "app/Program.h"
#include "app/CommandRunner.h"
#include "app/QtTranslations.h"
#include "web/RecommendLauncher.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Options (help, the virtual device, remote control) need no window and
    // no display, and must not meet the single-instance guard.
    if (std::optional<int> status = tarno::app::runCommandLine(argc, argv))
        return *status;

    // The web engine (loaded only with the recommendation window) needs
    // shared GL contexts, which can only be asked for before the application.
    // They load the GL driver (tens of megabytes), so only when it can open.
    if (tarno::web::RecommendLauncher::canOpen())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The class of every window (WM_CLASS "Tarno", the menu entry's
    // StartupWMClass) and, on Wayland, the application id: how a dock joins
    // the windows to the menu entry and its icon.
    QApplication::setApplicationName(QStringLiteral("Tarno"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarno"));
    tarno::app::installQtTranslations(app);
    // The main window hides into the tray; only its exit command ends Tarno.
    QApplication::setQuitOnLastWindowClosed(false);

    tarno::app::Program program;
    if (!program.start())
        return 0;
    return app.exec();
}
