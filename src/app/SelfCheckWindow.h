#pragma once
// The small status window between start-up and the main window. Two seconds
// after it appears it runs the self-check (SelfCheck) and shows its progress
// on two status lines; it can be dragged anywhere on its face, and Esc
// closes it, which ends the program. A failed check leaves the window up
// with its red line and the reason until the user closes it; the program
// then ends with status 1.

#include "app/SelfCheck.h"
#include "storage/StorageLayout.h"

#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QTimer;

namespace tarno::app {

class SelfCheckWindow : public QWidget, private SelfCheckView {
    Q_OBJECT
public:
    // Every member left empty takes the real thing.
    struct Services {
        // Default: the output devices of a fresh audio instance.
        std::function<std::vector<std::string>()> outputDeviceNames;
        // Default: this executable with --install-virtual-device.
        std::function<std::unique_ptr<platform::BackgroundProcess>()> startInstaller;
        // Default: a modal box captioned "信息：".
        std::function<void(const QString&)> showMessage;
        // Default: leaves the event loop with this exit code.
        std::function<void(int status)> endProgram;
        // Default: a real sleep. Window events are processed after each one.
        std::function<void(int milliseconds)> sleep;
    };

    // openMainWindow runs the main window and returns when it is gone.
    SelfCheckWindow(const storage::StorageLayout& layout, std::function<void()> openMainWindow,
                    QWidget* startWindow = nullptr, Services services = {});

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runCheck();

    void setDriverStatus(const std::string& text) override;
    void setDriverStatusColour(int colour) override;
    void setStorageStatus(const std::string& text) override;
    void setStorageStatusColour(int colour) override;
    void showMessage(const std::string& text) override;
    void setFailureReason(const std::string& text) override;

    std::function<void()> openMainWindow;
    Services services;
    std::unique_ptr<SelfCheck> check;

    QFrame* outline;      // 外形框1
    QLabel* dragArea;     // 透明标签1
    QLabel* title;        // 标签1
    QLabel* driverStatus; // 标签状态
    QLabel* failureReason; // 标签原因
    QLabel* storageStatus; // 标签状态1
    QLabel* picture;      // 图片框1
    QTimer* startTimer;   // 时钟2

    bool checking = false;
    bool failed = false;
    bool closeRequested = false;
    bool dragging = false;
    QPoint dragOffset;
};

} // namespace tarno::app
