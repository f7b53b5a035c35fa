#pragma once
// The boxes of the recommendation page (GGTXXK, and the page's own alert,
// confirm and prompt) wait for the user, but only the page waits. Qt's window
// modality would lock the main window too: it blocks a modal box's owners,
// and the recommendation window is owned by the main window. So the box is
// shown without modality and its page window alone is held still meanwhile.
//
// Header only: the web plugin and the program both show such boxes.

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "platform/qt/NestedLoops.h"

namespace tarno::web {

namespace detail {

// Swallows input to one window and its controls, and refuses its close.
class PageWindowHold : public QObject {
public:
    explicit PageWindowHold(QWidget* pageWindow) : pageWindow(pageWindow)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PageWindowHold() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!pageWindow || !object->isWidgetType() || static_cast<QWidget*>(object)->window() != pageWindow)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> pageWindow;
};

} // namespace detail

// Shows `dialog` (a child of `pageWindow`) in front and returns its result
// once it is closed. Until then `pageWindow` takes no input and stays open;
// every other window of the program works as usual. While the program is
// ending nothing is shown and the answer is a cancel.
inline int runPageDialog(QWidget* pageWindow, QDialog& dialog)
{
    if (ui::programEnding())
        return QDialog::Rejected;
    const ui::NestedLoopScope running;
    detail::PageWindowHold hold(pageWindow);
    dialog.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.isVisible())
        loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}

} // namespace tarno::web
