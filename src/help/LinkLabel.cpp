/*
 * Shows its text as a flat link: a left press emits pressed() and ends there, while other buttons
 * get QLabel's own handling.
 */
#include "help/LinkLabel.h"

#include <QMouseEvent>

namespace tarno::help {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Keeps angle brackets in the text from being read as markup.
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit pressed();
        return;
    }
    QLabel::mousePressEvent(event);
}

} // namespace tarno::help
