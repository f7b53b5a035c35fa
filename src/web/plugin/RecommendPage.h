#pragma once
// The recommendation page with the two functions GGTCURL and GGTXXK offered
// to its scripts. Both travel through the page's alert hook: it is the one
// call from a page into the program that makes the script wait, which
// GGTXXK needs (its box must close before the script goes on, and a second
// call must not show its box earlier). A random tag in the injected wrapper
// tells these calls apart from the page's own alert(); a page that digs the
// tag out gains nothing it could not do by calling the two functions.

#include "web/RecommendWindowFactory.h"

#include <QWebEnginePage>

namespace tarno::web {

class RecommendPage : public QWebEnginePage {
    Q_OBJECT
public:
    RecommendPage(RecommendScriptHandlers handlers, QWidget* window, QObject* parent = nullptr);

protected:
    // Web pages only, shown in this window: any other scheme (mailto:,
    // magnet:, whatever a program registered) would hand the address to
    // another program on the user's machine.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    // The page's own dialogs, with its texts shown as plain text: a page must
    // not be able to style or link text inside Tarno's boxes.
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    RecommendScriptHandlers handlers;
    QWidget* window;
    QString tag;
};

} // namespace tarno::web
