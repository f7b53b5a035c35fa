#pragma once
// Makes a widget accept files dragged from the desktop or a file manager and
// hands over their local paths, one per dropped item. Paths come from the
// drop's URLs rather than a text with one path per line, so a file name with
// a line break stays one path.

#include <QObject>
#include <QStringList>

class QWidget;

namespace tarno::cliplist {

class FileDropTarget : public QObject {
    Q_OBJECT
public:
    explicit FileDropTarget(QObject* parent = nullptr) : QObject(parent) {}

    // Watches `widget` (and, for scroll areas, the widget that actually
    // receives the drag) from now on.
    void bind(QWidget* widget);

signals:
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tarno::cliplist
