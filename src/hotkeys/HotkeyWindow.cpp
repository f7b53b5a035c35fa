/*
 * Lets the user give one clip row a hotkey made of a modifier and a key. The dialog's own poller
 * keeps lastKey current, a key press in the edit box copies it into `box`, and confirm() joins
 * `box` with the chosen modifier position. The clip list stays untouched until confirm() passes
 * its edited copy to commit.
 */
#include "hotkeys/HotkeyWindow.h"

#include "hotkeys/CaptureEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace tarno::hotkeys {

HotkeyWindow::HotkeyWindow(QWidget* parent, int editedRow, Rows rowsSource, Commit commitRows,
                           notify::Toasts& toastSink, std::unique_ptr<platform::KeySource> keySource)
    : QDialog(parent), edited(editedRow), rows(std::move(rowsSource)), commit(std::move(commitRows)),
      toasts(toastSink)
{
    setObjectName(QStringLiteral("HotkeyWindow"));
    setWindowTitle(QStringLiteral("快捷键设置"));
    setFixedSize(419, 130);

    auto* hint = new QLabel(QStringLiteral("支持小键盘 键盘全键无冲突"), this);
    hint->setObjectName(QStringLiteral("标签2"));
    hint->setGeometry(16, 8, 200, 32);
    // The box shows the key the dialog's device reported last, so a quick
    // single press may show the key before.
    auto* howTo = new QLabel(QStringLiteral("采集按键请多按几次或按时间高于2秒"), this);
    howTo->setObjectName(QStringLiteral("标签3"));
    howTo->setGeometry(16, 32, 376, 32);

    modifierList = new QComboBox(this);
    modifierList->setObjectName(QStringLiteral("组合框1"));
    modifierList->setGeometry(16, 68, 88, 25);
    // The items keep the order of modifierChoices because confirm() passes on only the index: 1
    // stands for ctrl, 3 for shift. The views are given with their length, as a string_view need
    // not end in a zero.
    for (const auto& choice : modifierChoices)
        modifierList->addItem(QString::fromUtf8(choice.item.data(), qsizetype(choice.item.size())));
    modifierList->setCurrentIndex(0);

    keyEdit = new CaptureEdit(this);
    keyEdit->setObjectName(QStringLiteral("超级编辑框1"));
    keyEdit->setGeometry(103, 68, 233, 25);
    keyEdit->setKeyHandler([this](bool modifierHeld) {
        captureDialogKey(box, modifierHeld, lastKey);
        keyEdit->setText(QString::fromStdString(box.text));
    });
    // Queued: the dialog may close and go, which must not happen under the
    // box's own key event.
    keyEdit->setConfirmHandler([this] { QMetaObject::invokeMethod(this, [this] { confirm(); }, Qt::QueuedConnection); });

    confirmButton = new QPushButton(QStringLiteral("确认"), this);
    confirmButton->setObjectName(QStringLiteral("按钮1"));
    confirmButton->setGeometry(335, 69, 72, 22);
    // QDialog lets Enter press an auto-default button; switching that off leaves Enter to the key
    // box.
    confirmButton->setAutoDefault(false);
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });

    poller = new KeyboardPoller(this, std::move(keySource));
    // Every event counts whatever its state, so lastKey is the key that was reported last, not
    // necessarily one still down.
    connect(poller, &KeyboardPoller::keyEvent, this, [this](const KeyEvent& e) { lastKey = e.code; });
    keyEdit->setFocus();
}

ConfirmOutcome HotkeyWindow::confirm()
{
    // Fetched anew on each confirm, so that commit does not write back rows from when the dialog
    // was opened.
    std::vector<cliplist::ClipEntry> current = rows();
    const ConfirmOutcome outcome = confirmHotkey(current, edited, box, modifierList->currentIndex());
    // Leaves before commit and accept, so the edited copy is dropped and the user can try another
    // key.
    if (outcome == ConfirmOutcome::InUse) {
        showHotkeyInUseToast(toasts);
        return outcome;
    }
    commit(std::move(current));
    accept();
    return outcome;
}

} // namespace tarno::hotkeys
