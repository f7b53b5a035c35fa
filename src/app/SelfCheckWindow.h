#pragma once
// The status window between start-up and the main window.

#include "storage/StorageLayout.h"

#include <QWidget>
#include <functional>

class QTimer;

namespace tarno::app {

class SelfCheckWindow : public QWidget {
    Q_OBJECT
public:
    // openMainWindow runs the main window and returns when it is gone.
    SelfCheckWindow(const storage::StorageLayout& layout, std::function<void()> openMainWindow, QWidget* startWindow = nullptr);

private:
    void runCheck();

    const storage::StorageLayout& layout;
    std::function<void()> openMainWindow;
    QTimer* startTimer;
};

} // namespace tarno::app
