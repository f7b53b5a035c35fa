#pragma once
// The invisible first window: runs the single-instance guard, leaves the
// storage notice and hands over to the self-check.

#include "app/InstanceGuard.h"
#include "app/SelfCheckWindow.h"
#include "storage/StorageLayout.h"

#include <QWidget>
#include <functional>

namespace tarno::app {

class StartWindow : public QWidget {
    Q_OBJECT
public:
    // openMainWindow runs the main window and returns once it is destroyed.
    // selfCheckServices: what the self-check uses (the audio engine's device list);
    // empty members take the system's own.
    StartWindow(const storage::StorageLayout& layout, platform::ProcessTable& processes,
                std::function<void()> openMainWindow, InstanceGuard::AskToClose ask = {},
                SelfCheckWindow::Services selfCheckServices = {});

    // Runs the start-up steps; false when the program is to end at once.
    bool start();

private:
    const storage::StorageLayout& layout;
    platform::ProcessTable& processes;
    std::function<void()> openMainWindow;
    InstanceGuard::AskToClose ask;
    SelfCheckWindow::Services selfCheckServices;
};

// "程序已在运行，是否关闭之前？" as a Yes/No box; true for Yes.
bool askToCloseRunningInstance();

} // namespace tarno::app
