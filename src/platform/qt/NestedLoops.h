#pragma once
// A box or dialog that waits for the user runs an event loop of its own,
// inside the code that opened it. What that code stands on (the page whose
// script asked, the window that owns the box, the box itself when it lives
// on the stack) must outlive the loop: deleted from inside it, the caller
// returns into freed memory. The tray's "退出" can come from inside such a
// loop (a page box leaves the main window usable; a tray menu served over
// D-Bus is no window that modality could hold back). So the loops are
// registered here, the exit closes what they wait for and refuses new ones,
// and the main window goes only once the last loop has returned.
//
// Header only, and kept on the application object: the web plugin runs such
// loops too and must meet the program's registry, not a copy of its own.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

namespace tarno::ui {

namespace detail {

inline QObject* nestedLoopRegistry()
{
    static const QString name = QStringLiteral("tarno-nested-loops");
    QCoreApplication* app = QCoreApplication::instance();
    auto* registry = app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    if (!registry) {
        registry = new QObject(app);
        registry->setObjectName(name);
    }
    return registry;
}

constexpr const char* EndingProperty = "ending";

} // namespace detail

// Marks one running loop for as long as it lives: put it around exec().
class NestedLoopScope {
public:
    NestedLoopScope() : token(new QObject(detail::nestedLoopRegistry())) {}
    ~NestedLoopScope() { delete token; }
    NestedLoopScope(const NestedLoopScope&) = delete;
    NestedLoopScope& operator=(const NestedLoopScope&) = delete;

private:
    QObject* token;
};

inline bool nestedLoopRunning()
{
    return !detail::nestedLoopRegistry()->children().isEmpty();
}

// Whether the program is on its way out: a box asked for now is not shown
// and answers as if cancelled.
inline bool programEnding()
{
    return detail::nestedLoopRegistry()->property(detail::EndingProperty).toBool();
}

// The end is over (the main window is gone) or called off.
inline void clearProgramEnding()
{
    if (QCoreApplication::instance())
        detail::nestedLoopRegistry()->setProperty(detail::EndingProperty, false);
}

// Starts the program's end: every dialog still open is cancelled, so the
// loops waiting for them return, and no new box opens. `then` runs once, on
// `context`, from an event dispatched when no registered loop is running
// any more; it does not run when `context` is gone first.
inline void endProgramAfterNestedLoops(QObject* context, std::function<void()> then);

namespace detail {

struct PendingEnd {
    QPointer<QObject> context;
    std::function<void()> then;
    bool done = false;
};

inline void finishEndWhenNoLoopRuns(const std::shared_ptr<PendingEnd>& end)
{
    if (end->done || !end->context)
        return;
    if (nestedLoopRunning()) {
        // Looked at again each time a loop ends, from the loop below it.
        for (QObject* token : nestedLoopRegistry()->children()) {
            if (token->property("watched").toBool())
                continue;
            token->setProperty("watched", true);
            QObject::connect(token, &QObject::destroyed, QCoreApplication::instance(), [end] {
                QTimer::singleShot(0, QCoreApplication::instance(), [end] { finishEndWhenNoLoopRuns(end); });
            });
        }
        return;
    }
    end->done = true;
    end->then();
}

} // namespace detail

inline void endProgramAfterNestedLoops(QObject* context, std::function<void()> then)
{
    detail::nestedLoopRegistry()->setProperty(detail::EndingProperty, true);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            dialog->reject();
    auto end = std::make_shared<detail::PendingEnd>(detail::PendingEnd{context, std::move(then)});
    QTimer::singleShot(0, context, [end] { detail::finishEndWhenNoLoopRuns(end); });
}

} // namespace tarno::ui
