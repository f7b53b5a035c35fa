#include "hotkeys/CaptureEdit.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tarno::hotkeys {

CaptureEdit::CaptureEdit(QWidget* parent) : QLineEdit(parent)
{
    // Typing would put text in the box that no key stands for.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A dropped or pasted text would stand in the box without a key behind
    // it: "保存" would store it, "确认" act on the key captured before.
    setAcceptDrops(false);
}

void CaptureEdit::keyPressEvent(QKeyEvent* event)
{
    // Accepted whatever the key, so Enter and Esc do not reach the dialog.
    event->accept();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && onConfirm && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (!event->isAutoRepeat())
            onConfirm();
        return;
    }
    const bool modifierHeld = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (onKey)
        onKey(modifierHeld);
}

void CaptureEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the X selection on release.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CaptureEdit::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void CaptureEdit::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void CaptureEdit::dropEvent(QDropEvent* event)
{
    event->ignore();
}

} // namespace tarno::hotkeys
