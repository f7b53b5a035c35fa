#pragma once
// The seam between Tarno and the web plugin library. Only the plugin links
// the web engine; Tarno sees this interface and loads the plugin when the
// recommendation window is about to open, so a run without a recommendation
// address never maps a web engine library.

#include <QString>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace tarno::web {

// What the page's two script functions do, decided by Tarno rather than the
// plugin. Both are called on the UI thread while the page's script waits.
struct RecommendScriptHandlers {
    std::function<void(const QString& text)> openLink;                     // GGTCURL
    std::function<void(QWidget* window, const QString& text)> showMessage; // GGTXXK; returns when closed
};

class RecommendWindowFactory {
public:
    virtual ~RecommendWindowFactory() = default;
    // A top-level window owned by `owner`, loading `address`, not yet shown.
    // It deletes itself when closed.
    virtual QWidget* createRecommendWindow(QWidget* owner, const QString& address, RecommendScriptHandlers handlers) = 0;
};

} // namespace tarno::web

#define TarnoRecommendWindowFactory_iid "org.tarno.RecommendWindowFactory/1"
Q_DECLARE_INTERFACE(tarno::web::RecommendWindowFactory, TarnoRecommendWindowFactory_iid)
