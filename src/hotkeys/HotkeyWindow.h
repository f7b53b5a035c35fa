#pragma once
// "快捷键设置": gives the clip of one row a hotkey. Keys are captured with a
// keyboard device of the dialog's own; the modifier comes from the list.

#include "cliplist/ClipEntry.h"
#include "hotkeys/HotkeyCommands.h"
#include "hotkeys/KeyboardPoller.h"
#include "notify/Toasts.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QPushButton;

namespace tarno::hotkeys {

class CaptureEdit;

class HotkeyWindow : public QDialog {
    Q_OBJECT
public:
    using Rows = std::function<std::vector<cliplist::ClipEntry>()>;
    // Called with the changed rows after "确认"; the receiver shows them and
    // saves the list.
    using Commit = std::function<void(std::vector<cliplist::ClipEntry>)>;

    HotkeyWindow(QWidget* parent, int editedRow, Rows rows, Commit commit, notify::Toasts& toasts,
                 std::unique_ptr<platform::KeySource> keySource = platform::makeSystemKeySource());

    KeyboardPoller* keyboard() const { return poller; }
    int editedRow() const { return edited; }
    KeyCode lastDialogKey() const { return lastKey; }

    // "确认". Returns what happened; InUse keeps the dialog open.
    ConfirmOutcome confirm();

private:
    int edited;
    Rows rows;
    Commit commit;
    notify::Toasts& toasts;
    KeyboardPoller* poller;
    KeyCode lastKey = 0;
    KeyBox box;
    QComboBox* modifierList;
    CaptureEdit* keyEdit;
    QPushButton* confirmButton;
};

} // namespace tarno::hotkeys
