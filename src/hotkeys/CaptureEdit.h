#pragma once
// An edit box that captures a key instead of taking typed text: every key
// that goes down while it has the focus is handed to its key handler,
// together with whether Ctrl, Shift or Alt is held. What the box then shows
// is up to the handler (it reads the keyboard device, not this event), so
// text can come in no other way: no typing, no drop, no paste.

#include <QLineEdit>

#include <functional>

namespace tarno::hotkeys {

class CaptureEdit : public QLineEdit {
    Q_OBJECT
public:
    using KeyHandler = std::function<void(bool modifierHeld)>;

    explicit CaptureEdit(QWidget* parent = nullptr);
    void setKeyHandler(KeyHandler handler) { onKey = std::move(handler); }
    // Where set, Enter (either one, without a modifier) confirms what the box
    // shows instead of being captured: a user ends a dialog with Enter, and
    // the key just shown must not be replaced by it.
    void setConfirmHandler(std::function<void()> handler) { onConfirm = std::move(handler); }

    // The hidden decimal key code that goes with the visible text.
    const QString& codeText() const { return code; }
    void setCodeText(const QString& text) { code = text; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    KeyHandler onKey;
    std::function<void()> onConfirm;
    QString code;
};

} // namespace tarno::hotkeys
