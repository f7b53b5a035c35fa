#include "notify/MessageBox.h"

#include "platform/qt/NestedLoops.h"

namespace tarno::notify {

QMessageBox::StandardButton showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons, const QString& caption)
{
    // Asked while the program ends: answered as the box's escape would be.
    if (ui::programEnding())
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
               : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                      : QMessageBox::NoButton;
    const ui::NestedLoopScope running;
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    // Questions come while another window (a game) may have the focus: bring
    // the box to the front so it is seen.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace tarno::notify
