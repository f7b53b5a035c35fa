#pragma once
// The main window's side of the microphone passthrough: the toggle
// `图形按钮回放`, the wizard opened from "麦克风调节" or from the toggle, the
// "警告" box for a device that cannot be opened, and the capture's stop when
// the main window goes away.
//
// Owned by the main window (a QObject child of it, or a member destroyed
// with it). UI thread only.

#include "mic/MicPassthrough.h"
#include "mic/MicWizardWindow.h" // wizard() hands out a QPointer to it

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace tarno::storage {
class Settings;
}
namespace tarno::notify {
class Toasts;
}

namespace tarno::mic {

class MicWizardWindow;

class MicController : public QObject {
    Q_OBJECT
public:
    // `toggle`: the main window's checkable button at its place in the
    // layout; null: a switch is created as a child of `mainWindow`.
    MicController(QWidget* mainWindow, MicPassthrough& passthrough, storage::Settings& settings,
                  QAbstractButton* toggle = nullptr);
    ~MicController() override;

    QAbstractButton* toggleButton() const { return toggle; }
    // Where a passthrough that stopped by itself says why; none: nowhere.
    void setToasts(notify::Toasts* toasts) { this->toasts = toasts; }
    // "麦克风调节": opens the wizard (modal, owned by the main window) and
    // returns it; an open wizard is returned as it is.
    MicWizardWindow* openWizard();
    MicWizardWindow* wizard() const { return wizardWindow; }
    // The passthrough's mode changed in the settings: a running passthrough
    // starts again in the new one.
    void modeChanged();

signals:
    // A capture may start now (the toggle turned on, the wizard opens): its
    // chunks allocate while it runs.
    void captureStarting();

private:
    void toggleClicked(bool on);
    void showWarning(const std::string& text);
    void stoppedByItself(const std::string& why);

    QWidget* mainWindow;
    MicPassthrough& passthrough;
    storage::Settings& settings;
    QAbstractButton* toggle;
    QPointer<MicWizardWindow> wizardWindow;
    notify::Toasts* toasts = nullptr;
};

} // namespace tarno::mic
