#include "mic/MicController.h"

#include "mic/MicWizardWindow.h"
#include "cliplist/SwitchButton.h"
#include "notify/MessageBox.h"
#include "notify/Toasts.h"

#include <QAbstractButton>

namespace tarno::mic {
namespace {

constexpr const char* WizardDeviceGone = "正在测试的麦克风已断开，已换到下一个设备。";

} // namespace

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
    // From the capture service's or the worker's thread: handled on ours.
    passthrough.setStopNotice([this](const std::string& why) {
        QMetaObject::invokeMethod(this, [this, why] { stoppedByItself(why); }, Qt::QueuedConnection);
    });
}

MicController::~MicController()
{
    delete wizardWindow.data();
    passthrough.stopCapture();
    passthrough.setErrorReporter({});
    passthrough.setStopNotice({});
}

void MicController::stoppedByItself(const std::string& why)
{
    // The wizard's own test capture lost its device: the wizard goes on with
    // the next one, and the passthrough's toggle is the wizard's to keep.
    if (wizardWindow && wizardWindow->rules().stage() == MicWizard::Stage::Testing) {
        const bool goesOn = wizardWindow->deviceLost() == MicWizard::Stage::Testing;
        if (toasts)
            toasts->ShowToast("Tarno通知：", goesOn ? WizardDeviceGone : why, "Tarno", 5, "", 1, 3, 1, 0, 0);
        return;
    }
    passthrough.stopCapture();
    toggle->setChecked(false); // a state change, not a click
    if (toasts)
        toasts->ShowToast("Tarno通知：", why, "Tarno", 5, "", 1, 3, 1, 0, 0);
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

void MicController::modeChanged()
{
    if (!toggle->isChecked() || wizardWindow || passthrough.captureState() == 0)
        return;
    passthrough.toggleChanged(false, settings);
    if (passthrough.toggleChanged(true, settings) == ToggleOutcome::WizardNeeded)
        openWizard();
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
