#include "app/StartWindow.h"

#include "app/RemoteClient.h"
#include "app/SelfCheckWindow.h"
#include "app/StorageReadme.h"
#include "notify/MessageBox.h"
#include "tarno/BuildSettings.h"

namespace tarno::app {

bool askToCloseRunningInstance()
{
    // Any answer other than Yes counts as No.
    return notify::showMessage(nullptr, QStringLiteral("程序已在运行，是否关闭之前？"), QMessageBox::Question,
                               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

StartWindow::StartWindow(const storage::StorageLayout& l, platform::ProcessTable& p, std::function<void()> open,
                         InstanceGuard::AskToClose a, SelfCheckWindow::Services s)
    : layout(l), processes(p), openMainWindow(std::move(open)),
      ask(a ? std::move(a) : InstanceGuard::AskToClose(askToCloseRunningInstance)), selfCheckServices(std::move(s))
{
    setObjectName(QStringLiteral("StartWindow"));
    resize(0, 0);
}

bool StartWindow::start()
{
    InstanceGuard guard(processes, layout.instanceFile());
    if (guard.run(ask) == InstanceGuard::Outcome::Exit) {
        // The user keeps the running one, whose window may be hidden in the
        // tray: without this they would be left with no window at all.
        showRunningInstance();
        return false;
    }
    guard.recordSelf();

    writeStorageReadme(layout.storageReadme(), build::SiteAddress, build::CommunityGroupNumber);

    // The self-check window takes over and disposes of this one.
    auto* selfCheck = new SelfCheckWindow(layout, openMainWindow, this, selfCheckServices);
    selfCheck->show();
    return true;
}

} // namespace tarno::app
