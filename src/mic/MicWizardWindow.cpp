/*
 * Turns clicks and a lost device into steps of a MicWizard and draws the stage that comes back,
 * keeping no rules of its own. Moving on and losing a device both go through showStage, while a
 * confirmation goes straight to the verdict. After a verdict the second button is the one left,
 * and its next click closes the window. closeEvent then tells the wizard about the close, unless
 * the wizard's own Closed stage caused it.
 */
#include "mic/MicWizardWindow.h"

#include "mic/MicPictures.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarno::mic {
namespace {

const QString SuccessText = QStringLiteral("恭喜您 设置完成 开启音频同步即可语音包 语音讲话同时使用！");
const QString ExhaustedText = QStringLiteral("抱歉 已经没有设备可以测试了 请检查声音播放是否正常 麦克风是否插入");

QLabel* plainLabel(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Device names come from the system and are shown as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* box(const QString& objectName, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setFrameShape(QFrame::Box);
    return frame;
}

} // namespace

// The wizard member is built before this body runs, so the first capture has already been started
// and its device name can be read below. With no device to offer, that name is empty and the label
// starts blank.
MicWizardWindow::MicWizardWindow(MicPassthrough& passthrough, storage::Settings& settings, PassthroughToggleState toggle,
                                 QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    , wizard(passthrough, settings, std::move(toggle))
{
    setObjectName(QStringLiteral("MicWizardWindow"));
    // The wizard is a member, so it goes with the window; pointers kept to this window must notice
    // its deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString());

    instruction = plainLabel(QStringLiteral("标签3"), QStringLiteral("对着麦克风讲话,请注意聆听回放声音"), this);
    instruction->setAlignment(Qt::AlignCenter);
    picture = plainLabel(QStringLiteral("图片框1"), QString(), this);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(micPicture(MicPicture::Start));
    deviceCaption = plainLabel(QStringLiteral("标签1"), QStringLiteral("已切换到设备："), this);
    deviceFrame = box(QStringLiteral("外形框1"), this);
    deviceName = plainLabel(QStringLiteral("标签设备名"), QString::fromStdString(wizard.deviceName()), deviceFrame);
    // Keeps the row's width for a short or empty name.
    deviceName->setMinimumWidth(260);
    auto* deviceLayout = new QHBoxLayout(deviceFrame);
    deviceLayout->addWidget(deviceName);

    resultFrame = box(QStringLiteral("外形框2"), this);
    resultText = plainLabel(QStringLiteral("标签2"), QString(), resultFrame);
    resultText->setWordWrap(true);
    auto* resultLayout = new QHBoxLayout(resultFrame);
    resultLayout->addWidget(resultText);
    resultFrame->hide();

    heardButton = new QPushButton(QStringLiteral("我已听到声音"), this);
    heardButton->setObjectName(QStringLiteral("按钮1"));
    notHeardButton = new QPushButton(QStringLiteral("未听到声音"), this);
    notHeardButton->setObjectName(QStringLiteral("按钮2"));

    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(deviceCaption);
    deviceRow->addWidget(deviceFrame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(heardButton);
    buttons->addWidget(notHeardButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addWidget(picture);
    layout->addLayout(deviceRow);
    layout->addWidget(resultFrame);
    layout->addLayout(buttons);

    connect(heardButton, &QPushButton::clicked, this, &MicWizardWindow::confirmClicked);
    connect(notHeardButton, &QPushButton::clicked, this, &MicWizardWindow::nextClicked);
}

void MicWizardWindow::nextClicked()
{
    // The wizard's stage decides what this click means. With devices 0 and 2 offered, the first
    // click tests 2, the second gives Exhausted, and the third gives Closed.
    showStage(wizard.next());
}

MicWizard::Stage MicWizardWindow::deviceLost()
{
    const MicWizard::Stage stage = wizard.deviceLost();
    showStage(stage);
    // The caller words its notice by this: Testing means another device took over.
    return stage;
}

void MicWizardWindow::showStage(MicWizard::Stage stage)
{
    switch (stage) {
    case MicWizard::Stage::Testing:
        deviceName->setText(QString::fromStdString(wizard.deviceName()));
        break;
    case MicWizard::Stage::Exhausted:
        showVerdict(false);
        break;
    case MicWizard::Stage::Closed:
        // Set before close(), which runs closeEvent at once. By now next() has stopped the test
        // and, if the toggle is on, restarted the passthrough.
        closingByButton = true;
        close();
        break;
    case MicWizard::Stage::Confirmed:
        // deviceLost() can return this after a confirmation, when the verdict is already on
        // screen.
        break;
    }
}

void MicWizardWindow::confirmClicked()
{
    // Stores the device but leaves its capture running, so the playback goes on until the window
    // closes.
    wizard.confirm();
    showVerdict(true);
}

void MicWizardWindow::showVerdict(bool heard)
{
    picture->setPixmap(micPicture(heard ? MicPicture::Success : MicPicture::Failure));
    resultText->setText(heard ? SuccessText : ExhaustedText);
    resultFrame->show();
    notHeardButton->setText(QStringLiteral("关 闭"));
    heardButton->hide();
}

void MicWizardWindow::closeEvent(QCloseEvent* event)
{
    if (!closingByButton)
        wizard.closedOtherwise();
    event->accept();
}

} // namespace tarno::mic
