#include "app/StartWindow.h"
#include "app/VirtualDeviceOptions.h"
#include "audio/ClipPlayer.h"
#include "cliplist/MainWindow.h"
#include "notify/Toasts.h"
#include "platform/qt/DesktopShell.h"
#include "platform/qt/SystemPaths.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

using namespace tarno;

namespace {

// Stand-ins until the output player and the toast window are wired in here.
struct SilentPlayer final : audio::ClipPlayer {
    void play(const std::string&) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
};
struct NoToasts final : notify::Toasts {
    int ShowToast(const std::string&, const std::string&, const std::string&, int, const std::string&, int, int, int,
                  int, int) override
    {
        return 0;
    }
    void CloseToast() override {}
};

// Shows the main window and waits until it is destroyed: the program's life.
void runMainWindow(const cliplist::MainWindowServices& services)
{
    QPointer<cliplist::MainWindow> window = new cliplist::MainWindow(services);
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

    storage::Settings settings(layout.settingsFile());
    SilentPlayer player;
    NoToasts toasts;
    platform::DesktopShell shell;
    cliplist::MainWindowServices services{layout, settings, player, toasts, shell};
    // The self-check is still on the stack below the main window, so it is
    // hidden rather than destroyed; it goes when the main window's life ends.
    services.hooks.closeSelfCheck = [](cliplist::MainWindow&) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("SelfCheckWindow"))
                w->hide();
    };

    auto* start = new app::StartWindow(layout, *processes, [&services] { runMainWindow(services); });
    if (!start->start()) {
        delete start;
        return 0;
    }
    return app.exec();
}
