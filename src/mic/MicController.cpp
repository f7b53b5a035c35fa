/*
 * Connects the passthrough toggle, the wizard and the warning box to one MicPassthrough. A click
 * on the toggle goes through toggleChanged, which starts or stops the capture or asks for the
 * wizard; the wizard in turn reads and sets the toggle through two callbacks. captureStarting is
 * emitted before either path can open a device.
 */
#include "mic/MicController.h"

#include "mic/MicWizardWindow.h"
#include "cliplist/SwitchButton.h"
#include "notify/MessageBox.h"

#include <QAbstractButton>

namespace tarno::mic {

MicController::MicController(QWidget* owner, MicPassthrough& mic, storage::Settings& store, QAbstractButton* button)
    : QObject(owner), mainWindow(owner), passthrough(mic), settings(store), toggle(button)
{
    // A window without the switch (a test's) gets one of its own.
    if (!toggle) {
        toggle = new cliplist::SwitchButton(false, mainWindow);
        toggle->setObjectName(QStringLiteral("图形按钮回放"));
    }
    toggle->setCheckable(true);
    toggle->setChecked(false);
    connect(toggle, &QAbstractButton::clicked, this, &MicController::toggleClicked);
    passthrough.setErrorReporter([this](const std::string& text) { showWarning(text); });
}

MicController::~MicController()
{
    // The wizard goes first because it refers to the passthrough and its destructor still changes
    // it; the reporter is cleared because it captures this.
    delete wizardWindow.data();
    passthrough.stopCapture();
    passthrough.setErrorReporter({});
}

MicWizardWindow* MicController::openWizard()
{
    if (wizardWindow)
        return wizardWindow;
    PassthroughToggleState state{
        [toggle = QPointer<QAbstractButton>(toggle)] { return toggle && toggle->isChecked(); },
        [toggle = QPointer<QAbstractButton>(toggle)](bool on) {
            if (toggle)
                toggle->setChecked(on); // a state change, not a click
        },
    };
    emit captureStarting();
    // The constructor may already start a test capture, so the signal has to come before it. An
    // open error reported from there finds wizardWindow still null, and the warning gets the main
    // window as parent.
    wizardWindow = new MicWizardWindow(passthrough, settings, std::move(state), mainWindow);
    wizardWindow->show();
    wizardWindow->raise();
    wizardWindow->activateWindow();
    return wizardWindow;
}

void MicController::toggleClicked(bool on)
{
    if (on)
        emit captureStarting();
    if (passthrough.toggleChanged(on, settings) == ToggleOutcome::WizardNeeded)
        openWizard();
}

void MicController::showWarning(const std::string& text)
{
    QWidget* parent = wizardWindow ? static_cast<QWidget*>(wizardWindow.data()) : mainWindow;
    notify::showMessage(parent, QString::fromStdString(text), QMessageBox::Warning, QMessageBox::Ok,
                        QStringLiteral("警告"));
}

} // namespace tarno::mic
