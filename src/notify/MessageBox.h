#pragma once
// Modal message boxes. Every box shows its text as plain text (texts may carry
// clip or file names) and, without a caption of its own, "信息：".

#include <QMessageBox>
#include <QString>

class QWidget;

namespace tarno::notify {

inline const QString DefaultCaption = QStringLiteral("信息：");

QMessageBox::StandardButton showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        const QString& caption = DefaultCaption);

} // namespace tarno::notify
