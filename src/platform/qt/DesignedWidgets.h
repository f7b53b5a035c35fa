#pragma once
// Controls placed as the window designs give them: each carries its design
// name (tests, style sheets and the window's own lookups find it by that
// name) and a fixed place on its parent. One maker for every window, so a
// control is named and placed alike wherever it appears.

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

namespace tarno::ui {

// Constructs W(args..., parent), then names and places it.
template <typename W, typename... Args>
W* make(QWidget* parent, const char* designName, QRect place, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromUtf8(designName));
    w->setGeometry(place);
    return w;
}

// A label that shows its text as it is: the texts put there later include
// folder paths and other text of the user's, which must never be read as markup.
inline QLabel* makePlainLabel(QWidget* parent, const char* designName, QRect place, const QString& text = {})
{
    auto* label = make<QLabel>(parent, designName, place);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace tarno::ui
