#include "hotkeys/CaptureEdit.h"

#include <QKeyEvent>

namespace tarno::hotkeys {

CaptureEdit::CaptureEdit(QWidget* parent) : QLineEdit(parent)
{
    // Typing would put text in the box that no key stands for.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void CaptureEdit::keyPressEvent(QKeyEvent* event)
{
    // Accepted whatever the key, so Enter and Esc do not reach the dialog.
    event->accept();
    const bool modifierHeld = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (onKey)
        onKey(modifierHeld);
}

} // namespace tarno::hotkeys
