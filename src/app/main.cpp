#include "app/StartWindow.h"
#include "app/VirtualDeviceOptions.h"
#include "cliplist/MainWindow.h"
#include "platform/qt/SystemPaths.h"
#include "storage/StorageLayout.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

using namespace tarno;

namespace {

// Shows the main window and waits until it is destroyed: the program's life.
void runMainWindow()
{
    QPointer<cliplist::MainWindow> window = new cliplist::MainWindow();
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    if (window)
        loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // Installing or removing the virtual audio device needs no window (and
    // no display): it is done before any is created.
    if (std::optional<int> status = app::runVirtualDeviceOption(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarno"));
    // The main window hides into the tray; only its exit command ends Tarno.
    QApplication::setQuitOnLastWindowClosed(false);

    storage::StorageLayout layout(platform::systemPaths());
    auto processes = platform::makeSystemProcessTable();

    auto* start = new app::StartWindow(layout, *processes, runMainWindow);
    if (!start->start()) {
        delete start;
        return 0;
    }
    return app.exec();
}
