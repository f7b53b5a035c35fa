#pragma once
// The microphone wizard's window: shows the device under test and the
// verdict, forwards the two buttons to MicWizard. Opens modal over the main
// window and deletes itself when closed.

#include "mic/MicWizard.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace tarno::mic {

class MicWizardWindow : public QWidget {
    Q_OBJECT
public:
    MicWizardWindow(MicPassthrough& passthrough, storage::Settings& settings, PassthroughToggleState toggle,
                    QWidget* owner = nullptr);

    const MicWizard& rules() const { return wizard; }
    // The device under test went away; what the wizard does now.
    MicWizard::Stage deviceLost();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void nextClicked();
    void confirmClicked();
    void showVerdict(bool heard);
    void showStage(MicWizard::Stage stage);

    MicWizard wizard;
    bool closingByButton = false;

    QLabel* instruction;  // 标签3
    QLabel* picture;      // 图片框1
    QLabel* deviceCaption;// 标签1
    QFrame* deviceFrame;  // 外形框1
    QLabel* deviceName;   // 标签设备名
    QFrame* resultFrame;  // 外形框2
    QLabel* resultText;   // 标签2
    QPushButton* heardButton;    // 按钮1
    QPushButton* notHeardButton; // 按钮2
};

} // namespace tarno::mic
